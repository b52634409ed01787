// What the cloud inbox does with its data, apart from drawing it: channel families
// and labels, the time as shown, a live "new_message" folded into the list and the
// open thread, and the local copy of a reply.
import type { FilaNube, MensajeNube } from './puerto_nube';

export type FamiliaCanal = 'whatsapp' | 'instagram' | 'facebook' | 'web';

const FAMILIAS: Record<string, FamiliaCanal> = {
  whatsapp: 'whatsapp',
  instagram: 'instagram',
  instagram_comment: 'instagram',
  facebook: 'facebook',
  facebook_comment: 'facebook',
  web: 'web',
};

export function familia_canal(canal: unknown): FamiliaCanal | null {
  return typeof canal === 'string' && Object.hasOwn(FAMILIAS, canal) ? FAMILIAS[canal] : null;
}

/** The channel's label: a catalogue key for the web chat, the brand's name otherwise. */
export function etiqueta_canal(canal: unknown): { clave: string } | { texto: string } {
  const f = familia_canal(canal);
  if (f === 'web') return { clave: 'inbox.nube.canalWeb' };
  if (f === 'whatsapp') return { texto: 'WhatsApp' };
  if (f === 'instagram') return { texto: 'Instagram' };
  return { texto: 'Facebook' };
}

/** "2024-05-01 13:45" from an ISO time, as written (no conversion to local time); empty without one. */
export function hora_nube(iso: unknown): string {
  if (typeof iso !== 'string' || iso === '') return '';
  return `${iso.slice(0, 10)} ${iso.slice(11, 16)}`.trim();
}

export const ROLES = new Set(['user', 'agent', 'human']);

export interface MensajeEntrante extends MensajeNube {
  /** The conversation id. */
  id: string;
  institution_id: unknown;
  role: string;
  content: string;
}

/** The data of a "new_message" event when it is one of this institution's, else null. */
export function mensaje_entrante(data: unknown, institucion: string): MensajeEntrante | null {
  if (typeof data !== 'object' || data === null || Array.isArray(data)) return null;
  const m = data as Record<string, unknown>;
  if (String(m.institution_id) !== institucion) return null;
  if (typeof m.id !== 'string' || m.id === '') return null;
  if (typeof m._id !== 'string' || typeof m.content !== 'string') return null;
  if (typeof m.role !== 'string' || !ROLES.has(m.role)) return null;
  return m as MensajeEntrante;
}

/** `filas` with the row of `id` changed by `cambio` and moved to the top. */
export function al_frente(filas: FilaNube[], id: string, cambio: (f: FilaNube) => FilaNube): FilaNube[] {
  const i = filas.findIndex((f) => f.id === id);
  if (i < 0) return filas;
  return [cambio(filas[i]), ...filas.slice(0, i), ...filas.slice(i + 1)];
}

/** The row after a live message on it; `abierta` says whether it is the conversation open now. */
export function fila_con_mensaje(f: FilaNube, m: MensajeEntrante, abierta: boolean): FilaNube {
  const r: FilaNube = { ...f, last_message_preview: m.content, awaiting_human_reply: m.role === 'user', seen: abierta };
  if (typeof m.date_time === 'string') r.date_time = m.date_time;
  if (typeof m.unix_epoch === 'number') r.unix_epoch = m.unix_epoch;
  const antes = typeof f.unread_count === 'number' ? f.unread_count : 0;
  r.unread_count = abierta ? 0 : antes + (m.role === 'user' ? 1 : 0);
  return r;
}

/** `mensajes` with `m` at the end, unless a message with its `_id` is already there. */
export function con_mensaje(mensajes: MensajeNube[], m: MensajeNube): MensajeNube[] {
  return mensajes.some((x) => x._id === m._id) ? mensajes : [...mensajes, m];
}

/** The local copy of a reply the host accepted. */
export function mensaje_local(id: string, texto: string, institucion: string, ahoraMs: number): MensajeNube {
  return {
    _id: id !== '' ? id : `local-${ahoraMs}`,
    type: 'text',
    content: texto,
    url: null,
    role: 'human',
    date_time: new Date(ahoraMs).toISOString(),
    unix_epoch: ahoraMs / 1000,
    automatic: false,
    institution_id: institucion,
    suport_user_id: null,
  };
}
