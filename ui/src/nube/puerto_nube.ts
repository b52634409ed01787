// PuertoNube: the cloud inbox's client of the chat-service host, its REST interface
// (conversations, messages, a reply, the "seen" mark) and its event stream.
//
// Every REST request carries the API key and the institution id (under both header
// spellings the host reads) and is aborted after its time limit; its answer is a
// record {error, data, message}, never a thrown failure. The event stream is reopened
// after each loss, waiting 1 s, 2 s, 4 s, ... up to 30 s between attempts, and from 1 s
// again once an opening succeeds. A build without a chat-service host sends nothing:
// every request fails with the reason and no stream is opened.
import { BASE_CHAT, CLAVE_API_CHAT, es_direccion_de_fuera, SIN_CONFIGURAR } from '../ajustes';
import { texto_de_fallo } from '../datos';
import { almacen_pagina, provision_local } from './api';
import { es_objeto, sin_barra_final } from './servicio';

export const TAMANO_PAGINA = 20;
export const LIMITE_NUBE_MS = 15_000;
export const ESPERA_INICIAL_MS = 1000;
export const ESPERA_MAXIMA_MS = 30_000;

/** The part of an event source the subscription uses (the web view's EventSource). */
export interface FuenteEventos {
  addEventListener(tipo: 'open' | 'message' | 'error', fn: (e: Event) => void): void;
  close(): void;
}

export interface AjustesNube {
  url: string;
  clave: string;
  red: typeof fetch;
  timeoutMs: number;
  fuente: (url: string) => FuenteEventos;
  /** The institution id of the provisioning cache, or null. */
  institucion: () => string | null;
}

export const AJUSTES_NUBE: AjustesNube = {
  url: BASE_CHAT,
  clave: CLAVE_API_CHAT,
  red: (entrada, opciones) => globalThis.fetch(entrada, opciones),
  timeoutMs: LIMITE_NUBE_MS,
  fuente: (url) => new EventSource(url),
  institucion: () => provision_local(almacen_pagina())?.institutionId ?? null,
};

/** A conversation row as the host sends it; members this side does not read are kept. */
export interface FilaNube {
  id: string;
  name?: string | null;
  channel?: string;
  last_message_preview?: string | null;
  date_time?: string;
  unix_epoch?: number;
  awaiting_human_reply?: boolean;
  automatic?: boolean;
  seen?: boolean;
  unread_count?: number;
  [otro: string]: unknown;
}

export interface MensajeNube {
  _id: string;
  role?: string;
  content?: string;
  date_time?: string;
  [otro: string]: unknown;
}

export interface Pagina<T> {
  items: T[];
  total_count: number;
  total_pages: number;
  page_number: number;
  page_size: number;
}

export interface PaginaMensajes {
  messages: MensajeNube[];
  total_count: number;
  total_pages: number;
  page_number: number;
  page_size: number;
}

export type ResultadoRest<T> = { error: false; data: T; message: 'Success' } | { error: true; data: null; message: string };

export interface EventoNube {
  type: string;
  data: unknown;
}

export interface PuertoNube {
  institucion(): string | null;
  listar(institucion: string, pedido: { pagina: number; limite?: number; texto?: string }): Promise<ResultadoRest<Pagina<FilaNube>>>;
  mensajes(institucion: string, conversacion: string, pagina?: number): Promise<ResultadoRest<PaginaMensajes>>;
  responder(institucion: string, conversacion: string, texto: string): Promise<ResultadoRest<{ id: string }>>;
  marcarVista(institucion: string, conversacion: string, vista: boolean): Promise<ResultadoRest<{ message: string }>>;
  /** Opens the event stream; the answer ends the subscription. */
  suscribir(institucion: string, alEvento: (e: EventoNube) => void, alVivo: (vivo: boolean) => void): () => void;
}

class FalloRest extends Error {}

const exito = <T>(data: T): ResultadoRest<T> => ({ error: false, data, message: 'Success' });

