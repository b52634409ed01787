// The tags of a conversation's agent and the ones applied to the conversation.
//
// A tag belongs to one agent; its name is stored trimmed, has 1 to 40 characters and
// is unique within the agent without regard to case; its colour is null or one of
// the palette's names (a stored colour outside the palette reads as null).
//
//  * `catalogo_etiquetas`(agent or none): every tag (of that agent when given) with
//    its agent's name and how many conversations carry it.
//  * `leer_etiquetas`: the conversation's agent, its applied tags and the agent's
//    catalogue; null when the conversation is gone.
//  * `cambiar_etiquetas`: one operation in one transaction: read, check (a failed
//    check writes nothing and answers "rechazado" with the tags read), write with a
//    guard on the agent requiring exactly one changed row, read again.
// Both lists are ordered by name without regard to case, then id.
import type { ClienteDb, Fila, ManejadorSentencias } from '../datos';

export const PALETA = ['menta', 'ambar', 'coral', 'lila', 'cielo', 'pizarra'] as const;
export type ColorEtiqueta = (typeof PALETA)[number];
export const LARGO_MAXIMO_ETIQUETA = 40;

export function color_de(v: unknown): ColorEtiqueta | null {
  return typeof v === 'string' && (PALETA as readonly string[]).includes(v) ? (v as ColorEtiqueta) : null;
}

export interface EtiquetaAplicada {
  id: string;
  nombre: string;
  color: ColorEtiqueta | null;
  aplicadoEl: string;
}

export interface EtiquetaCatalogo {
  id: string;
  nombre: string;
  color: ColorEtiqueta | null;
  agenteId: string;
  agente: string | null;
  usos: number;
}

export interface EtiquetasConversacion {
  conversacionId: string;
  agenteId: string;
  aplicados: EtiquetaAplicada[];
  catalogo: EtiquetaCatalogo[];
}

export type ResultadoEtiquetas =
  | { estado: 'ok'; tags: EtiquetasConversacion }
  | { estado: 'rechazado'; motivo: string; tags: EtiquetasConversacion }
  | { estado: 'ausente' };

export type OperacionEtiqueta =
  | { tipo: 'crear'; id: string; nombre: string; color: string | null }
  | { tipo: 'editar'; tagId: string; nombre: string; color: string | null }
  | { tipo: 'borrar'; tagId: string }
  | { tipo: 'aplicar'; tagId: string }
  | { tipo: 'quitar'; tagId: string };

const ORDEN = ' ORDER BY t.nombre COLLATE NOCASE, t.id';

function a_catalogo(f: Fila): EtiquetaCatalogo {
  return {
    id: String(f.id),
    nombre: String(f.nombre),
    color: color_de(f.color),
    agenteId: String(f.agenteId),
    agente: typeof f.agente === 'string' ? f.agente : null,
    usos: Number(f.usos),
  };
}

export async function catalogo_etiquetas(
  tx: ManejadorSentencias,
  agente_id: string | null = null,
): Promise<EtiquetaCatalogo[]> {
  const filas = await tx.select(
    'SELECT t.id AS id, t.nombre AS nombre, t.color AS color, t.agente_id AS agenteId, a.name AS agente, ' +
      '(SELECT COUNT(*) FROM lunvare_conversacion_tags ct WHERE ct.tag_id = t.id) AS usos ' +
      'FROM lunvare_tags t LEFT JOIN lunvare_agentes a ON a.id = t.agente_id' +
      (agente_id === null ? '' : ' WHERE t.agente_id = ?') +
      ORDEN,
    agente_id === null ? [] : [agente_id],
  );
  return filas.map(a_catalogo);
}

export async function leer_etiquetas(
  tx: ManejadorSentencias,
  conversacion_id: string,
): Promise<EtiquetasConversacion | null> {
  const [conversacion] = await tx.select<{ agenteId: string }>(
    'SELECT agente_id AS agenteId FROM lunvare_conversaciones WHERE id = ?',
    [conversacion_id],
  );
  if (!conversacion) return null;
  const aplicados = await tx.select(
    'SELECT t.id AS id, t.nombre AS nombre, t.color AS color, ct.created_at AS aplicadoEl ' +
      'FROM lunvare_conversacion_tags ct JOIN lunvare_tags t ON t.id = ct.tag_id WHERE ct.conversacion_id = ?' +
      ORDEN,
    [conversacion_id],
  );
  return {
    conversacionId: conversacion_id,
    agenteId: conversacion.agenteId,
    aplicados: aplicados.map((f) => ({
      id: String(f.id),
      nombre: String(f.nombre),
      color: color_de(f.color),
      aplicadoEl: String(f.aplicadoEl),
    })),
    catalogo: await catalogo_etiquetas(tx, conversacion.agenteId),
  };
}

