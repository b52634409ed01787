// Probar: the test chat. The business writes as a customer would and reads what the
// agent would answer, through the real reply path of the back end; nothing is stored
// and the conversation lives only in this screen. Under it, the last answer's
// measurements as the engine reported them.
//
// One test is in flight at a time. A generation number guards every answer: sending,
// resetting and a change of agent raise it, and a reply or failure of an older
// generation changes nothing (the back end's run is not cancelled). A failed send
// takes its customer turn back and returns the message to the box.
//
// An answer that asks for a person (`deriva`) keeps the hand-over marker in its text,
// as the back end gives it; the notice that says what would happen in a real
// conversation goes right under that answer, so it is read with it.
import { useEffect, useRef, useState, type KeyboardEvent } from 'react';
import { useTranslation } from 'react-i18next';

import { texto_de_fallo } from '../datos/puente';
import { es_clave_guard, texto_guard } from '../guardas/textos';
import type { PuertoProbar, ResultadoPrueba, TurnoPrueba } from './puerto';
import '../documentos/paneles.css';

export interface Turno {
  id: string;
  delNegocio: boolean;
  texto: string;
  /** The agent's answer asked to hand the conversation over to a person. */
  deriva?: boolean;
}

export type Fase = 'cargando' | 'probando' | 'error' | 'listo';

export interface PropsProbar {
  agenteId: string | null;
  agenteNombre?: string;
  puerto: PuertoProbar;
}

/** Why a test cannot be sent now: the catalogue keys, in the order they are checked. */
const MOTIVO_SIN_AGENTE = 'probar.motivo.sinAgente';
const MOTIVO_ESPERANDO = 'probar.motivo.esperando';
const MOTIVO_VACIO = 'probar.motivo.vacio';

const PELDANOS: Readonly<Record<string, string>> = {
  completo: 'completo',
  apretado: 'apretado',
  sin_documentos: 'sinDocumentos',
  minimo: 'minimo',
};

