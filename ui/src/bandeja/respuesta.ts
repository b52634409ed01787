// The operator's manual replies: an outbound message row and its outbox row in
// 'pending', written in one transaction with the conversation's activity, for the
// back end's dispatcher to send like any other queued reply. An attached image is
// stored sealed in the "medios" container first, under the message's id and the
// extension of its type, with its SHA-256; if the transaction then fails the file is
// deleted again. Nothing else changes: the conversation's automatic mode, its seen
// mark and the inbox rows stay as they are, and no running reply is cancelled.
//
// Failures are the Spanish sentences below, or the back end's texts.
import type { ClienteDb, ManejadorSentencias } from '../datos/cliente_db';
import type { ClienteContenedor } from '../datos/contenedores';
import { huella, type AdjuntoMensaje, type MensajeHilo } from './mensajes';

export const LIMITE_TEXTO = 4096;
export const LIMITE_IMAGEN = 5 * 1024 * 1024;

export const EXTENSIONES: Readonly<Record<string, string>> = {
  'image/png': '.png',
  'image/jpeg': '.jpg',
  'image/gif': '.gif',
  'image/webp': '.webp',
};

export type FalloImagen = 'vacio' | 'tipo' | 'tamano';

export const TEXTOS_IMAGEN: Readonly<Record<FalloImagen, string>> = {
  vacio: 'El archivo está vacío.',
  tipo: 'Sólo se pueden adjuntar imágenes (image/png, image/jpeg, image/gif, image/webp).',
  tamano: 'La imagen supera los 5 MB.',
};

export interface ImagenElegida {
  mime: string;
  bytes: Uint8Array;
}

export interface SolicitudRespuesta {
  conversacionId: string;
  agenteId: string;
  texto: string;
  citaId: string | null;
  adjunto: ImagenElegida | null;
}

export interface Identidades {
  mensajeId: string;
  outboxId: string;
  ahora: string;
}

export function validar_imagen(mime: string, tamano: number): FalloImagen | null {
  if (tamano <= 0) return 'vacio';
  if (!(mime in EXTENSIONES)) return 'tipo';
  if (tamano > LIMITE_IMAGEN) return 'tamano';
  return null;
}

export async function guardar_adjunto(
  medios: ClienteContenedor,
  mensajeId: string,
  imagen: ImagenElegida,
): Promise<AdjuntoMensaje> {
  const fallo = validar_imagen(imagen.mime, imagen.bytes.length);
  if (fallo) throw new Error(TEXTOS_IMAGEN[fallo]);
  const mediaSha256 = await huella(imagen.bytes);
  const mediaPath = await medios.guardar(mensajeId + EXTENSIONES[imagen.mime], imagen.bytes);
  return { mediaPath, mediaMime: imagen.mime, mediaSize: imagen.bytes.length, mediaSha256 };
}

export async function siguiente_orden(tx: ManejadorSentencias, conversacionId: string): Promise<number> {
  const filas = await tx.select<{ orden: number }>(
    'SELECT COALESCE(MAX(m.orden), 0) + 1 AS orden FROM lunvare_mensajes m WHERE m.conversacion_id = ?',
    [conversacionId],
  );
  return filas[0].orden;
}

export async function encolar_respuesta(
  cliente: ClienteDb,
  solicitud: Omit<SolicitudRespuesta, 'adjunto'> & { adjunto: AdjuntoMensaje | null },
  { mensajeId, outboxId, ahora }: Identidades,
): Promise<MensajeHilo> {
  const { conversacionId, agenteId, citaId, adjunto } = solicitud;
  const texto = solicitud.texto.trim();
  if (texto === '' && !adjunto) throw new Error('un mensaje vacío no se encola');
  if (texto.length > LIMITE_TEXTO) throw new Error(`el mensaje supera el límite de 4096 caracteres: ${texto.length}`);
  const tipo = adjunto ? 'image' : 'text';
  const orden = await cliente.transaction(async (tx) => {
    if (citaId !== null) {
      const citado = await tx.select('SELECT id FROM lunvare_mensajes WHERE id = ? AND conversacion_id = ?', [citaId, conversacionId]);
      if (citado.length === 0) throw new Error(`el mensaje citado ${citaId} no es de esta conversación`);
    }
    const orden = await siguiente_orden(tx, conversacionId);
    await tx.execute(
      'INSERT INTO lunvare_mensajes (id, conversacion_id, agente_id, direction, status, automatic, message_type, content, metadata, ' +
        'orden, created_at, updated_at, media_path, media_mime, media_size, media_sha256) ' +
        "VALUES (?, ?, ?, 'outbound', 'pending', 0, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?)",
      [
        mensajeId,
        conversacionId,
        agenteId,
        tipo,
        texto === '' ? null : texto,
        citaId === null ? null : JSON.stringify({ quoted_message_id: citaId }),
        orden,
        ahora,
        ahora,
        adjunto?.mediaPath ?? null,
        adjunto?.mediaMime ?? null,
        adjunto?.mediaSize ?? null,
        adjunto?.mediaSha256 ?? null,
      ],
    );
    await tx.execute(
      'INSERT INTO lunvare_outbox (id, conversacion_id, agente_id, mensaje_id, idempotency_key, estado, attempts, created_at, updated_at) ' +
        "VALUES (?, ?, ?, ?, ?, 'pending', 0, ?, ?)",
      [outboxId, conversacionId, agenteId, mensajeId, mensajeId, ahora, ahora],
    );
    const r = await tx.execute(
      'UPDATE lunvare_conversaciones SET last_interaction_at = ?, updated_at = ? WHERE id = ? AND agente_id = ?',
      [ahora, ahora, conversacionId, agenteId],
    );
    if (r.rowsAffected !== 1) throw new Error(`la conversación ${conversacionId} no es del agente ${agenteId}`);
    return orden;
  });
  return {
    id: mensajeId,
    orden,
    direction: 'outbound',
    status: 'pending',
    automatic: false,
    senderName: null,
    messageType: tipo,
    content: texto === '' ? null : texto,
    createdAt: ahora,
    providerTimestamp: null,
    citaId,
    deliveryStatus: null,
    editedAt: null,
    envio: { outboxId, estado: 'pending', attempts: 0, lastError: null, providerMessageId: null, sentAt: null },
    adjunto,
  };
}

export async function enviar_respuesta(
  cliente: ClienteDb,
  medios: ClienteContenedor,
  solicitud: SolicitudRespuesta,
  identidades: Identidades,
): Promise<MensajeHilo> {
  if (!solicitud.adjunto) return encolar_respuesta(cliente, { ...solicitud, adjunto: null }, identidades);
  const adjunto = await guardar_adjunto(medios, identidades.mensajeId, solicitud.adjunto);
  try {
    return await encolar_respuesta(cliente, { ...solicitud, adjunto }, identidades);
  } catch (e) {
    await medios.borrar(adjunto.mediaPath).catch(() => {});
    throw e;
  }
}
