// A data folder whose database the front end's own runner has migrated to the newest
// version, made once per test file and copied into the back end of each test that
// asks for it: for the tests whose subject is not the migration, which would
// otherwise each send the 34 migrations' two hundred and more commands again.
import { cp, mkdtemp, rm } from 'node:fs/promises';
import { tmpdir } from 'node:os';
import { join } from 'node:path';
import { afterAll, beforeAll } from 'vitest';

import { ClienteDb } from '../src/datos/cliente_db';
import { migrar } from '../src/datos/migrar';
import { MIGRACIONES } from '../src/migraciones';
import { ServidorComandos } from './servidor_comandos';

let plantilla: Promise<string> | null = null;

async function hacer(): Promise<string> {
  const servidor = await ServidorComandos.arrancar();
  const anterior = Object.getOwnPropertyDescriptor(globalThis, '__TL__');
  servidor.instalar();
  try {
    await migrar(new ClienteDb(), MIGRACIONES);
    // Everything in the database file itself, nothing left in its write-ahead log.
    await servidor.enviar('lunvare_db_select', { sql: 'PRAGMA wal_checkpoint(TRUNCATE)', params: [] });
    const copia = await mkdtemp(join(process.env.TL_UI_SERVIDORES ?? tmpdir(), 'tl-ui-migrada-'));
    await cp(servidor.carpeta, copia, { recursive: true, filter: (f) => !/-(wal|shm)$/.test(f) });
    return copia;
  } finally {
    await servidor.cerrar();
    if (anterior) Object.defineProperty(globalThis, '__TL__', anterior);
  }
}

/**
 * Call at the top of a test file: the folder is made before the file's tests (the 34
 * migrations against the real back end, seconds on a busy machine) and goes after them.
 */
export function base_migrada(): () => Promise<string> {
  const obtener = () => (plantilla ??= hacer());
  beforeAll(async () => void (await obtener()), 30_000);
  afterAll(async () => {
    const p = plantilla;
    plantilla = null;
    const ruta = await p?.catch(() => null);
    if (ruta) await rm(ruta, { recursive: true, force: true });
  });
  return obtener;
}
