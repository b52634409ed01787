// The agents list and its trash.
//
// The agent the WhatsApp channel belongs to says so under its row, beside its pause
// button: while it is paused, what customers write does not come in.
//
// On mount the list is read (`cargando`, then `listo` or `error`). The user's actions
// run one after the other, each waiting until the one before it, its re-read and its
// `onCambio` call have finished, so quick clicks keep their order. After every action
// the list is read again: the screen always shows what is stored. An action's failure
// stays in the notice until a later action succeeds or a plain read clears it. Reads
// carry a generation number and only the newest one's answer is applied.
import { useCallback, useEffect, useRef, useState } from 'react';
import { useTranslation } from 'react-i18next';

import { texto_de_fallo } from '../datos';
import { Confirmacion } from './Confirmacion';
import type { FilaAgente, PuertoAgentes } from './puerto_agentes';

type Carga = 'cargando' | 'listo' | 'error';

type Pregunta = { tipo: 'eliminar' | 'purgar'; id: string; nombre: string } | { tipo: 'vaciar' };

export interface PropsListaAgentes {
  puerto: PuertoAgentes;
  onCambio?: () => void;
  /** The shell's revision: something other screens store changed (the channel's owner among them). */
  revision?: number;
}

export function ListaAgentes({ puerto, onCambio, revision }: PropsListaAgentes) {
  const { t } = useTranslation();
  const [carga, fijarCarga] = useState<Carga>('cargando');
  const [vivos, fijarVivos] = useState<FilaAgente[]>([]);
  const [papelera, fijarPapelera] = useState<FilaAgente[]>([]);
  const [duenoCanal, fijarDuenoCanal] = useState<string | null>(null);
  const [error, fijarError] = useState('');
  const [verPapelera, fijarVerPapelera] = useState(false);
  const [formulario, fijarFormulario] = useState(false);
  const [nombreNuevo, fijarNombreNuevo] = useState('');
  const [pregunta, fijarPregunta] = useState<Pregunta | null>(null);

  const generacion = useRef(0);
  const cadena = useRef<Promise<void>>(Promise.resolve());
  const vivo = useRef(true);
  const alCambiar = useRef(onCambio);
  alCambiar.current = onCambio;
  const errorMostrado = useRef('');
  errorMostrado.current = error;

  /** Reads both lists; `errorDeAccion` is the failure of the action just run, if any. */
  const releer = useCallback(
    async (errorDeAccion: string) => {
      const g = ++generacion.current;
      try {
        const l = await puerto.listar();
        if (g !== generacion.current || !vivo.current) return;
        fijarVivos(l.vivos);
        fijarPapelera(l.papelera);
        fijarDuenoCanal(l.duenoCanal ?? null);
        fijarCarga('listo');
        fijarError(errorDeAccion);
      } catch (e) {
        if (g !== generacion.current || !vivo.current) return;
        fijarCarga((c) => (c === 'listo' ? c : 'error'));
        fijarError(texto_de_fallo(e));
      }
    },
    [puerto],
  );

  useEffect(() => {
    vivo.current = true;
    void releer('');
    return () => {
      vivo.current = false;
    };
  }, [releer]);

  // A change elsewhere reads the list again; an action's failure stays shown.
  const primeraRevision = useRef(revision);
  useEffect(() => {
    if (revision === primeraRevision.current) return;
    primeraRevision.current = revision;
    void releer(errorMostrado.current);
  }, [revision, releer]);

  const accion = (hacer: () => Promise<void>) => {
    cadena.current = cadena.current.then(async () => {
      let fallo = '';
      try {
        await hacer();
      } catch (e) {
        fallo = texto_de_fallo(e);
      }
      await releer(fallo);
      if (vivo.current) alCambiar.current?.();
    });
  };

  const crear = () => {
    const nombre = nombreNuevo;
    fijarFormulario(false);
    fijarNombreNuevo('');
    accion(() => puerto.crear(nombre));
  };

  const confirmar = () => {
    const p = pregunta;
    fijarPregunta(null);
    if (!p) return;
    if (p.tipo === 'vaciar') accion(() => puerto.vaciarPapelera());
    else if (p.tipo === 'eliminar') accion(() => puerto.eliminar(p.id));
    else accion(() => puerto.purgar(p.id));
  };

  const alternarPapelera = () => {
    fijarPregunta(null);
    fijarFormulario(false);
    fijarVerPapelera((v) => !v);
  };

  /** The question, shown where it was asked: under its row, or under the trash bar. */
  const preguntaAqui = (donde: 'vaciar' | string) => {
    if (!pregunta || (pregunta.tipo === 'vaciar' ? 'vaciar' : pregunta.id) !== donde) return null;
    return (
      <Confirmacion
        mensaje={
          pregunta.tipo === 'vaciar'
            ? t('admin.marco.agentes.confirmarVaciar', { n: papelera.length, count: papelera.length })
            : t(pregunta.tipo === 'eliminar' ? 'admin.marco.agentes.confirmarEliminar' : 'admin.marco.agentes.confirmarPurgar', {
                nombre: pregunta.nombre,
              })
        }
        confirmar={t(
          pregunta.tipo === 'vaciar'
            ? 'admin.marco.agentes.vaciar'
            : pregunta.tipo === 'eliminar'
              ? 'admin.marco.agentes.eliminar'
              : 'admin.marco.agentes.purgar',
        )}
        alConfirmar={confirmar}
        alCancelar={() => fijarPregunta(null)}
      />
    );
  };

  const filas = verPapelera ? papelera : vivos;

  return (
    <section className="card lista-agentes" data-testid="lista-agentes">
      <header className="lista-agentes-cabecera">
        <h2>{t(verPapelera ? 'admin.marco.agentes.papeleraTitulo' : 'admin.marco.agentes.titulo')}</h2>
        <div className="lista-agentes-botones">
          <button type="button" className="btn" data-testid="agentes-papelera" onClick={alternarPapelera}>
            {verPapelera ? t('admin.marco.agentes.volverALista') : t('admin.marco.agentes.verPapelera', { n: papelera.length })}
          </button>
          {!verPapelera && (
            <button type="button" className="btn btn-primary" data-testid="agentes-nuevo" onClick={() => fijarFormulario(true)}>
              {t('admin.marco.agentes.nuevo')}
            </button>
          )}
        </div>
      </header>

      {error !== '' && (
        <p className="notice notice-warning notice-spaced" role="alert" data-testid="agentes-error">
          {error}
        </p>
      )}

      {!verPapelera && formulario && (
        <form
          className="agente-nuevo"
          data-testid="agente-nuevo"
          onSubmit={(e) => {
            e.preventDefault();
            if (nombreNuevo.trim() !== '') crear();
          }}
        >
          <label htmlFor="agente-nuevo-nombre">{t('admin.marco.agentes.nombreNuevo')}</label>
          <input
            id="agente-nuevo-nombre"
            className="campo"
            dir="auto"
            data-testid="agente-nuevo-nombre"
            autoFocus
            value={nombreNuevo}
            onChange={(e) => fijarNombreNuevo(e.target.value)}
          />
          <button type="submit" className="btn btn-primary" data-testid="agente-nuevo-crear" disabled={nombreNuevo.trim() === ''}>
            {t('admin.marco.agentes.crear')}
          </button>
          <button type="button" className="btn" data-testid="agente-nuevo-cancelar" onClick={() => fijarFormulario(false)}>
            {t('admin.marco.agentes.cancelar')}
          </button>
        </form>
      )}

      {verPapelera && papelera.length > 0 && (
        <div className="papelera-barra">
          <button type="button" className="btn btn-peligro" data-testid="papelera-vaciar" onClick={() => fijarPregunta({ tipo: 'vaciar' })}>
            {t('admin.marco.agentes.vaciar')}
          </button>
        </div>
      )}
      {verPapelera && preguntaAqui('vaciar')}

      {carga === 'cargando' && <p className="nota">{t('admin.marco.agentes.leyendo')}</p>}
      {carga === 'listo' && filas.length === 0 && (
        <p className="nota" data-testid="agentes-vacio">
          {t(verPapelera ? 'admin.marco.agentes.papeleraVacia' : 'admin.marco.agentes.vacio')}
        </p>
      )}

      {filas.length > 0 && (
        <ul className="agentes-filas">
          {filas.map((a) =>
            verPapelera ? (
              <li key={a.id} className="agente-fila" data-testid={`papelera-${a.id}`}>
                <span className="agente-nombre">{a.name}</span>
                {a.is_active === 0 && <span className="insignia">{t('admin.marco.agentes.pausado')}</span>}
                <span className="agente-acciones">
                  <button type="button" className="btn" data-testid={`restaurar-${a.id}`} onClick={() => accion(() => puerto.restaurar(a.id))}>
                    {t('admin.marco.agentes.restaurar')}
                  </button>
                  <button
                    type="button"
                    className="btn btn-peligro"
                    data-testid={`purgar-${a.id}`}
                    onClick={() => fijarPregunta({ tipo: 'purgar', id: a.id, nombre: a.name })}
                  >
                    {t('admin.marco.agentes.purgar')}
                  </button>
                </span>
                {preguntaAqui(a.id)}
              </li>
            ) : (
              <li key={a.id} className="agente-fila" data-testid={`agente-${a.id}`}>
                <CampoNombre
                  key={`${a.id}|${a.updated_at}`}
                  agente={a}
                  alDejar={(nombre) => {
                    if (nombre.trim() === '' || nombre.trim() === a.name.trim()) accion(async () => {});
                    else accion(() => puerto.renombrar(a.id, nombre));
                  }}
                />
                {a.is_active === 0 && <span className="insignia">{t('admin.marco.agentes.pausado')}</span>}
                <span className="agente-acciones">
                  {a.is_active === 0 ? (
                    <button type="button" className="btn" data-testid={`reanudar-${a.id}`} onClick={() => accion(() => puerto.reanudar(a.id))}>
                      {t('admin.marco.agentes.reanudar')}
                    </button>
                  ) : (
                    <button type="button" className="btn" data-testid={`pausar-${a.id}`} onClick={() => accion(() => puerto.pausar(a.id))}>
                      {t('admin.marco.agentes.pausar')}
                    </button>
                  )}
                  <button type="button" className="btn" data-testid={`duplicar-${a.id}`} onClick={() => accion(() => puerto.duplicar(a.id))}>
                    {t('admin.marco.agentes.duplicar')}
                  </button>
                  <button
                    type="button"
                    className="btn btn-peligro"
                    data-testid={`eliminar-${a.id}`}
                    onClick={() => fijarPregunta({ tipo: 'eliminar', id: a.id, nombre: a.name })}
                  >
                    {t('admin.marco.agentes.eliminar')}
                  </button>
                </span>
                {a.id === duenoCanal && (
                  <p className="nota agente-canal" data-testid={`canal-de-${a.id}`}>
                    {t('admin.marco.agentes.recibeWhatsapp')}
                  </p>
                )}
                {preguntaAqui(a.id)}
              </li>
            ),
          )}
        </ul>
      )}
    </section>
  );
}

/** The rename field of a live row; it starts afresh (keyed) whenever the row changes. */
function CampoNombre({ agente, alDejar }: { agente: FilaAgente; alDejar(nombre: string): void }) {
  const { t } = useTranslation();
  const [valor, fijarValor] = useState(agente.name);
  return (
    <input
      className="campo agente-nombre-campo"
      dir="auto"
      data-testid={`nombre-${agente.id}`}
      aria-label={t('admin.marco.agentes.nombreDe', { nombre: agente.name })}
      value={valor}
      onChange={(e) => fijarValor(e.target.value)}
      onKeyDown={(e) => {
        if (e.key === 'Enter') e.currentTarget.blur();
      }}
      onBlur={() => {
        // A blank or unchanged entry stores nothing and shows the stored name again.
        if (valor.trim() === '' || valor.trim() === agente.name.trim()) fijarValor(agente.name);
        alDejar(valor);
      }}
    />
  );
}
