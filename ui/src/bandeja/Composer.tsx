// Composer: the box below the transcript where the operator writes a reply, quotes
// a message and attaches one image. Enter sends (Shift+Enter breaks the line; Enter
// while an input method composes does nothing special); the send button says why it
// is disabled.
import { useRef } from 'react';
import { useTranslation } from 'react-i18next';

import type { EstadoComposer } from './estadoComposer';
import { EXTENSIONES, LIMITE_TEXTO } from './respuesta';
import { autor } from './Transcripto';

/** From this many characters on the box shows its count. */
export const AVISO_LONGITUD = LIMITE_TEXTO - 200 + 1;

export function Composer({ estado }: { estado: EstadoComposer }) {
  const { t } = useTranslation();
  const selector = useRef<HTMLInputElement>(null);
  const longitud = estado.newMessage.trim().length;
  const cita = estado.replyingTo;
  const motivo = estado.motivoBloqueo && t(estado.motivoBloqueo.clave, estado.motivoBloqueo.valores);

  const elegir = async (archivos: FileList | null) => {
    const archivo = archivos?.[0];
    if (selector.current) selector.current.value = '';
    if (!archivo) return;
    estado.elegirAdjunto({ mime: archivo.type, bytes: new Uint8Array(await archivo.arrayBuffer()) });
  };

  return (
    <div className="composer" data-testid="composer">
      {cita && (
        <div className="composer-cita" data-testid="composer-cita">
          <div>
            <strong>{t('inbox.composer.enRespuestaA', { quien: autor(cita, t) })}</strong>
            <p dir={cita.content === null ? undefined : 'auto'}>{cita.content ?? t('inbox.composer.mensajeCitado')}</p>
          </div>
          <button type="button" className="btn-enlace" onClick={() => estado.setReplyingTo(null)}>
            {t('inbox.composer.quitarCita')}
          </button>
        </div>
      )}
      {estado.error !== null && (
        <p className="notice notice-warning" data-testid="composer-error">
          {t('inbox.composer.errorGuardar', { detalle: estado.error })}
        </p>
      )}
      {estado.errorAdjunto !== null && (
        <p className="notice notice-warning" data-testid="composer-error-adjunto">
          {t(`inbox.composer.imagen.${estado.errorAdjunto}`)}
        </p>
      )}
      {estado.adjunto && (
        <div className="composer-adjunto" data-testid="composer-adjunto">
          <span>
            {t('inbox.composer.adjuntoNombre', { mime: estado.adjunto.mime, kb: Math.ceil(estado.adjunto.bytes.length / 1024) })}
          </span>
          <button type="button" className="btn-enlace" onClick={() => estado.elegirAdjunto(null)}>
            {t('inbox.composer.quitarImagen')}
          </button>
        </div>
      )}
      <div className="composer-fila">
        <button
          type="button"
          className="btn"
          data-testid="composer-adjuntar"
          title={t('inbox.composer.adjuntarTitulo')}
          disabled={estado.sendingMessage}
          onClick={() => selector.current?.click()}
        >
          {t('inbox.composer.adjuntar')}
        </button>
        <input
          ref={selector}
          type="file"
          hidden
          accept={Object.keys(EXTENSIONES).join(',')}
          data-testid="composer-archivo"
          onChange={(e) => void elegir(e.target.files)}
        />
        <textarea
          rows={2}
          dir="auto"
          data-testid="composer-texto"
          aria-label={t('inbox.composer.mensajeLabel')}
          value={estado.newMessage}
          disabled={estado.sendingMessage}
          onChange={(e) => estado.setNewMessage(e.target.value)}
          onKeyDown={(e) => {
            if (e.key !== 'Enter' || e.shiftKey || e.nativeEvent.isComposing) return;
            e.preventDefault();
            estado.sendMessage();
          }}
        />
        <button
          type="button"
          className="btn btn-primary"
          data-testid="composer-enviar"
          disabled={estado.motivoBloqueo !== null}
          title={motivo ?? t('inbox.composer.enviarTitulo')}
          onClick={estado.sendMessage}
        >
          {estado.sendingMessage ? t('inbox.composer.guardando') : t('inbox.composer.enviar')}
        </button>
      </div>
      <div className="composer-notas">
        {longitud >= AVISO_LONGITUD && (
          <span className="composer-cuenta" data-testid="composer-cuenta">
            {longitud} / {LIMITE_TEXTO}
          </span>
        )}
        {motivo !== null && !estado.sendingMessage && (
          <span className="composer-motivo" data-testid="composer-motivo">
            {motivo}
          </span>
        )}
      </div>
    </div>
  );
}
