// Base64 (standard alphabet, "=" fill, no line breaks): the form in which file bytes
// cross the bridge. The web view's own codec does the work where it has one
// (`Uint8Array.prototype.toBase64`, `setFromBase64`); elsewhere (the test runner's
// engine) the platform's `btoa`/`atob`, a slice at a time.

interface CodecNativo {
  toBase64?(): string;
  setFromBase64?(texto: string): { read: number; written: number };
}

/** Bytes per slice of the fallback: a multiple of 3, so slices join without fill. */
const TROZO_RESPALDO = 3 * 16_384;

/** The Base64 text of `bytes`. */
export function a_base64(bytes: Uint8Array): string {
  const nativo = bytes as Uint8Array & CodecNativo;
  if (typeof nativo.toBase64 === 'function') return nativo.toBase64();
  const partes: string[] = [];
  for (let i = 0; i < bytes.length; i += TROZO_RESPALDO) {
    partes.push(btoa(String.fromCharCode(...bytes.subarray(i, i + TROZO_RESPALDO))));
  }
  return partes.join('');
}

/**
 * Decodes `texto` into `destino` from `desde` on; yields how many bytes it wrote. Fails
 * when the text is not Base64 or does not fit.
 */
export function escribir_desde_base64(destino: Uint8Array, desde: number, texto: string): number {
  const hueco = destino.subarray(desde) as Uint8Array & CodecNativo;
  if (typeof hueco.setFromBase64 === 'function') {
    const { read, written } = hueco.setFromBase64(texto);
    if (read !== texto.length) throw new Error(`el Base64 no cabe en los ${hueco.length} bytes que quedan`);
    return written;
  }
  const binario = atob(texto);
  if (binario.length > hueco.length) throw new Error(`el Base64 no cabe en los ${hueco.length} bytes que quedan`);
  for (let i = 0; i < binario.length; i++) hueco[i] = binario.charCodeAt(i);
  return binario.length;
}
