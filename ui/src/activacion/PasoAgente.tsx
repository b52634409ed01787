// The agent step of the activation: the wizard's agent's name and instructions, and,
// behind «Mostrar más opciones», its pronoun, sale steps and hand-off message. Saving
// makes the agent when there is none yet. The step is done only once the stored
// instructions are not blank, which the wizard learns by measuring again.
import { useEffect, useState } from 'react';
import { useTranslation } from 'react-i18next';

import { clave_pronombre } from '../agentes/puerto_agente';
import { texto_de_fallo } from '../datos';
import { type AgenteActivacion, type Pronombre, type PuertoActivacion } from './puerto';

const PRONOMBRES: readonly Pronombre[] = ['tú', 'vos', 'usted'];
const SI_PUEDE = ['documentos', 'instrucciones', 'pedido', 'varias'] as const;
const NO_PUEDE = ['cobrar', 'inventar', 'prometer', 'sistemas'] as const;

type Fase = 'leyendo' | 'listo' | 'fallo';

/** A text area of the step with its label and placeholder (`activacion.agente.<clave>`). */
function CampoArea({ clave, filas, valor, cambiar }: { clave: string; filas: number; valor: string; cambiar(v: string): void }) {
  const { t } = useTranslation();
  return (
    <label className="campo-paso">
      <span className="campo-etiqueta">{t(`activacion.agente.${clave}.etiqueta`)}</span>
      <textarea
        className="campo-area"
        dir="auto"
        data-testid={`agente-${clave}`}
        rows={filas}
        placeholder={t(`activacion.agente.${clave}.placeholder`)}
        value={valor}
        onChange={(e) => cambiar(e.target.value)}
      />
    </label>
  );
}