async function pedir(
  a: AjustesNube,
  institucion: string,
  metodo: 'GET' | 'POST' | 'PUT',
  ruta: string,
  cuerpo: unknown,
  falloEstado: (r: Response) => string,
): Promise<string> {
  const url = sin_barra_final(a.url) + ruta;
  if (!es_direccion_de_fuera(url)) throw new FalloRest(SIN_CONFIGURAR);
  const control = new AbortController();
  const limite = `la llamada pasó los ${a.timeoutMs} ms de espera`;
  const reloj = setTimeout(() => control.abort(new Error(limite)), a.timeoutMs);
  try {
    const cabeceras: Record<string, string> = {
      Accept: 'application/json',
      'crondel-api-key': a.clave,
      varupa_institution_id: institucion,
      'varupa-institution-id': institucion,
    };
    if (cuerpo !== undefined) cabeceras['Content-Type'] = 'application/json';
    let r: Response;
    try {
      r = await a.red(url, {
        method: metodo,
        headers: cabeceras,
        body: cuerpo === undefined ? undefined : JSON.stringify(cuerpo),
        signal: control.signal,
      });
    } catch (e) {
      throw new FalloRest(control.signal.aborted ? limite : texto_de_fallo(e));
    }
    if (!r.ok) throw new FalloRest(falloEstado(r));
    try {
      return await r.text();
    } catch (e) {
      throw new FalloRest(control.signal.aborted ? limite : texto_de_fallo(e));
    }
  } finally {
    clearTimeout(reloj);
  }
}

async function rest<T>(hacer: () => Promise<T>): Promise<ResultadoRest<T>> {
  try {
    return exito(await hacer());
  } catch (e) {
    return { error: true, data: null, message: texto_de_fallo(e) };
  }
}

/** The answer's `response` member when present (and truthy), else the answer itself. */
function contenido(o: unknown): Record<string, unknown> {
  const base = es_objeto(o) ? o : {};
  const r = base.response;
  if (r) return es_objeto(r) ? r : {};
  return base;
}

const numero = (v: unknown, defecto: number) => (typeof v === 'number' && Number.isFinite(v) ? v : defecto);

// The page fields both paged answers carry; `tamano` stands in when the service omits its own.
function paginacion(o: Record<string, unknown>, tamano: number) {
  return {
    total_count: numero(o.total_count, 0),
    total_pages: numero(o.total_pages, 0),
    page_number: numero(o.page_number, numero(o.page, 0)),
    page_size: numero(o.page_size, tamano),
  };
}

function lista_de(o: Record<string, unknown>, clave: string): unknown[] {
  const v = Array.isArray(o[clave]) ? o[clave] : o.items;
  return Array.isArray(v) ? v : [];
}

function fila_de(v: unknown): FilaNube | null {
  if (!es_objeto(v)) return null;
  const id = v.id ?? v._id;
  if (typeof id !== 'string' && typeof id !== 'number') return null;
  return { ...v, id: String(id) };
}

function mensaje_de(v: unknown): MensajeNube | null {
  if (!es_objeto(v)) return null;
  const id = v._id ?? v.id;
  if (typeof id !== 'string' && typeof id !== 'number') return null;
  return { ...v, _id: String(id) };
}

