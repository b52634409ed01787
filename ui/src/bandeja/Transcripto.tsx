// Transcripto: the middle pane of the inbox, the open conversation's messages in
// causal order, newest at the bottom, with day separators and grouped bubbles in the
// agent's time zone, quotes, images, edit marks, the outbox and delivery states and
// the operator's decisions on a failed or uncertain send; then the optimistic
// bubbles of replies being stored. Older pages load from the button at the top (also
// when it scrolls into view) and keep the view where it was. What the customer or the
// business wrote (a text, a sender's name, a quote) takes its own direction, so Arabic
// or Hebrew reads right to left inside a bubble of a screen laid out left to right.
import { useLayoutEffect, useRef } from 'react';
import { useTranslation } from 'react-i18next';
import type { TFunction } from 'i18next';

import { agrupar_mensajes, hora } from './agrupar';
import { AdjuntoBurbuja, type PuertoAdjuntos } from './AdjuntoBurbuja';
import { useCargarAlVer } from './cargarAlVer';
import type { EstadoTranscripto } from './estadoTranscripto';
import type { DecisionAmbiguo, MensajeHilo } from './mensajes';
import type { MensajeOptimista } from './optimistas';

/** Who wrote a message, as the bubble and the composer's quote say it. */
export function autor(m: MensajeHilo, t: TFunction): string {
  if (m.direction === 'inbound') return m.senderName ?? t('inbox.transcripto.autor.contacto');
  return m.automatic ? t('inbox.transcripto.autor.agenteIa') : t('inbox.transcripto.autor.operador');
}

/** The text line of a bubble: the content, or "[kind] content" for other kinds. */
export function texto_burbuja(m: MensajeHilo): string {
  if (m.messageType === 'text') return m.content ?? '';
  return m.content === null ? `[${m.messageType}]` : `[${m.messageType}] ${m.content}`;
}

export interface PropsTranscripto {
  estado: EstadoTranscripto;
  agenteId: string;
  citar?(m: MensajeHilo): void;
  citadoId?: string | null;
  optimistas?: MensajeOptimista[];
  recuperar?(o: MensajeOptimista): void;
  motivoRecuperar?(o: MensajeOptimista): string | null;
  descartarOptimista?(o: MensajeOptimista): void;
  reintentar?(m: MensajeHilo): void;
  resolverAmbiguo?(m: MensajeHilo, decision: DecisionAmbiguo): void;
  puertoAdjuntos?: PuertoAdjuntos;
}

