import { createHash } from 'node:crypto';
import { describe, expect, it } from 'vitest';

import { BYTES_POR_PASO, sha256_hex } from './huella';

const de_node = (b: Uint8Array) => createHash('sha256').update(b).digest('hex');

function bytes(n: number): Uint8Array {
  const b = new Uint8Array(n);
  for (let i = 0; i < n; i++) b[i] = (i * 131 + (i >>> 8) * 7 + 13) & 0xff;
  return b;
}

describe('sha256_hex', () => {
  it('da los valores de FIPS 180-4 para el vacío y «abc»', async () => {
    expect(await sha256_hex(new Uint8Array())).toBe('e3b0c44298fc1c149afbf4c8996fb92427ae41e4649b934ca495991b7852b855');
    expect(await sha256_hex(new TextEncoder().encode('abc'))).toBe(
      'ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad',
    );
  });

  it('coincide con OpenSSL en cada largo alrededor de un bloque, de su relleno y de un paso', async () => {
    const largos = [1, 55, 56, 57, 63, 64, 65, 119, 120, 127, 128, 129, 1000];
    for (const n of [BYTES_POR_PASO, 2 * BYTES_POR_PASO, 3 * BYTES_POR_PASO + 5]) largos.push(n - 65, n - 64, n - 1, n, n + 1, n + 63, n + 64);
    for (const n of largos) {
      const b = bytes(n);
      expect(await sha256_hex(b), `${n} bytes`).toBe(de_node(b));
    }
  });

  it('lee solo la vista que recibe, no el resto de su búfer', async () => {
    const todo = bytes(4096);
    const vista = todo.subarray(100, 100 + BYTES_POR_PASO / 1024 + 77);
    expect(await sha256_hex(vista)).toBe(de_node(vista));
  });

  it('deja correr a la página cuando un tramo pasa de su tiempo', async () => {
    let vueltas = 0;
    const marca = setInterval(() => vueltas++, 0);
    try {
      const b = bytes(64 * BYTES_POR_PASO); // some 4 MiB: tens of milliseconds
      expect(await sha256_hex(b)).toBe(de_node(b));
    } finally {
      clearInterval(marca);
    }
    expect(vueltas).toBeGreaterThan(0);
  });
});