export function crear_puerto_nube(a: AjustesNube = AJUSTES_NUBE): PuertoNube {
  return {
    institucion: () => {
      try {
        return a.institucion();
      } catch {
        return null;
      }
    },

    listar: (institucion, { pagina, limite = TAMANO_PAGINA, texto }) =>
      rest(async () => {
        const q = new URLSearchParams({ limit: String(limite), page: String(pagina) });
        if (texto) q.set('text', texto);
        const cuerpo = { user_id: institucion, agent_ids: null, channels: null };
        const t = await pedir(a, institucion, 'POST', '/agents/agent-conversation-v2/?' + q.toString(), cuerpo, (r) =>
          `Error fetching conversations: ${r.statusText}`,
        );
        const o = contenido(JSON.parse(t));
        return {
          items: lista_de(o, 'conversations').map(fila_de).filter((f): f is FilaNube => f !== null),
          ...paginacion(o, limite),
        };
      }),

    mensajes: (institucion, conversacion, pagina = 0) =>
      rest(async () => {
        const ruta = `/agents/messages/${encodeURIComponent(conversacion)}?limit=${TAMANO_PAGINA}&page=${pagina}`;
        const t = await pedir(a, institucion, 'GET', ruta, undefined, () => `Error fetching messages for ${conversacion}`);
        const o = contenido(JSON.parse(t));
        return {
          messages: lista_de(o, 'messages').map(mensaje_de).filter((m): m is MensajeNube => m !== null),
          ...paginacion(o, TAMANO_PAGINA),
        };
      }),

    responder: (institucion, conversacion, texto) =>
      rest(async () => {
        const cuerpo = { conversation_id: conversacion, content: texto, instagram_comment_id: null, facebook_comment_id: null };
        const t = await pedir(a, institucion, 'POST', '/agents/save-message/', cuerpo, () => 'Error sending message');
        let leido: unknown = null;
        try {
          leido = t === '' ? null : JSON.parse(t);
        } catch {
          leido = null;
        }
        const o = es_objeto(leido) && leido.response !== undefined ? leido.response : leido;
        const r = es_objeto(o) ? o : {};
        if (r.error !== undefined && r.error !== null) {
          const e = r.error;
          throw new FalloRest(
            typeof e === 'string' && e !== '' ? e : es_objeto(e) && typeof e.message === 'string' ? e.message : 'Error sending message',
          );
        }
        const id = r.id ?? r._id;
        return { id: typeof id === 'string' || typeof id === 'number' ? String(id) : '' };
      }),

    marcarVista: (institucion, conversacion, vista) =>
      rest(async () => {
        const t = await pedir(
          a,
          institucion,
          'PUT',
          '/agents/uptate-conversation-seen-status',
          { conversation_id: conversacion, seen: vista },
          () => 'Error changing seen status',
        );
        const o = contenido(JSON.parse(t));
        return { message: typeof o.message === 'string' ? o.message : '' };
      }),

    suscribir: (institucion, alEvento, alVivo) => suscribir(a, institucion, alEvento, alVivo),
  };
}

/** How long to wait before the reopening numbered `n` (0 the first since the last opening). */
export function espera_reapertura(n: number): number {
  return Math.min(ESPERA_INICIAL_MS * 2 ** n, ESPERA_MAXIMA_MS);
}

function suscribir(a: AjustesNube, institucion: string, alEvento: (e: EventoNube) => void, alVivo: (vivo: boolean) => void): () => void {
  const url = `${sin_barra_final(a.url)}/sse?institutionId=${encodeURIComponent(institucion)}`;
  // No chat-service host in this build: no stream is opened, nor tried again.
  if (!es_direccion_de_fuera(url)) return () => alVivo(false);
  let fuente: FuenteEventos | null = null;
  let reloj: ReturnType<typeof setTimeout> | null = null;
  let reaperturas = 0;
  let terminada = false;

  const programar = () => {
    if (terminada || reloj !== null) return;
    reloj = setTimeout(abrir, espera_reapertura(reaperturas));
    reaperturas += 1;
  };

  function abrir() {
    reloj = null;
    if (terminada) return;
    let f: FuenteEventos;
    try {
      f = a.fuente(url);
    } catch {
      programar();
      return;
    }
    fuente = f;
    f.addEventListener('open', () => {
      if (fuente !== f) return;
      reaperturas = 0;
      alVivo(true);
    });
    f.addEventListener('message', (e) => {
      if (fuente !== f) return;
      let o: unknown;
      try {
        o = JSON.parse(String((e as MessageEvent).data));
      } catch {
        return;
      }
      if (!es_objeto(o) || typeof o.type !== 'string' || o.type === '') return;
      alEvento({ type: o.type, data: o.data });
    });
    f.addEventListener('error', () => {
      if (fuente !== f) return;
      fuente = null;
      f.close();
      alVivo(false);
      programar();
    });
  }

  abrir();
  return () => {
    terminada = true;
    if (reloj !== null) clearTimeout(reloj);
    reloj = null;
    fuente?.close();
    fuente = null;
    alVivo(false);
  };
}
