// The transcript's data: the messages of one conversation with their outbox rows, the
// agents' time zones, the operator's decisions on a send whose outcome needs a person,
// and the images of the "medios" container checked against their digest.
//
//  * `leer_mensajes`: a page of at most `limite` messages before an anchor (`orden`),
//    newest first in the query, handed back in ascending `orden`, with whether older
//    ones exist and the next anchor. One extra row tells whether there are more.
//  * `leer_mensaje`: one message of a conversation, or null (the live updates use it).
//  * `reintentar_envio`, `resolver_ambiguo`: guarded writes of the message's outbox row,
//    each in one transaction, then the row read back (`leer_envio`).
//  * `leer_adjunto`: the sealed file's bytes, or why they cannot be shown ("ausente",
//    "ilegible", "corrupto"); never a failure.
//
// Every function takes the database client (or the container client) it works on;
// the ports of the inbox hand them the page's. Failures are the back end's texts, or
// the Spanish sentences below for a state the read cannot accept.
import type { ClienteDb, Fila, ManejadorSentencias } from '../datos/cliente_db';
import type { ClienteContenedor } from '../datos/contenedores';
import { texto_de_fallo } from '../datos/puente';

export type EstadoEnvio = 'pending' | 'sending' | 'sent' | 'ambiguous' | 'failed';
export type EstadoEntrega = 'pending' | 'sent' | 'delivered' | 'read' | 'failed';

export interface EnvioMensaje {
  outboxId: string;
  estado: EstadoEnvio;
  attempts: number;
  lastError: string | null;
  providerMessageId: string | null;
  sentAt: string | null;
}

export interface AdjuntoMensaje {
  mediaPath: string;
  mediaMime: string;
  mediaSize: number;
  mediaSha256: string;
}

export interface MensajeHilo {
  id: string;
  orden: number;
  direction: 'inbound' | 'outbound';
  status: string;
  automatic: boolean;
  senderName: string | null;
  messageType: string;
  content: string | null;
  createdAt: string;
  providerTimestamp: string | null;
  citaId: string | null;
  deliveryStatus: EstadoEntrega | null;
  editedAt: string | null;
  envio: EnvioMensaje | null;
  adjunto: AdjuntoMensaje | null;
}

export interface PaginaMensajes {
  mensajes: MensajeHilo[];
  hayMasAntes: boolean;
  ancla: number | null;
}

const ESTADOS_ENVIO: readonly string[] = ['pending', 'sending', 'sent', 'ambiguous', 'failed'];
const ESTADOS_ENTREGA: readonly string[] = ['pending', 'sent', 'delivered', 'read', 'failed'];

const CONSULTA_MENSAJES =
  'SELECT m.id AS id, m.orden AS orden, m.direction AS direction, m.status AS status, m.automatic AS automatic, ' +
  'm.sender_name AS senderName, m.message_type AS messageType, m.content AS content, m.created_at AS createdAt, ' +
  'm.provider_timestamp AS providerTimestamp, m.metadata AS metadata, m.edited_at AS editedAt, ' +
  'm.media_path AS mediaPath, m.media_mime AS mediaMime, m.media_size AS mediaSize, m.media_sha256 AS mediaSha256, ' +
  'o.id AS outboxId, o.estado AS estado, o.attempts AS attempts, o.last_error AS lastError, ' +
  'o.provider_message_id AS providerMessageId, o.sent_at AS sentAt ' +
  'FROM lunvare_mensajes m LEFT JOIN lunvare_outbox o ON o.mensaje_id = m.id WHERE m.conversacion_id = ?';

const texto_o_nulo = (v: unknown): string | null => (typeof v === 'string' ? v : null);

/** The metadata object of a message, or null for anything that is not a JSON object. */
function metadatos(texto: unknown): Record<string, unknown> | null {
  if (typeof texto !== 'string' || texto === '') return null;
  try {
    const v: unknown = JSON.parse(texto);
    return v !== null && typeof v === 'object' && !Array.isArray(v) ? (v as Record<string, unknown>) : null;
  } catch {
    return null;
  }
}

