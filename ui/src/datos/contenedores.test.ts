import { afterEach, beforeEach, describe, expect, it } from 'vitest';

import { ServidorComandos } from '../../pruebas/servidor_comandos';
import { a_base64, escribir_desde_base64 } from './base64';
import { BYTES_POR_TRAMO, ClienteContenedor } from './contenedores';

let servidor: ServidorComandos;
const documentos = new ClienteContenedor('documentos');

beforeEach(async () => {
  servidor = await ServidorComandos.arrancar();
  servidor.instalar();
});

afterEach(async () => {
  await servidor.cerrar();
});

/** Compared as buffers: the matcher's element walk takes seconds over a megabyte. */
const igual = (a: Uint8Array, b: Uint8Array) => expect(Buffer.compare(Buffer.from(a), Buffer.from(b))).toBe(0);

/** `n` bytes that differ from piece to piece and from byte to byte. */
function bytes_de(n: number): Uint8Array {
  const b = new Uint8Array(n);
  for (let i = 0; i < n; i++) b[i] = (i * 7 + (i >> 10)) & 0xff;
  return b;
}

const ordenes = (cmd: string) => servidor.ordenes.filter((o) => o.cmd === cmd).map((o) => o.args);

describe('ClienteContenedor contra el programa', { timeout: 30_000 }, () => {
  it.each([
    ['vacío', 0, 1],
    ['de un byte', 1, 1],
    ['de justo un tramo', BYTES_POR_TRAMO, 1],
    ['de un tramo y un byte', BYTES_POR_TRAMO + 1, 2],
    ['de tres tramos y medio', 3 * BYTES_POR_TRAMO + BYTES_POR_TRAMO / 2, 4],
  ])('un archivo %s (%i bytes) va en %i órdenes, en Base64, y vuelve igual', async (_, n, ordenes_esperadas) => {
    const original = bytes_de(n);
    const enviados: [number, number][] = [];
    const ruta = await documentos.guardar('a.pdf', original, (hechos, total) => enviados.push([hechos, total]));
    expect(ruta).toBe(`${servidor.carpeta}/documentos/a.pdf`);

    const guardados = ordenes('lunvare_fs_guardar');
    expect(guardados).toHaveLength(ordenes_esperadas);
    guardados.forEach((args, i) => {
      expect(typeof args.bytes).toBe('string');
      const tramo = original.subarray(i * BYTES_POR_TRAMO, (i + 1) * BYTES_POR_TRAMO);
      expect(args.bytes).toBe(a_base64(tramo));
      if (ordenes_esperadas > 1) expect([args.desde, args.total]).toEqual([i * BYTES_POR_TRAMO, n]);
      else expect(args).not.toHaveProperty('desde');
    });
    // Each piece is told as it goes, the last one with the whole size.
    expect(enviados.at(-1)).toEqual([n, n]);
    expect(enviados).toHaveLength(ordenes_esperadas);

    const recibidos: number[] = [];
    const leido = await documentos.leer(ruta, (hechos) => recibidos.push(hechos));
    igual(leido, original);
    expect(recibidos.at(-1)).toBe(n);
    expect(ordenes('lunvare_fs_leer')).toHaveLength(Math.max(1, Math.ceil(n / BYTES_POR_TRAMO)));
    for (const args of ordenes('lunvare_fs_leer')) expect(args.largo).toBe(BYTES_POR_TRAMO);
  });

  it('un tramo que falla corta el guardado: la orden da su texto y no queda archivo; después se guarda entero', async () => {
    const original = bytes_de(3 * BYTES_POR_TRAMO);
    servidor.fallas.push((o) => (o.cmd === 'lunvare_fs_guardar' && o.args.desde === BYTES_POR_TRAMO ? 'el disco se desconectó' : null));
    await expect(documentos.guardar('b.pdf', original)).rejects.toThrow('el disco se desconectó');
    expect(ordenes('lunvare_fs_guardar')).toHaveLength(2);
    expect(await documentos.listar()).toEqual([]);
    servidor.fallas.length = 0;
    // The piece after the one that never arrived does not follow what the back end
    // gathered; that drops the save, so nothing of it stays behind.
    await expect(
      servidor.invocar('lunvare_fs_guardar', {
        contenedor: 'documentos',
        nombre: 'b.pdf',
        bytes: a_base64(original.subarray(2 * BYTES_POR_TRAMO)),
        desde: 2 * BYTES_POR_TRAMO,
        total: original.length,
      }),
    ).rejects.toBe('el tramo de b.pdf empieza en el byte 524288, pero lo recibido llega hasta el 262144');
    await expect(
      servidor.invocar('lunvare_fs_guardar', {
        contenedor: 'documentos',
        nombre: 'b.pdf',
        bytes: a_base64(original.subarray(BYTES_POR_TRAMO, 2 * BYTES_POR_TRAMO)),
        desde: BYTES_POR_TRAMO,
        total: original.length,
      }),
    ).rejects.toBe('el tramo de b.pdf desde el byte 262144 no sigue a ninguno: la subida empieza en el byte 0');
    expect(await documentos.listar()).toEqual([]);

    const ruta = await documentos.guardar('b.pdf', original);
    igual(await documentos.leer(ruta), original);
  });

  it('leer da el texto del programa para un archivo que no está y para una ruta de otro contenedor', async () => {
    await documentos.guardar('c.pdf', bytes_de(10));
    await expect(documentos.leer(`${servidor.carpeta}/documentos/no-esta.pdf`)).rejects.toThrow(/No such file/);
    await expect(documentos.leer(`${servidor.carpeta}/medios/c.pdf`)).rejects.toThrow(
      `ruta fuera del contenedor documentos: ${servidor.carpeta}/medios/c.pdf`,
    );
  });

  it('los tramos de una lectura salen de lo que abrió su primer tramo, aunque el archivo se guarde de nuevo', async () => {
    const ruta = await documentos.guardar('d.pdf', bytes_de(2 * BYTES_POR_TRAMO + 5));
    type Pieza = { total: number; bytes: string };
    const tramo = (desde: number) =>
      servidor.invocar('lunvare_fs_leer', { contenedor: 'documentos', ruta, desde, largo: 10 }) as Promise<Pieza>;
    expect((await tramo(0)).total).toBe(2 * BYTES_POR_TRAMO + 5);
    await documentos.guardar('d.pdf', bytes_de(7));
    const segundo = await tramo(10);
    expect(segundo.total).toBe(2 * BYTES_POR_TRAMO + 5);
    igual(Buffer.from(segundo.bytes, 'base64'), bytes_de(20).subarray(10));
    // A read from byte 0 opens the file anew.
    igual(await documentos.leer(ruta), bytes_de(7));
  });
});

describe('Base64 de la página', () => {
  it.each([0, 1, 2, 3, 4, 5, 65_536, 3 * 16_384 + 1])('%i bytes van y vuelven iguales', (n) => {
    const original = bytes_de(n);
    const texto = a_base64(original);
    expect(texto).toBe(Buffer.from(original).toString('base64'));
    const destino = new Uint8Array(n + 3);
    expect(escribir_desde_base64(destino, 2, texto)).toBe(n);
    igual(destino.subarray(2, 2 + n), original);
  });

  it('un texto que no cabe o que no es Base64 falla', () => {
    expect(() => escribir_desde_base64(new Uint8Array(2), 0, 'AQID')).toThrow('no cabe');
    expect(() => escribir_desde_base64(new Uint8Array(8), 0, 'AQ*D')).toThrow();
  });
});