export function Probar({ agenteId, agenteNombre, puerto }: PropsProbar) {
  const { t } = useTranslation();
  const [turnos, fijarTurnos] = useState<Turno[]>([]);
  const [caja, fijarCaja] = useState('');
  const [resultado, fijarResultado] = useState<ResultadoPrueba | null>(null);
  const [error, fijarError] = useState('');
  const [esperando, fijarEsperando] = useState(false);
  const generacion = useRef(0);
  const contador = useRef(0);
  const nuevo_id = () => `prueba-${++contador.current}`;

  const reiniciar = () => {
    generacion.current += 1;
    fijarTurnos([]);
    fijarCaja('');
    fijarResultado(null);
    fijarError('');
    fijarEsperando(false);
  };

  const agenteVisto = useRef(agenteId);
  useEffect(() => {
    if (agenteVisto.current === agenteId) return;
    agenteVisto.current = agenteId;
    reiniciar();
  }, [agenteId]);

  const fase: Fase = agenteId === null ? 'cargando' : esperando ? 'probando' : error !== '' ? 'error' : 'listo';
  const mensaje = caja.trim();
  const clave_motivo = agenteId === null ? MOTIVO_SIN_AGENTE : esperando ? MOTIVO_ESPERANDO : mensaje === '' ? MOTIVO_VACIO : null;
  const motivo = clave_motivo && t(clave_motivo);

  const enviar = () => {
    if (agenteId === null || esperando || mensaje === '') return;
    const historial: TurnoPrueba[] = turnos.map((x) => ({ del_negocio: x.delNegocio, texto: x.texto }));
    const g = ++generacion.current;
    const turnoCliente: Turno = { id: nuevo_id(), delNegocio: false, texto: mensaje };
    fijarTurnos((previos) => [...previos, turnoCliente]);
    fijarCaja('');
    fijarResultado(null);
    fijarError('');
    fijarEsperando(true);
    puerto.probar({ agenteId, mensaje, historial }).then(
      (r) => {
        if (g !== generacion.current) return;
        fijarTurnos((previos) => [...previos, { id: nuevo_id(), delNegocio: true, texto: r.texto, deriva: r.deriva }]);
        fijarResultado(r);
        fijarEsperando(false);
      },
      (e: unknown) => {
        if (g !== generacion.current) return;
        fijarTurnos((previos) => previos.filter((x) => x.id !== turnoCliente.id));
        fijarCaja(mensaje);
        fijarError(texto_de_fallo(e));
        fijarEsperando(false);
      },
    );
  };

  const teclas = (e: KeyboardEvent<HTMLTextAreaElement>) => {
    if (e.key !== 'Enter' || e.shiftKey || e.nativeEvent.isComposing) return;
    e.preventDefault();
    enviar();
  };

  const autorAgente = agenteNombre?.trim() || t('probar.agenteSinNombre');
  const puedeReiniciar = turnos.length > 0 || resultado !== null || error !== '' || caja !== '';

  return (
    <section className="card probar" data-testid="probar" data-fase={fase}>
      <h2>{t('probar.titulo')}</h2>
      <p>{t('probar.intro')}</p>
      {agenteId === null ? (
        <p className="notice notice-info" data-testid="probar-sin-agente">
          {t('probar.sinAgente')}
        </p>
      ) : (
        <>
          {turnos.length === 0 ? (
            <p className="texto-tenue" data-testid="probar-vacio">
              {t('probar.vacio')}
            </p>
          ) : (
            <ol className="inbox-mensajes" data-testid="probar-conversacion">
              {turnos.map((turno, i) => (
                <li
                  key={turno.id}
                  className={`inbox-burbuja ${turno.delNegocio ? 'inbox-burbuja-outbound' : 'inbox-burbuja-inbound'}`}
                  data-testid={`probar-turno-${i}`}
                  data-estado={turno.delNegocio ? 'agente' : 'cliente'}
                  data-id={turno.id}
                >
                  <span className="inbox-burbuja-autor">{turno.delNegocio ? autorAgente : t('probar.autorCliente')}</span>
                  <span className="inbox-burbuja-texto" dir="auto">
                    {turno.texto}
                  </span>
                  {turno.deriva && (
                    <p className="notice notice-warning probar-deriva-aviso" role="note" data-testid="probar-deriva-aviso">
                      {t('probar.derivaAviso')}
                    </p>
                  )}
                </li>
              ))}
            </ol>
          )}
          {esperando && (
            <p className="texto-tenue" role="status" aria-live="polite" data-testid="probar-generando">
              {t('probar.generando')}
            </p>
          )}
          {error !== '' && (
            <p className="notice notice-warning" role="alert" data-testid="probar-error">
              {t('probar.error', { motivo: error })}
            </p>
          )}
          <form
            className="inbox-composer"
            data-testid="probar-composer"
            data-bloqueado={motivo !== null ? '' : undefined}
            onSubmit={(e) => {
              e.preventDefault();
              enviar();
            }}
          >
            <div className="inbox-composer-caja">
              <textarea
                className="inbox-composer-texto"
                rows={2}
                dir="auto"
                aria-label={t('probar.campo')}
                value={caja}
                disabled={esperando}
                onChange={(e) => fijarCaja(e.target.value)}
                onKeyDown={teclas}
                data-testid="probar-texto"
              />
            </div>
            <div className="inbox-composer-pie">
              <button
                type="submit"
                className="btn btn-primary"
                disabled={motivo !== null}
                title={motivo ?? t('probar.enviarTitulo')}
                data-testid="probar-enviar"
              >
                {t(esperando ? 'probar.probando' : 'probar.enviar')}
              </button>
              <button
                type="button"
                className="btn"
                disabled={!puedeReiniciar}
                title={t('probar.reiniciarTitulo')}
                onClick={reiniciar}
                data-testid="probar-reiniciar"
              >
                {t('probar.reiniciar')}
              </button>
            </div>
          </form>
          {motivo !== null && !esperando && (
            <p className="texto-tenue" data-testid="probar-motivo">
              {motivo}
            </p>
          )}
          <p className="texto-tenue" data-testid="probar-teclas">
            {t('probar.teclas')}
          </p>
          <p className="texto-tenue" data-testid="probar-limites">
            {t('probar.limites')}
          </p>
          {resultado && <Diagnostico resultado={resultado} />}
        </>
      )}
    </section>
  );
}