/** An outbox row's columns as an `EnvioMensaje`; an unknown state fails the read. */
export function a_envio(f: Fila): EnvioMensaje {
  const estado = String(f.estado);
  if (!ESTADOS_ENVIO.includes(estado)) throw new Error(`estado de envío desconocido: ${estado}`);
  return {
    outboxId: String(f.outboxId),
    estado: estado as EstadoEnvio,
    attempts: typeof f.attempts === 'number' ? f.attempts : 0,
    lastError: texto_o_nulo(f.lastError),
    providerMessageId: texto_o_nulo(f.providerMessageId),
    sentAt: texto_o_nulo(f.sentAt),
  };
}

export function a_mensaje(f: Fila): MensajeHilo {
  const meta = metadatos(f.metadata);
  const cita = meta?.quoted_message_id;
  const entrega = meta?.delivery_status;
  const con_adjunto = f.mediaPath != null && f.mediaMime != null && f.mediaSize != null && f.mediaSha256 != null;
  return {
    id: String(f.id),
    orden: Number(f.orden),
    direction: f.direction === 'outbound' ? 'outbound' : 'inbound',
    status: String(f.status),
    automatic: f.automatic === 1,
    senderName: texto_o_nulo(f.senderName),
    messageType: String(f.messageType),
    content: texto_o_nulo(f.content),
    createdAt: String(f.createdAt),
    providerTimestamp: texto_o_nulo(f.providerTimestamp),
    citaId: typeof cita === 'string' && cita !== '' ? cita : null,
    deliveryStatus: typeof entrega === 'string' && ESTADOS_ENTREGA.includes(entrega) ? (entrega as EstadoEntrega) : null,
    editedAt: texto_o_nulo(f.editedAt),
    envio: f.outboxId == null ? null : a_envio(f),
    adjunto: con_adjunto
      ? {
          mediaPath: String(f.mediaPath),
          mediaMime: String(f.mediaMime),
          mediaSize: Number(f.mediaSize),
          mediaSha256: String(f.mediaSha256),
        }
      : null,
  };
}

/** Fails with the page-size text unless `limite` is an integer of at least 1. */
export function validar_limite(limite: number): void {
  if (!Number.isInteger(limite) || limite < 1) throw new Error(`límite de página inválido: ${limite}`);
}

export async function leer_mensajes(
  cliente: ClienteDb,
  conversacionId: string,
  ancla: number | null,
  limite: number,
): Promise<PaginaMensajes> {
  validar_limite(limite);
  if (ancla !== null && !Number.isInteger(ancla)) throw new Error(`ancla inválida: ${ancla}`);
  const params: unknown[] = [conversacionId];
  let sql = CONSULTA_MENSAJES;
  if (ancla !== null) {
    sql += ' AND m.orden < ?';
    params.push(ancla);
  }
  sql += ' ORDER BY m.orden DESC LIMIT ?';
  params.push(limite + 1);
  const filas = await cliente.select(sql, params);
  const hayMasAntes = filas.length > limite;
  const guardadas = filas.slice(0, limite).map(a_mensaje);
  return {
    hayMasAntes,
    ancla: hayMasAntes ? guardadas[guardadas.length - 1].orden : null,
    mensajes: guardadas.reverse(),
  };
}

export async function leer_mensaje(
  cliente: ClienteDb,
  conversacionId: string,
  mensajeId: string,
): Promise<MensajeHilo | null> {
  const filas = await cliente.select(CONSULTA_MENSAJES + ' AND m.id = ?', [conversacionId, mensajeId]);
  return filas.length === 0 ? null : a_mensaje(filas[0]);
}

/** Agent id → its `timezone` text, from every agent's settings row. */
export async function zonas_horarias(cliente: ClienteDb): Promise<Record<string, string>> {
  const filas = await cliente.select<{ agente_id: string; timezone: string }>(
    'SELECT agente_id, timezone FROM lunvare_agente_config',
  );
  return Object.fromEntries(filas.map((f) => [f.agente_id, f.timezone]));
}

// ---------------------------------------------------------------------------
// The operator's decisions on a send

export type DecisionAmbiguo = 'reenviar' | 'dar_por_no_enviado';