export function PasoAgente({
  puerto,
  agente,
  asegurar,
  continuar,
  alCambiar,
}: {
  puerto: PuertoActivacion;
  agente: AgenteActivacion | null;
  asegurar(nombre?: string): Promise<AgenteActivacion>;
  continuar(): void;
  alCambiar(): void;
}) {
  const { t } = useTranslation();
  const [nombre, fijarNombre] = useState(() => agente?.name ?? t('activacion.agente.nombrePorDefecto'));
  const [instrucciones, fijarInstrucciones] = useState(agente?.context ?? '');
  const [journey, fijarJourney] = useState('');
  const [pronombre, fijarPronombre] = useState<Pronombre>('tú');
  const [traspaso, fijarTraspaso] = useState('');
  const [fase, fijarFase] = useState<Fase>(agente ? 'leyendo' : 'listo');
  const [lectura, fijarLectura] = useState(0);
  const [error, fijarError] = useState<string | null>(null);
  const [guardando, fijarGuardando] = useState(false);
  const [guardado, fijarGuardado] = useState(false);
  const [mas, fijarMas] = useState(false);

  // The agent's settings, read once for the agent the step was opened with (again
  // only on «Volver a intentar»); an agent this step makes has nothing to read.
  const [agenteId] = useState(agente?.id ?? null);
  useEffect(() => {
    if (agenteId === null) return;
    let vigente = true;
    fijarFase('leyendo');
    puerto.config(agenteId).then(
      (c) => {
        if (!vigente) return;
        fijarJourney(c.customer_journey);
        fijarPronombre(PRONOMBRES.includes(c.pronoun_type) ? c.pronoun_type : 'tú');
        fijarTraspaso(c.send_to_human_message);
        fijarFase('listo');
      },
      (e: unknown) => {
        if (!vigente) return;
        fijarError(texto_de_fallo(e));
        fijarFase('fallo');
      },
    );
    return () => {
      vigente = false;
    };
  }, [puerto, agenteId, lectura]);

  const editado =
    <T,>(fijar: (v: T) => void) =>
    (v: T) => {
      fijar(v);
      fijarGuardado(false);
    };

  const guardar = async () => {
    if (guardando || nombre.trim() === '') return;
    fijarError(null);
    fijarGuardando(true);
    try {
      const id = agente?.id ?? (await asegurar(nombre.trim())).id;
      await puerto.guardarAgente(id, { nombre: nombre.trim(), instrucciones, journey, pronombre, traspaso });
      fijarGuardado(true);
      alCambiar();
    } catch (e) {
      fijarError(texto_de_fallo(e));
    } finally {
      fijarGuardando(false);
    }
  };

  const aviso = error !== null && (
    <p className="notice notice-warning" role="alert" data-testid="agente-error">
      {error}
    </p>
  );
  if (fase === 'leyendo') {
    return (
      <div className="paso-columna">
        {aviso}
        <p className="paso-nota">{t('activacion.agente.leyendo')}</p>
      </div>
    );
  }
  if (fase === 'fallo') {
    return (
      <div className="paso-columna">
        {aviso}
        <div>
          <button
            type="button"
            className="btn"
            data-testid="agente-reintentar"
            onClick={() => {
              fijarError(null);
              fijarLectura((n) => n + 1);
            }}
          >
            {t('activacion.agente.reintentar')}
          </button>
        </div>
      </div>
    );
  }
  return (
    <div className="paso-columna" data-testid="paso-agente">
      {aviso}
      <p className="notice notice-info">{t('activacion.agente.editable')}</p>
      <label className="campo-paso">
        <span className="campo-etiqueta">{t('activacion.agente.nombre.etiqueta')}</span>
        <input
          className="campo-entrada"
          dir="auto"
          data-testid="agente-nombre"
          value={nombre}
          onChange={(e) => editado(fijarNombre)(e.target.value)}
        />
        <span className="campo-ayuda">{t('activacion.agente.nombre.ayuda')}</span>
      </label>
      <label className="campo-paso">
        <span className="campo-etiqueta">{t('activacion.agente.instrucciones.etiqueta')}</span>
        <textarea
          className="campo-area"
          dir="auto"
          data-testid="agente-instrucciones"
          rows={8}
          placeholder={t('activacion.agente.instrucciones.placeholder')}
          value={instrucciones}
          onChange={(e) => editado(fijarInstrucciones)(e.target.value)}
        />
        <span className="campo-ayuda">{t('activacion.agente.instrucciones.ayuda')}</span>
      </label>
      <div className="activacion-ejemplo">
        <span className="campo-etiqueta">{t('activacion.agente.ejemplo.etiqueta')}</span>
        <pre className="activacion-ejemplo-texto">{t('activacion.agente.ejemplo.texto')}</pre>
        <div>
          <button
            type="button"
            className="btn"
            data-testid="agente-copiar-ejemplo"
            onClick={() => editado(fijarInstrucciones)(t('activacion.agente.ejemplo.texto'))}
          >
            {t('activacion.agente.ejemplo.copiar')}
          </button>
        </div>
      </div>
      <div className="activacion-listas">
        {(
          [
            ['siPuede', SI_PUEDE],
            ['noPuede', NO_PUEDE],
          ] as const
        ).map(([lista, claves]) => (
          <div key={lista}>
            <span className="campo-etiqueta">{t(`activacion.agente.${lista}.titulo`)}</span>
            <ul>
              {claves.map((c) => (
                <li key={c}>{t(`activacion.agente.${lista}.${c}`)}</li>
              ))}
            </ul>
          </div>
        ))}
      </div>
      <div>
        <button type="button" className="btn" data-testid="agente-mas" aria-expanded={mas} onClick={() => fijarMas((m) => !m)}>
          {t(mas ? 'activacion.agente.mas.ocultar' : 'activacion.agente.mas.mostrar')}
        </button>
      </div>
      {mas && (
        <div className="paso-columna" data-testid="agente-opciones">
          <p className="paso-nota">{t('activacion.agente.opciones.nota')}</p>
          <fieldset className="activacion-pronombres">
            <legend className="campo-etiqueta">{t('activacion.agente.pronombre.etiqueta')}</legend>
            {PRONOMBRES.map((p) => (
              <label key={p}>
                <input
                  type="radio"
                  name="pronombre"
                  value={p}
                  data-testid={`agente-pronombre-${p}`}
                  checked={pronombre === p}
                  onChange={() => editado(fijarPronombre)(p)}
                />{' '}
                {t(clave_pronombre(p))}
              </label>
            ))}
          </fieldset>
          <CampoArea clave="journey" filas={4} valor={journey} cambiar={editado(fijarJourney)} />
          <CampoArea clave="traspaso" filas={2} valor={traspaso} cambiar={editado(fijarTraspaso)} />
        </div>
      )}
      <div className="paso-acciones">
        <button
          type="button"
          className="btn btn-primary"
          data-testid="agente-guardar"
          disabled={guardando || nombre.trim() === ''}
          onClick={() => void guardar()}
        >
          {t(guardando ? 'activacion.agente.guardar.guardando' : 'activacion.agente.guardar.boton')}
        </button>
        {guardado && (
          <>
            <button type="button" className="btn" data-testid="agente-continuar" onClick={continuar}>
              {t('activacion.agente.continuar')}
            </button>
            <span className="paso-nota">{t('activacion.agente.guardado')}</span>
          </>
        )}
        {nombre.trim() === '' && <span className="paso-nota">{t('activacion.agente.sinNombre')}</span>}
      </div>
    </div>
  );
}
