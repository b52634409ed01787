// The conversation list's data: the rows of the local inbox, newest activity first,
// read in keyset pages with their counters, one row with its waiting transition for
// the live updates, the unread mark, opening a conversation, and the catalogues of
// agents and tags behind the list's filters.
//
// A conversation is "en espera" (waiting) when its latest inbound message is newer
// than its latest outbound one, comparing the stored ISO 8601 texts, each taken as ''
// when there is none. The list's order is COALESCE(last_interaction_at, '') DESC, id,
// the order of the index lunvare_conversaciones_bandeja; a page asks for one row more
// than it keeps to tell whether another page follows.
//
// Reads that must agree with each other (a page and its counters; a read and the
// write that depends on it) run in one transaction of the database client. Failures
// are the back end's texts or the Spanish sentences below.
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
  contadores: ContadoresBandeja;
  hayMas: boolean;
  cursor: CursorBandeja | null;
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

/** The waiting rule for c, counting only the messages `extra` lets through. */
function regla_espera(extra = ''): string {
  const ultimo = (direccion: string) =>
    `COALESCE((SELECT MAX(m.created_at) FROM lunvare_mensajes m WHERE m.conversacion_id = c.id AND m.direction = '${direccion}'${extra}), '')`;
  return `(${ultimo('inbound')} > ${ultimo('outbound')})`;
}

const ACTIVIDAD = "COALESCE(c.last_interaction_at, '')";
const DESDE = 'FROM lunvare_conversaciones c JOIN lunvare_contactos k ON k.id = c.contacto_id';
const CONSULTA_FILA =
  'SELECT c.id AS id, k.name AS nombre, k.jid AS jid, c.agente_id AS agenteId, c.automatic AS automatic, ' +
  `c.seen AS seen, c.last_interaction_at AS ultimaInteraccion, ${ACTIVIDAD} AS actividad, ${regla_espera()} AS enEspera`;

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

export async function leer_bandeja(cliente: ClienteDb, filtro: FiltroBandeja, pagina: PaginaBandeja): Promise<ResultadoBandeja> {
  validar_limite(pagina.limite);
  const comun = condiciones_filtro(filtro);
  const pag: Condiciones = { sql: [...comun.sql], params: [...comun.params] };
  if (filtro.pestana === 'en_espera') pag.sql.push(regla_espera());
  if (pagina.cursor) {
    pag.sql.push(`(${ACTIVIDAD} < ? OR (${ACTIVIDAD} = ? AND c.id > ?))`);
    pag.params.push(pagina.cursor.actividad, pagina.cursor.actividad, pagina.cursor.id);
  }
  const { filas, cuenta } = await cliente.transaction(async (tx) => {
    const filas = await tx.select(
      `${CONSULTA_FILA} ${DESDE}${donde(pag.sql)} ORDER BY ${ACTIVIDAD} DESC, c.id ASC LIMIT ?`,
      [...pag.params, pagina.limite + 1],
    );
    const cuenta = await tx.select(
      `SELECT COUNT(*) AS todas, SUM(CASE WHEN ${regla_espera()} THEN 1 ELSE 0 END) AS enEspera ${DESDE}${donde(comun.sql)}`,
      comun.params,
    );
    return { filas, cuenta };
  });
  const hayMas = filas.length > pagina.limite;
  const guardadas = filas.slice(0, pagina.limite);
  const ultima = guardadas[guardadas.length - 1];
  return {
    filas: guardadas.map(a_fila),
    contadores: { todas: numero(cuenta[0]?.todas), enEspera: numero(cuenta[0]?.enEspera) },
    hayMas,
    cursor: hayMas ? { actividad: String(ultima.actividad), id: String(ultima.id) } : null,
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
    `${CONSULTA_FILA}, ${regla_espera(' AND m.orden < ?')} AS esperaAntes, ${regla_espera(' AND m.orden <= ?')} AS esperaHasta ` +
      `${DESDE} WHERE c.id = ?`,
    // The bounded rules' placeholders come first in the text: before, then through,
    // each twice (inbound and outbound).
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
