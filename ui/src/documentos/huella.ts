// sha256_hex: a file's content digest, computed a little at a time so that the window
// answers between two stretches. The web view's `crypto.subtle` digests on the thread
// that runs the page, all at once: a file of 25 MB held the window for up to a third
// of a second; handing the bytes to a worker held it as long again, for the copy. The
// digest is fed 64 KiB at a time and the page takes what waits once a stretch has run
// `MS_POR_TRAMO` (a click reaches the page through several round trips, each of which
// waits for the stretch that runs).

import { sha256 } from '@noble/hashes/sha2.js';
import { bytesToHex } from '@noble/hashes/utils.js';

/** Bytes fed to the digest between two looks at the clock. */
export const BYTES_POR_PASO = 65_536;

/** How long a stretch runs before the page is let go. */
export const MS_POR_TRAMO = 4;

const ceder = () => new Promise<void>((listo) => setTimeout(listo, 0));

/** The SHA-256 of `bytes` as 64 lowercase hex digits. */
export async function sha256_hex(bytes: Uint8Array): Promise<string> {
  const h = sha256.create();
  let inicio = performance.now();
  for (let desde = 0; desde < bytes.length; desde += BYTES_POR_PASO) {
    if (performance.now() - inicio >= MS_POR_TRAMO) {
      await ceder();
      inicio = performance.now();
    }
    h.update(bytes.subarray(desde, Math.min(desde + BYTES_POR_PASO, bytes.length)));
  }
  return bytesToHex(h.digest());
}
