// ClienteContenedor: the page's client of one sealed file container.
//
// The two containers are "documentos" (the agents' documents) and "medios" (images
// of messages). A file reference is the full path the back end answers when it
// stores a file; the page keeps it as it comes and hands it back unchanged. Container
// calls go to the back end as soon as they are made: the database queue does not
// order them (the back end takes file commands one at a time, in the order they came).
//
// Bytes cross the bridge as Base64 text, and a file larger than one piece
// (`BYTES_POR_TRAMO`) crosses in pieces, one command each: every crossing copies and
// converts its whole text on the window's threads, so a file of many megabytes in one
// command would hold the window that long, while a piece takes a few milliseconds and
// the window draws between two of them. `guardar` sends the pieces in order and the
// back end stores the file when the last one comes; `leer` takes them in order into
// one array. Both report their progress as they go.
//
// Failures are the back end's texts ("contenedor desconocido: …", "nombre de archivo
// inválido: …", "ruta fuera del contenedor …: …", the pieces' and the system's own
// texts), and the two below when the back end answers something else than a piece.
import { a_base64, escribir_desde_base64 } from './base64';
import { invocar } from './puente';

export type NombreContenedor = 'documentos' | 'medios';

/**
 * The largest piece of a file in one command: 256 KiB. Measured in the window, a
 * piece of 1 MiB held it about twice as long as one of 256 KiB, and pieces of 64 KiB
 * took three times as long in all for what each spares.
 */
export const BYTES_POR_TRAMO = 262_144;

/** Progress of a transfer: bytes handed over (a save) or received (a read), of `total`. */
export type Avance = (hechos: number, total: number) => void;

interface Pieza {
  total: number;
  bytes: string;
}

/**
 * Lets the page take what waits (a click, a frame) before the next piece: without it
 * the reply of one piece and the request of the next run as one task, and the window
 * answers a click only between two transfers' worth of work.
 */
const ceder = () => new Promise<void>((listo) => setTimeout(listo, 0));

export class ClienteContenedor {
  constructor(readonly nombre: string) {}

  /**
   * Stores `bytes` as the file `archivo`; yields its file reference. `avance` hears of
   * each piece as it is sent (the last one when the back end seals and writes the file).
   */
  async guardar(archivo: string, bytes: Uint8Array, avance?: Avance): Promise<string> {
    const total = bytes.length;
    if (total <= BYTES_POR_TRAMO) {
      avance?.(total, total);
      return invocar<string>('lunvare_fs_guardar', { contenedor: this.nombre, nombre: archivo, bytes: a_base64(bytes) });
    }
    let ruta: unknown = null;
    for (let desde = 0; desde < total; desde += BYTES_POR_TRAMO) {
      if (desde > 0) await ceder();
      const tramo = bytes.subarray(desde, desde + BYTES_POR_TRAMO);
      avance?.(desde + tramo.length, total);
      ruta = await invocar('lunvare_fs_guardar', {
        contenedor: this.nombre,
        nombre: archivo,
        bytes: a_base64(tramo),
        desde,
        total,
      });
    }
    if (typeof ruta !== 'string') throw new Error(`el programa no confirmó que guardó ${archivo}`);
    return ruta;
  }

  /** The file's bytes; `avance` hears of each piece as it comes. */
  async leer(ruta: string, avance?: Avance): Promise<Uint8Array> {
    let destino: Uint8Array | null = null;
    let desde = 0;
    do {
      if (desde > 0) await ceder();
      const p = await invocar<Pieza>('lunvare_fs_leer', { contenedor: this.nombre, ruta, desde, largo: BYTES_POR_TRAMO });
      destino ??= new Uint8Array(p.total);
      // A piece that adds nothing, or a size that changed, would never end the read.
      if (p.total !== destino.length || (p.bytes.length === 0 && desde < destino.length)) {
        throw new Error(`la lectura de ${ruta} se cortó en el byte ${desde} de ${destino.length}`);
      }
      desde += escribir_desde_base64(destino, desde, p.bytes);
      avance?.(desde, destino.length);
    } while (desde < destino.length);
    return destino;
  }

  /** A file that is already gone counts as deleted. */
  async borrar(ruta: string): Promise<void> {
    await invocar('lunvare_fs_borrar', { contenedor: this.nombre, ruta });
  }

  /** The file references of every file in the container, in byte order. */
  listar(): Promise<string[]> {
    return invocar<string[]>('lunvare_fs_listar', { contenedor: this.nombre });
  }
}

const clientes = new Map<string, ClienteContenedor>();

/** One client per container name, made on first use. */
export function contenedor(nombre: string): ClienteContenedor {
  let c = clientes.get(nombre);
  if (!c) {
    c = new ClienteContenedor(nombre);
    clientes.set(nombre, c);
  }
  return c;
}

export const contenedor_documentos = (): ClienteContenedor => contenedor('documentos');
export const contenedor_medios = (): ClienteContenedor => contenedor('medios');

/**
 * The file's name inside its container: what follows the last separator of the
 * reference. The sweeps compare these names, not whole paths, so references stored
 * before the data folder moved still name their files.
 */
export function nombre_en_contenedor(ruta: string): string {
  const corte = Math.max(ruta.lastIndexOf('/'), ruta.lastIndexOf('\\'));
  return ruta.slice(corte + 1);
}
