// The start's sweeps of the two file containers.
//
// `reconciliar_documentos` finishes the document deletions that an interruption left
// half done (rows marked `pending_delete`), then deletes the stored copies that no
// document row names. `reconciliar_medios` deletes the media files that neither a
// message row nor an inbox row names.
//
// A file and a stored reference are matched by the file's name inside its container,
// not by the whole path: after the data folder moves (a new login name, a restored
// backup) the stored paths still carry the old folder, and comparing whole paths
// would delete every file. A media file is deleted only once it has stayed unnamed
// for ten minutes: the pump stores an incoming medium first and names it on its inbox
// row right after, so a young unnamed file may be about to be claimed. The listing
// gives no ages, so the sweep remembers, for the life of the page, when it first saw
// each unnamed file; a later sweep deletes it once that was ten minutes ago.
//
// Failures are the back end's texts and stop the sweep; what was already done stays.
import type { ClienteDb, ManejadorSentencias } from './cliente_db';
import { nombre_en_contenedor, type ClienteContenedor } from './contenedores';

export interface ResultadoDocumentos {
  tombstones: number;
  huerfanos: number;
}

/** The second phase of a document's deletion: its chunks, then its row, inside one transaction. */
export async function quitar_filas_documento(tx: ManejadorSentencias, id: string): Promise<void> {
  await tx.execute('DELETE FROM lunvare_documento_chunks WHERE documento_id = ?', [id]);
  await tx.execute('DELETE FROM lunvare_documentos WHERE id = ?', [id]);
}

export async function reconciliar_documentos(
  cliente: ClienteDb,
  documentos: ClienteContenedor,
): Promise<ResultadoDocumentos> {
  const listados = new Map<string, string>();
  for (const ruta of await documentos.listar()) listados.set(nombre_en_contenedor(ruta), ruta);

  const lapidas = await cliente.select<{ id: string; local_path: string }>(
    'SELECT id, local_path FROM lunvare_documentos WHERE pending_delete = 1',
  );
  let tombstones = 0;
  for (const { id, local_path } of lapidas) {
    await cliente.transaction((tx) => quitar_filas_documento(tx, id));
    // The file goes after the commit: a failure here leaves a file that no row names,
    // which the next sweep removes.
    const nombre = nombre_en_contenedor(local_path);
    const ruta = listados.get(nombre);
    if (ruta !== undefined) {
      await documentos.borrar(ruta);
      listados.delete(nombre);
    }
    tombstones += 1;
  }

  const filas = await cliente.select<{ local_path: string }>('SELECT local_path FROM lunvare_documentos');
  const nombrados = new Set(filas.map((f) => nombre_en_contenedor(f.local_path)));
  let huerfanos = 0;
  for (const [nombre, ruta] of listados) {
    if (nombrados.has(nombre)) continue;
    await documentos.borrar(ruta);
    huerfanos += 1;
  }
  return { tombstones, huerfanos };
}

/** How long a media file must stay unnamed before the sweep deletes it. */
export const ESPERA_MEDIOS_MS = 10 * 60 * 1000;

/** When the sweep first saw each unnamed media file. */
export class VigiaMedios {
  private readonly vistos = new Map<string, number>();

  constructor(readonly reloj: () => number = Date.now) {}

  /**
   * Whether the unnamed file `nombre` may be deleted at `ahora_ms`; the first sighting
   * starts its wait (so does a sighting "before" an earlier one: the clock went back).
   */
  maduro(nombre: string, ahora_ms: number): boolean {
    const visto = this.vistos.get(nombre);
    if (visto === undefined || visto > ahora_ms) {
      this.vistos.set(nombre, ahora_ms);
      return false;
    }
    return ahora_ms - visto >= ESPERA_MEDIOS_MS;
  }

  /** Forgets every file except those still unnamed. */
  conservar(sin_nombrar: ReadonlySet<string>): void {
    for (const nombre of [...this.vistos.keys()]) if (!sin_nombrar.has(nombre)) this.vistos.delete(nombre);
  }

  olvidar(nombre: string): void {
    this.vistos.delete(nombre);
  }

  /** Milliseconds until the first waiting file may go, or null when none waits. */
  proxima(ahora_ms: number): number | null {
    if (this.vistos.size === 0) return null;
    const primero = Math.min(...this.vistos.values());
    return Math.max(0, primero + ESPERA_MEDIOS_MS - ahora_ms);
  }
}

/** The page's record of unnamed media files. */
export const vigia_de_la_pagina = new VigiaMedios();

export async function reconciliar_medios(
  cliente: ClienteDb,
  medios: ClienteContenedor,
  vigia: VigiaMedios = vigia_de_la_pagina,
): Promise<number> {
  // Listed before the rows are read: a file stored and named in between is then
  // seen together with its row.
  const listados = await medios.listar();
  const de_mensajes = await cliente.select<{ media_path: string }>(
    'SELECT media_path FROM lunvare_mensajes WHERE media_path IS NOT NULL',
  );
  const de_entrada = await cliente.select<{ media_path: string }>(
    'SELECT media_path FROM lunvare_inbox WHERE media_path IS NOT NULL',
  );
  const nombrados = new Set([...de_mensajes, ...de_entrada].map((f) => nombre_en_contenedor(f.media_path)));

  const ahora_ms = vigia.reloj();
  const sin_nombrar = new Set<string>();
  let borrados = 0;
  for (const ruta of listados) {
    const nombre = nombre_en_contenedor(ruta);
    if (nombrados.has(nombre)) continue;
    if (!vigia.maduro(nombre, ahora_ms)) {
      sin_nombrar.add(nombre);
      continue;
    }
    await medios.borrar(ruta);
    vigia.olvidar(nombre);
    borrados += 1;
  }
  vigia.conservar(sin_nombrar);
  return borrados;
}