export const MOTIVO_NO_REENVIAR = 'El operador resolvió no reenviar un envío de resultado desconocido.';

export async function leer_envio(tx: ManejadorSentencias, mensajeId: string): Promise<EnvioMensaje> {
  const filas = await tx.select(
    'SELECT o.id AS outboxId, o.estado AS estado, o.attempts AS attempts, o.last_error AS lastError, ' +
      'o.provider_message_id AS providerMessageId, o.sent_at AS sentAt FROM lunvare_outbox o WHERE o.mensaje_id = ?',
    [mensajeId],
  );
  if (filas.length === 0) throw new Error(`el mensaje ${mensajeId} no tiene envío en el outbox`);
  return a_envio(filas[0]);
}

/** A failed send back to 'pending', due at once; its attempts stay as they were. */
export function reintentar_envio(cliente: ClienteDb, mensajeId: string, ahora: string): Promise<EnvioMensaje> {
  return cliente.transaction(async (tx) => {
    const r = await tx.execute(
      "UPDATE lunvare_outbox SET estado = 'pending', last_error = NULL, next_attempt_at = NULL, updated_at = ? " +
        "WHERE mensaje_id = ? AND estado = 'failed'",
      [ahora, mensajeId],
    );
    if (r.rowsAffected !== 1) throw new Error(`el envío de ${mensajeId} ya no está en «no salió»: no se reintentó`);
    return leer_envio(tx, mensajeId);
  });
}

/** A send of unknown outcome: sent again ("reenviar") or given up ("dar_por_no_enviado"). */
export function resolver_ambiguo(
  cliente: ClienteDb,
  mensajeId: string,
  decision: DecisionAmbiguo,
  ahora: string,
): Promise<EnvioMensaje> {
  return cliente.transaction(async (tx) => {
    const r =
      decision === 'reenviar'
        ? await tx.execute(
            "UPDATE lunvare_outbox SET estado = 'pending', next_attempt_at = NULL, updated_at = ? " +
              "WHERE mensaje_id = ? AND estado = 'ambiguous'",
            [ahora, mensajeId],
          )
        : await tx.execute(
            "UPDATE lunvare_outbox SET estado = 'failed', last_error = ?, next_attempt_at = NULL, updated_at = ? " +
              "WHERE mensaje_id = ? AND estado = 'ambiguous'",
            [MOTIVO_NO_REENVIAR, ahora, mensajeId],
          );
    if (r.rowsAffected !== 1) throw new Error(`el envío de ${mensajeId} ya no está en «no se sabe»: no se resolvió`);
    return leer_envio(tx, mensajeId);
  });
}

// ---------------------------------------------------------------------------
// Images

export type LecturaAdjunto =
  | { ok: true; bytes: Uint8Array; mime: string }
  | { ok: false; fallo: 'ausente' | 'ilegible' | 'corrupto'; detalle: string };

const AUSENTE = /No such file|not found|NotFound|ENOENT/i;

/** The SHA-256 of `bytes` as 64 lowercase hex digits. */
export async function huella(bytes: Uint8Array): Promise<string> {
  const d = new Uint8Array(await crypto.subtle.digest('SHA-256', bytes as BufferSource));
  return Array.from(d, (b) => b.toString(16).padStart(2, '0')).join('');
}

export async function leer_adjunto(medios: ClienteContenedor, adjunto: AdjuntoMensaje): Promise<LecturaAdjunto> {
  let bytes: Uint8Array;
  try {
    bytes = await medios.leer(adjunto.mediaPath);
  } catch (e) {
    const detalle = texto_de_fallo(e);
    return { ok: false, fallo: AUSENTE.test(detalle) ? 'ausente' : 'ilegible', detalle };
  }
  const calculada = await huella(bytes);
  if (calculada !== adjunto.mediaSha256) {
    return {
      ok: false,
      fallo: 'corrupto',
      detalle: `la huella del archivo (${calculada.slice(0, 12)}…) no es la que guardó el mensaje (${adjunto.mediaSha256.slice(0, 12)}…)`,
    };
  }
  return { ok: true, bytes, mime: adjunto.mediaMime };
}
