// leer_archivo: the bytes of a file the person picked or dropped, read a slice at a
// time. Read whole, a file of 25 MB held the window for a quarter of a second while
// the web view gathered it; a slice of 1 MiB takes a few milliseconds, and the window
// draws between two of them.

/** Bytes per slice. */
export const BYTES_POR_LECTURA = 1_048_576;

export async function leer_archivo(archivo: Blob): Promise<Uint8Array> {
  const bytes = new Uint8Array(archivo.size);
  for (let desde = 0; desde < bytes.length; desde += BYTES_POR_LECTURA) {
    const trozo = new Uint8Array(await archivo.slice(desde, desde + BYTES_POR_LECTURA).arrayBuffer());
    // A file that changed on disk since it was picked no longer fills its size.
    if (trozo.length !== Math.min(BYTES_POR_LECTURA, bytes.length - desde)) {
      throw new Error(`el archivo cambió mientras se leía: el tramo desde el byte ${desde} trae ${trozo.length} bytes`);
    }
    bytes.set(trozo, desde);
  }
  return bytes;
}
