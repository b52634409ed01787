// The page's data layer through the desktop shell's own page script: the script the
// shell injects at document start (src/arranque/puente.js, built into the program as it
// stands) is read and run here, over a script-message handler that answers like the
// shell's (JSON text, failures as Error messages) from the real back end. This pins
// the wire both sides agree on.
import { readFileSync } from 'node:fs';
import { dirname, resolve } from 'node:path';
import { fileURLToPath } from 'node:url';
import { afterAll, beforeAll, expect, it } from 'vitest';

import { ServidorComandos } from '../../pruebas/servidor_comandos';

let servidor: ServidorComandos;

function guion_del_programa(): string {
  return readFileSync(resolve(dirname(fileURLToPath(import.meta.url)), '../../../src/arranque/puente.js'), 'utf8');
}

beforeAll(async () => {
  servidor = await ServidorComandos.arrancar();
  Object.defineProperty(globalThis, 'webkit', {
    configurable: true,
    value: {
      messageHandlers: {
        tl: {
          postMessage: async ({ cmd, args }: { cmd: string; args: string }) => {
            try {
              return await servidor.enviar(cmd, JSON.parse(args));
            } catch (texto) {
              throw new Error(String(texto));
            }
          },
        },
      },
    },
  });
  new Function(guion_del_programa())();
});

afterAll(async () => {
  await servidor.cerrar();
});

it('el arranque de la base corre entero por el guion del programa', async () => {
  expect((globalThis as { __TL__?: unknown }).__TL__).toBeDefined();
  const { abrir_base } = await import('./abrir_base');
  const db = await abrir_base();
  expect(await db.select('PRAGMA user_version')).toEqual([{ user_version: 34 }]);
});

it('un fallo llega entero, y la transacción que quedó abierta se recupera', async () => {
  const { cliente_db } = await import('./cliente_db');
  const db = cliente_db();
  await expect(db.execute('INSERT INTO no_existe VALUES (1)')).rejects.toThrow(/^prepare: no such table: no_existe/);
  await db.execute('BEGIN IMMEDIATE');
  await expect(db.transaction(async (tx) => (await tx.select('SELECT 7 AS n'))[0].n)).resolves.toBe(7);
});