/** The name and colour check; null when they may be stored. */
export function revisar_etiqueta(nombre: string, color: string | null): string | null {
  if (nombre === '') return 'la etiqueta necesita un nombre';
  if (nombre.length > LARGO_MAXIMO_ETIQUETA) return `el nombre no puede pasar de ${LARGO_MAXIMO_ETIQUETA} caracteres`;
  if (color !== null && color_de(color) === null) return 'ese color no está en la paleta';
  return null;
}

async function duplicada(tx: ManejadorSentencias, agente_id: string, nombre: string, id: string): Promise<string | null> {
  const filas = await tx.select('SELECT id FROM lunvare_tags WHERE agente_id = ? AND nombre = ? AND id <> ?', [
    agente_id,
    nombre,
    id,
  ]);
  return filas.length > 0 ? `este agente ya tiene una etiqueta «${nombre}»` : null;
}

const DEL_CATALOGO = 'esa etiqueta no es de este agente';

type Paso = { rechazo: string } | { escritura: [accion: string, sql: string, params: unknown[]] } | 'nada';

async function preparar(
  tx: ManejadorSentencias,
  tags: EtiquetasConversacion,
  op: OperacionEtiqueta,
  ahora: string,
): Promise<Paso> {
  const agente = tags.agenteId;
  const en_catalogo = (id: string) => tags.catalogo.some((t) => t.id === id);
  const aplicada = (id: string) => tags.aplicados.some((t) => t.id === id);
  switch (op.tipo) {
    case 'crear': {
      const nombre = op.nombre.trim();
      const rechazo = revisar_etiqueta(nombre, op.color) ?? (await duplicada(tx, agente, nombre, op.id));
      if (rechazo) return { rechazo };
      return {
        escritura: [
          `crear la etiqueta ${op.id}`,
          'INSERT INTO lunvare_tags (id, agente_id, nombre, color, created_at, updated_at) VALUES (?, ?, ?, ?, ?, ?)',
          [op.id, agente, nombre, op.color, ahora, ahora],
        ],
      };
    }
    case 'editar': {
      if (!en_catalogo(op.tagId)) return { rechazo: DEL_CATALOGO };
      const nombre = op.nombre.trim();
      const rechazo = revisar_etiqueta(nombre, op.color) ?? (await duplicada(tx, agente, nombre, op.tagId));
      if (rechazo) return { rechazo };
      return {
        escritura: [
          `editar la etiqueta ${op.tagId}`,
          'UPDATE lunvare_tags SET nombre = ?, color = ?, updated_at = ? WHERE id = ? AND agente_id = ?',
          [nombre, op.color, ahora, op.tagId, agente],
        ],
      };
    }
    case 'borrar':
      if (!en_catalogo(op.tagId)) return { rechazo: DEL_CATALOGO };
      return {
        escritura: [
          `borrar la etiqueta ${op.tagId}`,
          'DELETE FROM lunvare_tags WHERE id = ? AND agente_id = ?',
          [op.tagId, agente],
        ],
      };
    case 'aplicar':
      if (aplicada(op.tagId)) return 'nada';
      if (!en_catalogo(op.tagId)) return { rechazo: DEL_CATALOGO };
      return {
        escritura: [
          `pegar la etiqueta ${op.tagId}`,
          'INSERT INTO lunvare_conversacion_tags (conversacion_id, tag_id, agente_id, created_at) VALUES (?, ?, ?, ?)',
          [tags.conversacionId, op.tagId, agente, ahora],
        ],
      };
    case 'quitar':
      if (!aplicada(op.tagId)) return 'nada';
      return {
        escritura: [
          `despegar la etiqueta ${op.tagId}`,
          'DELETE FROM lunvare_conversacion_tags WHERE conversacion_id = ? AND tag_id = ?',
          [tags.conversacionId, op.tagId],
        ],
      };
  }
}

export function cambiar_etiquetas(
  db: ClienteDb,
  conversacion_id: string,
  op: OperacionEtiqueta,
  ahora: string,
): Promise<ResultadoEtiquetas> {
  return db.transaction(async (tx) => {
    const tags = await leer_etiquetas(tx, conversacion_id);
    if (tags === null) return { estado: 'ausente' };
    const paso = await preparar(tx, tags, op, ahora);
    if (paso === 'nada') return { estado: 'ok', tags };
    if ('rechazo' in paso) return { estado: 'rechazado', motivo: paso.rechazo, tags };
    const [accion, sql, params] = paso.escritura;
    const r = await tx.execute(sql, params);
    if (r.rowsAffected !== 1) throw new Error(`${accion} afectó ${r.rowsAffected} filas dentro de la transacción que la leyó`);
    const nuevas = await leer_etiquetas(tx, conversacion_id);
    return nuevas === null ? { estado: 'ausente' } : { estado: 'ok', tags: nuevas };
  });
}
