// The document routines shared by the agent's documents section and the documents
// step of the activation: the acceptance check, the upload, the list, retry and
// deletion, and the size label.
//
// A document is a row of `lunvare_documentos` plus its stored copy in the sealed
// "documentos" container, named after the row's id and the file's extension. Content
// is unique per agent (by SHA-256): the same bytes uploaded again give "duplicado"
// and leave no second copy behind, also when two uploads race (the unique index
// decides and the loser deletes its copy). Deletion is two-phase: the row is marked
// (and stops listing), then its chunks and row go in one transaction, then the copy;
// an interruption is finished by the start's sweep (`reconciliar_documentos`).
//
// Failures are Spanish sentences: `RechazoCarga` for a refused file, the texts below
// for the guarded writes, and the back end's texts unchanged.
import type { ClienteDb } from '../datos/cliente_db';
import type { Avance, ClienteContenedor } from '../datos/contenedores';
import { quitar_filas_documento } from '../datos/reconciliar';
import { sha256_hex } from './huella';

export const EXTENSIONES_ACEPTADAS = ['.pdf', '.doc', '.docx', '.txt', '.csv', '.xlsx'] as const;
/** 25 × 1024 × 1024: a file of exactly this size is accepted. */
export const LIMITE_BYTES = 26_214_400;
export const TIPO_DESCONOCIDO = 'application/octet-stream';

export type EstadoIndexado = 'pending' | 'indexed' | 'failed';

export interface Documento {
  id: string;
  agente_id: string;
  name: string;
  local_path: string;
  mime_type: string;
  size: number;
  embedding_status: EstadoIndexado;
  embedding_error: string | null;
  embedding_chunks: number | null;
  embedding_attempt_count: number;
  embedding_attempted_at: string | null;
  embedding_completed_at: string | null;
  content_sha256: string;
  pending_delete: number;
  created_at: string;
  updated_at: string;
}

export interface ArchivoSubido {
  name: string;
  mimeType: string;
  bytes: Uint8Array;
}

export interface ArchivoNuevo extends ArchivoSubido {
  id: string;
  agenteId: string;
}

export type ResultadoSubida = 'creado' | 'duplicado';

export type Rechazo = 'tipo' | 'tamano';

/** The failure of an upload whose file is refused by the check. */
export class RechazoCarga extends Error {
  constructor(
    readonly motivo: Rechazo,
    readonly nombre: string,
  ) {
    super(motivo === 'tipo' ? `Tipo de archivo no permitido: ${nombre}` : `El archivo supera los 25 MB: ${nombre}`);
    this.name = 'RechazoCarga';
  }
}

const COLUMNAS =
  'id, agente_id, name, local_path, mime_type, size, embedding_status, embedding_error, embedding_chunks, ' +
  'embedding_attempt_count, embedding_attempted_at, embedding_completed_at, content_sha256, pending_delete, created_at, updated_at';

/** From the last "." to the end, lower-cased, dot included; "" without a dot. */
export function extension_de(nombre: string): string {
  const punto = nombre.lastIndexOf('.');
  return punto < 0 ? '' : nombre.slice(punto).toLowerCase();
}

/** Extension first, then size; null when the file is accepted. */
export function comprobar_archivo(nombre: string, tamano: number): Rechazo | null {
  if (!(EXTENSIONES_ACEPTADAS as readonly string[]).includes(extension_de(nombre))) return 'tipo';
  if (tamano > LIMITE_BYTES) return 'tamano';
  return null;
}

export { sha256_hex };

async function por_contenido(db: ClienteDb, agenteId: string, huella: string): Promise<Documento | undefined> {
  const filas = await db.select<Documento & Record<string, unknown>>(
    `SELECT ${COLUMNAS} FROM lunvare_documentos WHERE agente_id = ? AND content_sha256 = ?`,
    [agenteId, huella],
  );
  return filas[0];
}

/**
 * Stores the file and records it as pending; "duplicado" when the agent already has its
 * bytes. `avance` follows the file's bytes to the back end (`ClienteContenedor.guardar`).
 */
