// The conversation list's data: the rows of the local inbox, newest activity first,
// read in keyset pages; their counters, counted in stretches; one row with its waiting
// transition for the live updates; the unread mark; opening a conversation; and the
// catalogues of agents and tags behind the list's filters.
//
// A conversation is "en espera" (waiting) when its latest inbound message is newer
// than its latest outbound one, comparing the stored ISO 8601 texts, each taken as ''
// when there is none. The list's order is COALESCE(last_interaction_at, '') DESC, id,
// the order of the index lunvare_conversaciones_bandeja; a page asks for one row more
// than it keeps to tell whether another page follows.
//
// The texts are written for what the schema's indexes can do at a busy shop's size
// (100,000 conversations of ten messages each):
//  * the waiting rule reads, per conversation, the time of its latest message from the
//    index on (conversacion_id, created_at) and then only the messages at that time:
//    the latest inbound is newer than the latest outbound exactly when every message
//    at the latest time is inbound (the greatest direction there is 'inbound', which
//    sorts before 'outbound'), and that time is above '';
//  * the cursor is a range of the list's index (activity at most the cursor's), with
//    the rows of the cursor's own activity up to its id left out;
//  * a search first tries the next rows of the list in its order (those up to the
//    activity of the 500th); only when too few of them match does it go through the
//    contacts, whose matches are few then, reading whole only the rows of the page;
//  * the counters are counted in stretches of conversations by id, one statement
//    each, so the page's other statements take their turn in the database client's
//    queue between two stretches. The caller keeps them current between counts
//    (estadoLista.ts).
//
// Reads that must agree with each other (a read and the write that depends on it) run
// in one transaction of the database client. Failures are the back end's texts or the
// Spanish sentences below.
import type { ClienteDb, Fila } from '../datos/cliente_db';
import { validar_limite } from './mensajes';

// The tag catalogue of the list's filter is the tag editor's.
export { catalogo_etiquetas, type EtiquetaCatalogo } from '../contacto/etiquetas';

export type Pestana = 'todas' | 'en_espera';

export interface FiltroBandeja {
  pestana: Pestana;
  texto: string;
  /** null: every agent; an empty list matches nothing. */
  agenteIds: readonly string[] | null;
  /** null: no tag filter; an empty list matches nothing. */
  tagIds: readonly string[] | null;
}

export interface CursorBandeja {
  actividad: string;
  id: string;
}

export interface PaginaBandeja {
  cursor: CursorBandeja | null;
  limite: number;
}

export interface FilaBandeja {
  id: string;
  nombre: string | null;
  jid: string;
  agenteId: string;
  automatic: boolean;
  seen: boolean;
  ultimaInteraccion: string | null;
  enEspera: boolean;
}

export interface ContadoresBandeja {
  todas: number;
  enEspera: number;
}

export interface ResultadoBandeja {
  filas: FilaBandeja[];
  hayMas: boolean;
  cursor: CursorBandeja | null;
}

/** One stretch of the count: what it counted, and the id to go on after (null: done). */
export interface TramoCuenta {
  contadores: ContadoresBandeja;
  siguiente: string | null;
}

export interface ConversacionAbierta {
  id: string;
  contactoId: string;
  agenteId: string;
  nombre: string | null;
  jid: string;
  automatic: boolean;
  ultimaInteraccion: string | null;
}

export interface AgenteBandeja {
  id: string;
  name: string;
}

/**
 * The waiting rule for c, counting only the messages `extra` lets through (a condition
 * on the message alias it is given, applied to both reads of the messages).
 */
function regla_espera(extra: (alias: string) => string = () => ''): string {
  const ultima =
    `SELECT MAX(m2.created_at) FROM lunvare_mensajes m2 WHERE m2.conversacion_id = c.id AND m2.created_at > ''${extra('m2')}`;
  return (
    `((SELECT MAX(m.direction) FROM lunvare_mensajes m WHERE m.conversacion_id = c.id${extra('m')} ` +
    `AND m.created_at = (${ultima})) IS 'inbound')`
  );
}