export function Transcripto(props: PropsTranscripto) {
  const { t, i18n } = useTranslation();
  const { estado, agenteId, citadoId = null, optimistas = [] } = props;
  const zona = estado.getAgentTimezone(agenteId);
  const mensajes = estado.activeMessages;
  const por_id = new Map(mensajes.map((m) => [m.id, m]));
  const items = agrupar_mensajes(mensajes, zona, i18n.language);

  const hilo = useRef<HTMLDivElement>(null);
  const anteriores = useRef<HTMLDivElement>(null);
  const ultimo = useRef<string | null>(null);
  const altura = useRef(0);

  const clave_ultimo = optimistas.at(-1)?.localId ?? mensajes.at(-1)?.id ?? null;
  useLayoutEffect(() => {
    const el = hilo.current;
    if (!el) return;
    if (clave_ultimo !== ultimo.current) {
      el.scrollTop = el.scrollHeight;
      ultimo.current = clave_ultimo;
    } else if (el.scrollHeight > altura.current) {
      // An older page went in above: keep what was in view where it was.
      el.scrollTop += el.scrollHeight - altura.current;
    }
    altura.current = el.scrollHeight;
  }, [mensajes, optimistas, clave_ultimo]);

  useCargarAlVer(hilo, anteriores, estado.hasMoreMessages, estado.loadMoreMessages);

  const leyendo = estado.loadingMessages || estado.loadingMoreMessages;

  return (
    <div className="transcripto" data-testid="transcripto">
      {estado.error !== null && (
        <p className="notice notice-warning" data-testid="transcripto-error">
          {t('inbox.transcripto.errorLeer', { detalle: estado.error })}
        </p>
      )}
      {estado.errorEnvio !== null && (
        <p className="notice notice-warning" data-testid="transcripto-error-envio">
          {t('inbox.transcripto.errorEnvio', { detalle: estado.errorEnvio })}
        </p>
      )}
      <div className="transcripto-hilo" ref={hilo} role="log" aria-label={t('inbox.transcripto.region')}>
        {estado.hasMoreMessages && (
          <div className="transcripto-anteriores" ref={anteriores}>
            <button type="button" className="btn" data-testid="ver-anteriores" disabled={leyendo} onClick={estado.loadMoreMessages}>
              {estado.loadingMoreMessages ? t('inbox.transcripto.cargando') : t('inbox.transcripto.verAnteriores')}
            </button>
          </div>
        )}
        {estado.loadingMessages && <p className="transcripto-nota">{t('inbox.transcripto.leyendo')}</p>}
        {!estado.loadingMessages && mensajes.length === 0 && optimistas.length === 0 && estado.error === null && (
          <p className="transcripto-nota" data-testid="transcripto-vacio">
            {t('inbox.transcripto.vacio')}
          </p>
        )}
        {items.map(({ mensaje: m, separador, agrupado, hora: a_la_hora }) => {
          const citado = m.citaId === null ? null : (por_id.get(m.citaId) ?? null);
          const envio = m.envio;
          return (
            <div key={m.id} className="transcripto-item">
              {separador !== null && (
                <div className="separador-dia" role="separator" data-testid="separador-dia">
                  <span>{separador.dia ?? t('inbox.transcripto.sinFecha')}</span>
                </div>
              )}
              <article
                className={`burbuja burbuja-${m.direction}${agrupado ? ' burbuja-agrupada' : ''}${citadoId === m.id ? ' burbuja-citada' : ''}`}
                data-testid={`mensaje-${m.id}`}
              >
                {!agrupado && (
                  <div className="burbuja-autor" dir="auto">
                    {autor(m, t)}
                  </div>
                )}
                {m.citaId !== null && (
                  <blockquote className="burbuja-cita">
                    {citado ? (
                      <>
                        <bdi>{autor(citado, t)}</bdi>
                        {': '}
                        <bdi>{texto_burbuja(citado)}</bdi>
                      </>
                    ) : (
                      t('inbox.transcripto.citaFuera')
                    )}
                  </blockquote>
                )}
                {m.adjunto && props.puertoAdjuntos && (
                  <AdjuntoBurbuja
                    adjunto={m.adjunto}
                    alt={m.content ?? t('inbox.transcripto.adjuntoAlt')}
                    puerto={props.puertoAdjuntos}
                  />
                )}
                {(m.adjunto === null || m.content !== null) && (
                  <p className="burbuja-texto" dir="auto">
                    {texto_burbuja(m)}
                  </p>
                )}
                <div className="burbuja-pie">
                  <span title={t('inbox.transcripto.zonaAgente', { zona })}>{a_la_hora ?? t('inbox.transcripto.sinHora')}</span>
                  {m.editedAt !== null && (
                    <span title={t('inbox.transcripto.editadoTitulo', {
                        hora: hora(m.editedAt, zona, i18n.language) ?? t('inbox.transcripto.sinHora'),
                        zona,
                      })}>
                      {' '}
                      {t('inbox.transcripto.editado')}
                    </span>
                  )}
                </div>
                {envio && (
                  <div className="burbuja-envio" data-estado={envio.estado} data-testid={`envio-${m.id}`}>
                    {t(`inbox.transcripto.envio.${envio.estado}`)}
                    {envio.estado === 'failed' && envio.lastError ? `: ${envio.lastError}` : ''}
                  </div>
                )}
                {m.deliveryStatus && (
                  <div className="burbuja-entrega" data-testid={`entrega-${m.id}`}>
                    {t(`inbox.transcripto.entrega.${m.deliveryStatus}`)}
                  </div>
                )}
                {envio?.estado === 'ambiguous' && <p className="burbuja-nota">{t('inbox.transcripto.ambiguoNota')}</p>}
                <div className="burbuja-acciones">
                  {envio?.estado === 'failed' && props.reintentar && (
                    <button type="button" className="btn-enlace" data-testid={`reintentar-${m.id}`} onClick={() => props.reintentar?.(m)}>
                      {t('inbox.transcripto.reintentar')}
                    </button>
                  )}
                  {envio?.estado === 'ambiguous' && props.resolverAmbiguo && (
                    <>
                      <button type="button" className="btn-enlace" onClick={() => props.resolverAmbiguo?.(m, 'reenviar')}>
                        {t('inbox.transcripto.reenviar')}
                      </button>
                      <button
                        type="button"
                        className="btn-enlace btn-peligro"
                        data-testid={`dar-por-no-enviado-${m.id}`}
                        onClick={() => props.resolverAmbiguo?.(m, 'dar_por_no_enviado')}
                      >
                        {t('inbox.transcripto.darPorNoEnviado')}
                      </button>
                    </>
                  )}
                  {props.citar && (
                    <button type="button" className="btn-enlace" data-testid={`citar-${m.id}`} onClick={() => props.citar?.(m)}>
                      {t('inbox.transcripto.citar')}
                    </button>
                  )}
                </div>
              </article>
            </div>
          );
        })}
        {optimistas.map((o) => {
          const motivo = o.estado === 'rechazado' ? (props.motivoRecuperar?.(o) ?? null) : null;
          return (
            <article key={o.localId} className="burbuja burbuja-outbound burbuja-optimista" data-testid={`optimista-${o.localId}`}>
              <div className="burbuja-autor">{t('inbox.transcripto.autor.operador')}</div>
              {o.adjuntoMime !== null && <p className="burbuja-nota">{t('inbox.transcripto.adjuntoPendiente', { mime: o.adjuntoMime })}</p>}
              {o.texto !== '' && (
                <p className="burbuja-texto" dir="auto">
                  {o.texto}
                </p>
              )}
              {o.estado === 'escribiendo' ? (
                <div className="burbuja-envio">{t('inbox.transcripto.guardandoOptimista')}</div>
              ) : (
                <>
                  <div className="burbuja-envio" data-estado="failed">
                    {o.error ? t('inbox.transcripto.noSeGuardoDetalle', { detalle: o.error }) : t('inbox.transcripto.noSeGuardo')}
                  </div>
                  <div className="burbuja-acciones">
                    <button
                      type="button"
                      className="btn-enlace"
                      data-testid={`recuperar-${o.localId}`}
                      disabled={motivo !== null}
                      title={motivo ?? t('inbox.transcripto.recuperarTitulo')}
                      onClick={() => props.recuperar?.(o)}
                    >
                      {t('inbox.transcripto.recuperarTexto')}
                    </button>
                    <button type="button" className="btn-enlace btn-peligro" onClick={() => props.descartarOptimista?.(o)}>
                      {t('inbox.transcripto.descartar')}
                    </button>
                  </div>
                  {motivo !== null && <p className="burbuja-nota">{motivo}</p>}
                </>
              )}
            </article>
          );
        })}
      </div>
    </div>
  );
}