function Diagnostico({ resultado: r }: { resultado: ResultadoPrueba }) {
  const { t } = useTranslation();
  const peldano = Object.hasOwn(PELDANOS, r.peldano) ? PELDANOS[r.peldano] : null;
  return (
    <div className="probar-diagnostico" data-testid="probar-diagnostico">
      <h3>{t('probar.diagnostico.titulo')}</h3>
      <p className="texto-tenue">{t('probar.diagnostico.intro')}</p>
      <dl className="kv">
        <div className="kv-fila">
          <dt>{t('probar.diagnostico.tamano')}</dt>
          <dd data-testid="probar-prompt-chars">{t('probar.diagnostico.caracteres', { n: r.prompt_chars, count: r.prompt_chars })}</dd>
        </div>
        <div className="kv-fila">
          <dt>{t('probar.diagnostico.peldano')}</dt>
          <dd data-testid="probar-peldano" data-estado={r.peldano}>
            {peldano ? t(`probar.peldanos.${peldano}.titulo`) : r.peldano}
          </dd>
        </div>
        <div className="kv-fila">
          <dt>{t('probar.diagnostico.documentos')}</dt>
          <dd data-testid="probar-documentos">{r.documentos}</dd>
        </div>
        <div className="kv-fila">
          <dt>{t('probar.diagnostico.afinidad')}</dt>
          <dd data-testid="probar-rankeado" data-estado={r.rankeado ? 'medida' : 'no_medida'}>
            {t(r.rankeado ? 'probar.diagnostico.afinidadSi' : 'probar.diagnostico.afinidadNo')}
          </dd>
        </div>
        <div className="kv-fila">
          <dt>{t('probar.diagnostico.derivar')}</dt>
          <dd data-testid="probar-deriva" data-estado={r.deriva ? 'si' : 'no'}>
            {t(r.deriva ? 'probar.diagnostico.si' : 'probar.diagnostico.no')}
          </dd>
        </div>
      </dl>
      <p data-testid="probar-peldano-que">
        {peldano ? t(`probar.peldanos.${peldano}.que`) : t('probar.peldanoDesconocido', { peldano: r.peldano })}
      </p>
      <p data-testid="probar-rankeado-que">{t(r.rankeado ? 'probar.afinidad.medida' : 'probar.afinidad.noMedida')}</p>
      {r.documentos === 0 && (
        <p className="notice notice-info" data-testid="probar-sin-documentos">
          {t('probar.sinDocumentos')}
        </p>
      )}
      {r.recortes.length === 0 ? (
        <p data-testid="probar-sin-recortes">{t('probar.sinRecortes')}</p>
      ) : (
        <ul className="recortes" data-testid="probar-recortes">
          {r.recortes.map((clave, i) => {
            const textos = es_clave_guard(clave)
              ? texto_guard(t, clave)
              : { titulo: clave === '' ? t('probar.recortes.sinNombre') : clave, que: t('probar.recortes.desconocido') };
            return (
              <li key={i} data-testid={`probar-recorte-${clave}`}>
                <strong>{textos.titulo}</strong>
                <p>{textos.que}</p>
              </li>
            );
          })}
          <li data-testid="probar-recortes-limite">{t('probar.recortes.limite')}</li>
        </ul>
      )}
    </div>
  );
}