const actividad = (alias: string) => `COALESCE(${alias}.last_interaction_at, '')`;
const ACTIVIDAD = actividad('c');
const COLUMNAS_FILA =
  'c.id AS id, k.name AS nombre, k.jid AS jid, c.agente_id AS agenteId, c.automatic AS automatic, ' +
  `c.seen AS seen, c.last_interaction_at AS ultimaInteraccion, ${ACTIVIDAD} AS actividad, ${regla_espera()} AS enEspera`;
const CONTACTO = 'JOIN lunvare_contactos k ON k.id = c.contacto_id';
const DESDE = `FROM lunvare_conversaciones c ${CONTACTO}`;
const CONSULTA_FILA = `SELECT ${COLUMNAS_FILA}`;
const ORDEN_LISTA = `ORDER BY ${ACTIVIDAD} DESC, c.id ASC`;

/** How many rows of the list a search looks at in order before it goes through the contacts. */
export const VENTANA_BUSQUEDA = 500;
/** How many conversations one stretch of the count goes through. */
export const TRAMO_CUENTA = 1000;

/** Search text as a LIKE pattern that matches it literally, anywhere. */
export function patron_literal(texto: string): string {
  return '%' + texto.replace(/[\\%_]/g, (c) => '\\' + c) + '%';
}

const marcas = (n: number) => Array.from({ length: n }, () => '?').join(', ');

interface Condiciones {
  sql: string[];
  params: unknown[];
}

/** Search, agents and tags: the conditions shared by the page and its counters. */
function condiciones_filtro(filtro: FiltroBandeja): Condiciones {
  const sql: string[] = [];
  const params: unknown[] = [];
  const texto = filtro.texto.trim();
  if (texto !== '') {
    sql.push("(COALESCE(k.name, '') LIKE ? ESCAPE '\\' OR k.jid LIKE ? ESCAPE '\\')");
    const patron = patron_literal(texto);
    params.push(patron, patron);
  }
  if (filtro.agenteIds !== null) {
    if (filtro.agenteIds.length === 0) sql.push('1 = 0');
    else {
      sql.push(`c.agente_id IN (${marcas(filtro.agenteIds.length)})`);
      params.push(...filtro.agenteIds);
    }
  }
  if (filtro.tagIds !== null) {
    if (filtro.tagIds.length === 0) sql.push('1 = 0');
    else {
      sql.push(
        `EXISTS (SELECT 1 FROM lunvare_conversacion_tags ct WHERE ct.conversacion_id = c.id AND ct.tag_id IN (${marcas(filtro.tagIds.length)}))`,
      );
      params.push(...filtro.tagIds);
    }
  }
  return { sql, params };
}

const donde = (sql: string[]) => (sql.length === 0 ? '' : ' WHERE ' + sql.join(' AND '));

function a_fila(f: Fila): FilaBandeja {
  return {
    id: String(f.id),
    nombre: typeof f.nombre === 'string' ? f.nombre : null,
    jid: String(f.jid),
    agenteId: String(f.agenteId),
    automatic: f.automatic === 1,
    seen: f.seen === 1,
    ultimaInteraccion: typeof f.ultimaInteraccion === 'string' ? f.ultimaInteraccion : null,
    enEspera: f.enEspera === 1,
  };
}

const numero = (v: unknown) => (typeof v === 'number' ? v : 0);

/** Rows after the cursor in the list's order, as a range of its index. */
function condicion_cursor(cursor: CursorBandeja | null, alias = 'c'): Condiciones {
  if (cursor === null) return { sql: [], params: [] };
  const a = actividad(alias);
  return {
    sql: [`${a} <= ? AND (${a} < ? OR ${alias}.id > ?)`],
    params: [cursor.actividad, cursor.actividad, cursor.id],
  };
}

function resultado(filas: Fila[], limite: number): ResultadoBandeja {
  const hayMas = filas.length > limite;
  const guardadas = filas.slice(0, limite);
  const ultima = guardadas[guardadas.length - 1];
  return {
    filas: guardadas.map(a_fila),
    hayMas,
    cursor: hayMas ? { actividad: String(ultima.actividad), id: String(ultima.id) } : null,
  };
}

/**
 * One page of the list. `ventana` is how many rows of the list a search tries in order
 * before it reads through the contacts (a test may make it small).
 */