export async function subir_documento(
  db: ClienteDb,
  contenedor: ClienteContenedor,
  archivo: ArchivoNuevo,
  ahora: string,
  avance?: Avance,
): Promise<ResultadoSubida> {
  const rechazo = comprobar_archivo(archivo.name, archivo.bytes.length);
  if (rechazo) throw new RechazoCarga(rechazo, archivo.name);
  const huella = await sha256_hex(archivo.bytes);
  // Any row of the agent counts, also one whose deletion is under way.
  if (await por_contenido(db, archivo.agenteId, huella)) return 'duplicado';

  const ruta = await contenedor.guardar(`${archivo.id}${extension_de(archivo.name)}`, archivo.bytes, avance);
  try {
    await db.execute(
      'INSERT INTO lunvare_documentos (id, agente_id, name, local_path, mime_type, size, embedding_status, embedding_attempt_count, ' +
        "content_sha256, pending_delete, created_at, updated_at) VALUES (?, ?, ?, ?, ?, ?, 'pending', 0, ?, 0, ?, ?)",
      [archivo.id, archivo.agenteId, archivo.name, ruta, archivo.mimeType || TIPO_DESCONOCIDO, archivo.bytes.length, huella, ahora, ahora],
    );
  } catch (e) {
    await contenedor.borrar(ruta);
    const texto = e instanceof Error ? e.message : String(e);
    // A concurrent upload of the same content won the unique index.
    if (/UNIQUE constraint failed/i.test(texto) && (await por_contenido(db, archivo.agenteId, huella))) return 'duplicado';
    throw e;
  }
  if (!(await por_contenido(db, archivo.agenteId, huella))) throw new Error(`el documento ${archivo.id} no quedó escrito`);
  return 'creado';
}

/** The agent's documents that are not being deleted, oldest first. */
export function listar_documentos(db: ClienteDb, agenteId: string): Promise<Documento[]> {
  return db.select<Documento & Record<string, unknown>>(
    `SELECT ${COLUMNAS} FROM lunvare_documentos WHERE agente_id = ? AND pending_delete = 0 ORDER BY created_at, id`,
    [agenteId],
  );
}

/**
 * Puts a failed document back in the indexer's queue. The attempt count starts again
 * from 0: the indexer claims only documents below its attempt limit, and a retried
 * document must get its attempts afresh.
 */
export async function reintentar_documento(db: ClienteDb, id: string, ahora: string): Promise<void> {
  const r = await db.execute(
    "UPDATE lunvare_documentos SET embedding_status = 'pending', embedding_error = NULL, embedding_attempt_count = 0, updated_at = ? " +
      "WHERE id = ? AND embedding_status = 'failed' AND pending_delete = 0",
    [ahora, id],
  );
  if (r.rowsAffected !== 1) throw new Error(`reintentar ${id}: la operación tocó ${r.rowsAffected} filas, esperaba 1`);
}

export async function eliminar_documento(db: ClienteDb, contenedor: ClienteContenedor, id: string, ahora: string): Promise<void> {
  const filas = await db.select<{ id: string; local_path: string }>('SELECT id, local_path FROM lunvare_documentos WHERE id = ?', [id]);
  const fila = filas[0];
  if (!fila) throw new Error(`el documento ${id} ya no existe`);
  const marca = await db.execute('UPDATE lunvare_documentos SET pending_delete = 1, updated_at = ? WHERE id = ? AND pending_delete = 0', [
    ahora,
    id,
  ]);
  if (marca.rowsAffected !== 1) throw new Error(`el documento ${id} ya estaba en borrado`);
  // From here the row no longer lists; a failure below is finished by the next start.
  await db.transaction((tx) => quitar_filas_documento(tx, id));
  await contenedor.borrar(fila.local_path);
}

/** "512 B", "1.5 KB", "25.0 MB". */
export function tamano_legible(bytes: number): string {
  if (bytes < 1024) return `${bytes} B`;
  if (bytes < 1_048_576) return `${(bytes / 1024).toFixed(1)} KB`;
  return `${(bytes / 1_048_576).toFixed(1)} MB`;
}
