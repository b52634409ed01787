// ClienteContenedor: the page's client of one sealed file container.
//
// The two containers are "documentos" (the agents' documents) and "medios" (images
// of messages). A file reference is the full path the back end answers when it
// stores a file; the page keeps it as it comes and hands it back unchanged. Bytes
// travel as arrays of integers 0 to 255. Container calls go to the back end as soon
// as they are made: the database queue does not order them.
//
// Failures are the back end's texts ("contenedor desconocido: …", "nombre de archivo
// inválido: …", "ruta fuera del contenedor …: …", the system's own texts).
import { invocar } from './puente';

export type NombreContenedor = 'documentos' | 'medios';

export class ClienteContenedor {
  constructor(readonly nombre: string) {}

  /** Stores `bytes` as the file `archivo`; yields its file reference. */
  guardar(archivo: string, bytes: Uint8Array): Promise<string> {
    return invocar<string>('lunvare_fs_guardar', {
      contenedor: this.nombre,
      nombre: archivo,
      bytes: Array.from(bytes),
    });
  }

  async leer(ruta: string): Promise<Uint8Array> {
    const numeros = await invocar<number[]>('lunvare_fs_leer', { contenedor: this.nombre, ruta });
    return Uint8Array.from(numeros);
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