export async function leer_bandeja(
  cliente: ClienteDb,
  filtro: FiltroBandeja,
  pagina: PaginaBandeja,
  ventana = VENTANA_BUSQUEDA,
): Promise<ResultadoBandeja> {
  validar_limite(pagina.limite);
  const comun = condiciones_filtro(filtro);
  const pag: Condiciones = { sql: [...comun.sql], params: [...comun.params] };
  if (filtro.pestana === 'en_espera') pag.sql.push(regla_espera());
  const cursor = condicion_cursor(pagina.cursor);
  const limite = pagina.limite + 1;
  if (filtro.texto.trim() === '') {
    const filas = await cliente.select(
      `${CONSULTA_FILA} ${DESDE}${donde([...pag.sql, ...cursor.sql])} ${ORDEN_LISTA} LIMIT ?`,
      [...pag.params, ...cursor.params, limite],
    );
    return resultado(filas, pagina.limite);
  }
  // A search. First the list in its order, no further than the activity of its
  // `ventana`-th row after the cursor: when enough rows up to there match, they are the
  // page, since every row past there comes later in the order.
  const c2 = condicion_cursor(pagina.cursor, 'c2');
  const borde =
    `COALESCE((SELECT ${actividad('c2')} FROM lunvare_conversaciones c2${donde(c2.sql)} ` +
    `ORDER BY ${actividad('c2')} DESC, c2.id ASC LIMIT 1 OFFSET ?), '')`;
  const cercanas = await cliente.select(
    `${CONSULTA_FILA} ${DESDE}${donde([...pag.sql, ...cursor.sql, `${ACTIVIDAD} >= ${borde}`])} ${ORDEN_LISTA} LIMIT ?`,
    [...pag.params, ...cursor.params, ...c2.params, ventana - 1, limite],
  );
  if (cercanas.length >= limite) return resultado(cercanas, pagina.limite);
  // Too few: the whole list, reached from the contacts that match; the page's rows are
  // chosen by their order alone, and only they are read whole.
  const elegidas =
    `SELECT c.id AS id, ${ACTIVIDAD} AS actividad FROM lunvare_contactos k CROSS JOIN lunvare_conversaciones c ` +
    `ON k.id = c.contacto_id${donde([...pag.sql, ...cursor.sql])} ${ORDEN_LISTA} LIMIT ?`;
  const filas = await cliente.select(
    `${CONSULTA_FILA} FROM (${elegidas}) p CROSS JOIN lunvare_conversaciones c ON c.id = p.id ${CONTACTO} ` +
      'ORDER BY p.actividad DESC, p.id ASC',
    [...pag.params, ...cursor.params, limite],
  );
  return resultado(filas, pagina.limite);
}

/**
 * One stretch of the counters: the next `tramo` conversations by id after `desde`
 * (null: from the first), counted under the search, agent and tag filter (never the
 * tab or the cursor). The whole count is the sum of the stretches up to the one whose
 * `siguiente` is null.
 */
export async function contar_bandeja(
  cliente: ClienteDb,
  filtro: FiltroBandeja,
  desde: string | null,
  tramo = TRAMO_CUENTA,
): Promise<TramoCuenta> {
  validar_limite(tramo);
  const comun = condiciones_filtro(filtro);
  // A conversation without its contact is not in the list; the stretch still goes past it.
  const cuenta = ['k.id IS NOT NULL', ...comun.sql].join(' AND ');
  const filas = await cliente.select(
    `SELECT COUNT(*) AS vistas, MAX(c.id) AS hasta, ` +
      `SUM(CASE WHEN ${cuenta} THEN 1 ELSE 0 END) AS todas, ` +
      `SUM(CASE WHEN ${cuenta} AND ${regla_espera()} THEN 1 ELSE 0 END) AS enEspera ` +
      `FROM (SELECT * FROM lunvare_conversaciones c${desde === null ? '' : ' WHERE c.id > ?'} ORDER BY c.id LIMIT ?) c ` +
      `LEFT JOIN lunvare_contactos k ON k.id = c.contacto_id`,
    // The two sums' conditions come first in the text, then the stretch's bounds.
    [...comun.params, ...comun.params, ...(desde === null ? [] : [desde]), tramo],
  );
  const f = filas[0] ?? {};
  return {
    contadores: { todas: numero(f.todas), enEspera: numero(f.enEspera) },
    siguiente: numero(f.vistas) < tramo ? null : String(f.hasta),
  };
}

