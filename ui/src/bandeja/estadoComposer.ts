// EstadoComposer: the reply being written for the open conversation: its text, the
// quoted message, the picked image, why it cannot be sent yet, and the save in
// progress. Sending paints an optimistic bubble (`alIntentar`), clears the box and
// stores the reply through the port; the outcome goes to `alConfirmar` or
// `alRechazar` whatever happened meanwhile, but touches the composer only if it is
// still the same generation (the same conversation, no newer send).
import { useCallback, useEffect, useRef, useState } from 'react';

import { texto_de_fallo } from '../datos/puente';
import type { TextoCatalogo } from '../i18n/texto';
import type { MensajeHilo } from './mensajes';
import { LIMITE_TEXTO, validar_imagen, type FalloImagen, type ImagenElegida, type SolicitudRespuesta } from './respuesta';

export interface PuertoComposer {
  enviar(solicitud: SolicitudRespuesta): Promise<MensajeHilo>;
}

export interface AvisosComposer {
  alIntentar(texto: string, citaId: string | null, mime: string | null): string;
  alConfirmar(localId: string, mensaje: MensajeHilo): void;
  alRechazar(localId: string, error: string): void;
}

/** Why the reply cannot be sent yet, in words of the catalogue. */
export type MotivoBloqueo = TextoCatalogo;

/** The first reason the reply cannot be sent, or null. */
export function motivo_bloqueo(
  conversacionId: string | null,
  guardando: boolean,
  texto: string,
  adjunto: ImagenElegida | null,
): MotivoBloqueo | null {
  const limpio = texto.trim();
  if (conversacionId === null) return { clave: 'inbox.composer.motivo.sinConversacion' };
  if (guardando) return { clave: 'inbox.composer.motivo.guardando' };
  if (limpio === '' && !adjunto) return { clave: 'inbox.composer.motivo.vacio' };
  if (limpio.length > LIMITE_TEXTO) return { clave: 'inbox.composer.motivo.largo', valores: { longitud: limpio.length, maximo: LIMITE_TEXTO } };
  return null;
}

export interface EstadoComposer {
  newMessage: string;
  setNewMessage(t: string): void;
  sendingMessage: boolean;
  replyingTo: MensajeHilo | null;
  setReplyingTo(m: MensajeHilo | null): void;
  error: string | null;
  motivoBloqueo: MotivoBloqueo | null;
  adjunto: ImagenElegida | null;
  /** Why the last picked image was refused (its text: `inbox.composer.imagen.` + the reason). */
  errorAdjunto: FalloImagen | null;
  elegirAdjunto(imagen: ImagenElegida | null): void;
  sendMessage(): void;
}

export function useEstadoComposer(
  puerto: PuertoComposer,
  conversacionId: string | null,
  agenteId: string | null,
  avisos: AvisosComposer,
): EstadoComposer {
  const [newMessage, setNewMessage] = useState('');
  const [sendingMessage, fijarGuardando] = useState(false);
  const [replyingTo, setReplyingTo] = useState<MensajeHilo | null>(null);
  const [error, fijarError] = useState<string | null>(null);
  const [adjunto, fijarAdjunto] = useState<ImagenElegida | null>(null);
  const [errorAdjunto, fijarErrorAdjunto] = useState<FalloImagen | null>(null);
  const generacion = useRef(0);
  // Set at once on send, so a second Enter before the next render cannot send twice.
  const guardando = useRef(false);
  const vivo = useRef(true);
  const avisosActuales = useRef(avisos);
  avisosActuales.current = avisos;

  useEffect(() => {
    vivo.current = true;
    return () => {
      vivo.current = false;
    };
  }, []);

  useEffect(() => {
    generacion.current += 1;
    setNewMessage('');
    setReplyingTo(null);
    fijarAdjunto(null);
    fijarErrorAdjunto(null);
    fijarError(null);
    guardando.current = false;
    fijarGuardando(false);
  }, [conversacionId]);

  const elegirAdjunto = useCallback((imagen: ImagenElegida | null) => {
    if (imagen === null) {
      fijarAdjunto(null);
      fijarErrorAdjunto(null);
      return;
    }
    const fallo = validar_imagen(imagen.mime, imagen.bytes.length);
    if (fallo) {
      fijarErrorAdjunto(fallo);
      return;
    }
    fijarAdjunto(imagen);
    fijarErrorAdjunto(null);
  }, []);

  const motivoBloqueo = motivo_bloqueo(conversacionId, sendingMessage, newMessage, adjunto);

  const sendMessage = useCallback(() => {
    if (agenteId === null || motivo_bloqueo(conversacionId, guardando.current, newMessage, adjunto) || conversacionId === null) return;
    const g = ++generacion.current;
    guardando.current = true;
    const texto = newMessage.trim();
    const citaId = replyingTo?.id ?? null;
    const imagen = adjunto;
    fijarGuardando(true);
    fijarError(null);
    const localId = avisosActuales.current.alIntentar(texto, citaId, imagen?.mime ?? null);
    setNewMessage('');
    setReplyingTo(null);
    fijarAdjunto(null);
    fijarErrorAdjunto(null);
    const sigue = () => vivo.current && g === generacion.current;
    const terminar = () => {
      if (g === generacion.current) guardando.current = false;
    };
    puerto.enviar({ conversacionId, agenteId, texto, citaId, adjunto: imagen }).then(
      (mensaje) => {
        avisosActuales.current.alConfirmar(localId, mensaje);
        terminar();
        if (sigue()) fijarGuardando(false);
      },
      (e: unknown) => {
        const texto_error = texto_de_fallo(e);
        avisosActuales.current.alRechazar(localId, texto_error);
        terminar();
        if (sigue()) {
          fijarError(texto_error);
          fijarGuardando(false);
        }
      },
    );
  }, [puerto, conversacionId, agenteId, newMessage, adjunto, replyingTo]);

  return {
    newMessage,
    setNewMessage,
    sendingMessage,
    replyingTo,
    setReplyingTo,
    error,
    motivoBloqueo,
    adjunto,
    errorAdjunto,
    elegirAdjunto,
    sendMessage,
  };
}