export interface FilaConTransicion {
  fila: FilaBandeja;
  transicion: -1 | 0 | 1;
}

/** The row of one conversation and how the message at `orden` moved it in or out of waiting. */
export async function leer_fila_bandeja(
  cliente: ClienteDb,
  conversacionId: string,
  orden: number,
): Promise<FilaConTransicion | null> {
  const filas = await cliente.select(
    `${CONSULTA_FILA}, ${regla_espera((m) => ` AND ${m}.orden < ?`)} AS esperaAntes, ` +
      `${regla_espera((m) => ` AND ${m}.orden <= ?`)} AS esperaHasta ${DESDE} WHERE c.id = ?`,
    // The bounded rules' placeholders come first in the text: before, then through,
    // each twice (the messages at the latest time, and that time).
    [orden, orden, orden, orden, conversacionId],
  );
  if (filas.length === 0) return null;
  const f = filas[0];
  const transicion = ((f.esperaHasta === 1 ? 1 : 0) - (f.esperaAntes === 1 ? 1 : 0)) as -1 | 0 | 1;
  return { fila: a_fila(f), transicion };
}

export function marcar_no_leida(cliente: ClienteDb, id: string, ahora: string): Promise<boolean> {
  return cliente.transaction(async (tx) => {
    const filas = await tx.select<{ seen: number }>('SELECT seen FROM lunvare_conversaciones WHERE id = ?', [id]);
    if (filas.length === 0) return false;
    if (filas[0].seen === 0) return true;
    const r = await tx.execute('UPDATE lunvare_conversaciones SET seen = 0, updated_at = ? WHERE id = ? AND seen = 1', [
      ahora,
      id,
    ]);
    if (r.rowsAffected !== 1) {
      throw new Error(`marcar no leída ${id} afectó ${r.rowsAffected} filas dentro de la transacción que la leyó`);
    }
    return true;
  });
}

const CONSULTA_ABIERTA =
  'SELECT c.id AS id, c.contacto_id AS contactoId, c.agente_id AS agenteId, k.name AS nombre, k.jid AS jid, ' +
  'c.automatic AS automatic, c.seen AS seen, c.last_interaction_at AS ultimaInteraccion ' +
  `${DESDE} WHERE c.id = ?`;

function a_abierta(f: Fila): ConversacionAbierta {
  return {
    id: String(f.id),
    contactoId: String(f.contactoId),
    agenteId: String(f.agenteId),
    nombre: typeof f.nombre === 'string' ? f.nombre : null,
    jid: String(f.jid),
    automatic: f.automatic === 1,
    ultimaInteraccion: typeof f.ultimaInteraccion === 'string' ? f.ultimaInteraccion : null,
  };
}

/** Opens a conversation and marks it seen; null when it is not in the database. */
export function abrir_conversacion(cliente: ClienteDb, id: string, ahora: string): Promise<ConversacionAbierta | null> {
  return cliente.transaction(async (tx) => {
    const filas = await tx.select(CONSULTA_ABIERTA, [id]);
    if (filas.length === 0) return null;
    if (filas[0].seen === 0) {
      const r = await tx.execute('UPDATE lunvare_conversaciones SET seen = 1, updated_at = ? WHERE id = ? AND seen = 0', [
        ahora,
        id,
      ]);
      if (r.rowsAffected !== 1) {
        throw new Error(`marcar visto ${id} afectó ${r.rowsAffected} filas dentro de la transacción que la leyó`);
      }
    }
    return a_abierta(filas[0]);
  });
}

/** The same read without the seen mark, outside a transaction. */
export async function releer_conversacion(cliente: ClienteDb, id: string): Promise<ConversacionAbierta | null> {
  const filas = await cliente.select(CONSULTA_ABIERTA, [id]);
  return filas.length === 0 ? null : a_abierta(filas[0]);
}

/** The agents not in the trash, active or not, oldest first. */
export function agentes_bandeja(cliente: ClienteDb): Promise<AgenteBandeja[]> {
  return cliente.select<AgenteBandeja & Fila>(
    'SELECT id, name FROM lunvare_agentes WHERE deleted_at IS NULL ORDER BY created_at, id',
  );
}
