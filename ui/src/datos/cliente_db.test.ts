import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';

import { ServidorComandos } from '../../pruebas/servidor_comandos';

// Each test gets a fresh back end (a temporary HOME) and a fresh page: the modules
// are loaded anew, so `cliente_db` makes a new client as after a reload.
let servidor: ServidorComandos;

async function pagina() {
  vi.resetModules();
  return import('./cliente_db');
}

const esperar = (ms: number) => new Promise((r) => setTimeout(r, ms));

beforeEach(async () => {
  servidor = await ServidorComandos.arrancar();
  servidor.instalar();
  await servidor.sql('CREATE TABLE t (x INTEGER NOT NULL)');
});

afterEach(async () => {
  await servidor.cerrar();
});

async function valores(): Promise<number[]> {
  const filas = (await servidor.sql('SELECT x FROM t ORDER BY rowid')) as { x: number }[];
  return filas.map((f) => f.x);
}

describe('la cola de ClienteDb', () => {
  it('manda una sentencia por vez, en orden, y un fallo alcanza solo a su llamador', async () => {
    const { cliente_db } = await pagina();
    const db = cliente_db();
    const a = db.execute('INSERT INTO t (x) VALUES (?)', [1]);
    const b = db.execute('INSERT INTO no_existe (x) VALUES (2)');
    const c = db.execute('INSERT INTO t (x) VALUES (?)', [3]);
    const d = db.select('SELECT count(*) AS n FROM t');
    await expect(a).resolves.toEqual({ rowsAffected: 1, lastInsertId: 1 });
    await expect(b).rejects.toThrow(/^prepare: no such table: no_existe/);
    await expect(c).resolves.toEqual({ rowsAffected: 1, lastInsertId: 2 });
    await expect(d).resolves.toEqual([{ n: 2 }]);
    expect(servidor.sentencias()).toEqual([
      'INSERT INTO t (x) VALUES (?)',
      'INSERT INTO no_existe (x) VALUES (2)',
      'INSERT INTO t (x) VALUES (?)',
      'SELECT count(*) AS n FROM t',
    ]);
    expect(servidor.max_en_vuelo).toBe(1);
  });

  it('sin parámetros manda params como lista vacía', async () => {
    const { cliente_db } = await pagina();
    await cliente_db().execute('DELETE FROM t');
    await cliente_db().select('SELECT x FROM t');
    expect(servidor.ordenes.map((o) => o.args.params)).toEqual([[], []]);
  });

  it('es una sola por página, también para pedidos que se superponen', async () => {
    const { cliente_db, ClienteDb } = await pagina();
    const [uno, otro] = await Promise.all([Promise.resolve().then(cliente_db), Promise.resolve().then(cliente_db)]);
    expect(uno).toBe(otro);
    expect(uno).toBeInstanceOf(ClienteDb);
  });
});

describe('transaction', () => {
  it('espera lo encolado antes y retiene la cola hasta su COMMIT', async () => {
    const { cliente_db } = await pagina();
    const db = cliente_db();
    const antes = [db.execute('INSERT INTO t (x) VALUES (1)'), db.execute('INSERT INTO t (x) VALUES (2)')];
    const tx = db.transaction(async (h) => {
      await h.execute('INSERT INTO t (x) VALUES (3)');
      await esperar(30);
      const [{ n }] = await h.select<{ n: number }>('SELECT count(*) AS n FROM t');
      return n;
    });
    const despues = db.execute('INSERT INTO t (x) VALUES (4)');
    await Promise.all(antes);
    await expect(tx).resolves.toBe(3);
    await despues;
    expect(servidor.sentencias()).toEqual([
      'INSERT INTO t (x) VALUES (1)',
      'INSERT INTO t (x) VALUES (2)',
      'BEGIN IMMEDIATE',
      'INSERT INTO t (x) VALUES (3)',
      'SELECT count(*) AS n FROM t',
      'COMMIT',
      'INSERT INTO t (x) VALUES (4)',
    ]);
    expect(await valores()).toEqual([1, 2, 3, 4]);
  });

  it('un cuerpo que falla se deshace y su llamador recibe ese fallo, no el del ROLLBACK', async () => {
    const { cliente_db } = await pagina();
    servidor.fallas.push((o) => (o.args.sql === 'ROLLBACK' ? 'execute: disk I/O error' : null));
    const tx = cliente_db().transaction(async (h) => {
      await h.execute('INSERT INTO t (x) VALUES (1)');
      throw new Error('el cuerpo no pudo seguir');
    });
    await expect(tx).rejects.toThrow('el cuerpo no pudo seguir');
    expect(servidor.sentencias()).toEqual(['BEGIN IMMEDIATE', 'INSERT INTO t (x) VALUES (1)', 'ROLLBACK']);
    // The injected fault kept the real ROLLBACK from running: end it by hand.
    servidor.fallas.length = 0;
    await servidor.sql('ROLLBACK');
    expect(await valores()).toEqual([]);
  });

  it('un COMMIT que falla se deshace y se informa como el fallo de la transacción', async () => {
    // A deferred foreign key fails at COMMIT, in the engine itself.
    await servidor.sql('CREATE TABLE padre (id INTEGER PRIMARY KEY)');
    await servidor.sql(
      'CREATE TABLE hijo (padre_id INTEGER REFERENCES padre(id) DEFERRABLE INITIALLY DEFERRED)',
    );
    await servidor.sql('PRAGMA foreign_keys = ON');
    const { cliente_db } = await pagina();
    const db = cliente_db();
    const tx = db.transaction(async (h) => {
      await h.execute('INSERT INTO t (x) VALUES (1)');
      await h.execute('INSERT INTO hijo (padre_id) VALUES (99)');
    });
    await expect(tx).rejects.toThrow(/^execute: FOREIGN KEY constraint failed/);
    expect(servidor.sentencias().slice(-2)).toEqual(['COMMIT', 'ROLLBACK']);
    expect(await valores()).toEqual([]);
    // Nothing stays open: the next transaction begins at the first try.
    await db.transaction((h) => h.execute('INSERT INTO t (x) VALUES (2)'));
    expect(servidor.sentencias().slice(-3)).toEqual(['BEGIN IMMEDIATE', 'INSERT INTO t (x) VALUES (2)', 'COMMIT']);
    expect(await valores()).toEqual([2]);
  });

  it('una transacción que otra vida de la página dejó abierta se descarta y la nueva sigue', async () => {
    const vieja = (await pagina()).cliente_db();
    await vieja.execute('BEGIN IMMEDIATE');
    await vieja.execute('INSERT INTO t (x) VALUES (1)');
    servidor.ordenes.length = 0;

    const nueva = (await pagina()).cliente_db();
    expect(nueva).not.toBe(vieja);
    await nueva.transaction((h) => h.execute('INSERT INTO t (x) VALUES (2)'));
    expect(servidor.sentencias()).toEqual([
      'BEGIN IMMEDIATE',
      'ROLLBACK',
      'BEGIN IMMEDIATE',
      'INSERT INTO t (x) VALUES (2)',
      'COMMIT',
    ]);
    expect(await valores()).toEqual([2]);
  });

  it.each([
    ['el primer BEGIN falla por otra causa: no se manda ROLLBACK', ['BEGIN IMMEDIATE'], 'execute: database is locked', ['BEGIN IMMEDIATE']],
    ['el ROLLBACK de la recuperación falla', ['ROLLBACK'], 'execute: disk I/O error', ['BEGIN IMMEDIATE', 'ROLLBACK']],
  ])('%s', async (_caso, inyectadas, texto, enviadas) => {
    const { cliente_db } = await pagina();
    const db = cliente_db();
    await db.execute('BEGIN IMMEDIATE');
    servidor.ordenes.length = 0;
    servidor.fallas.push((o) => (inyectadas.includes(String(o.args.sql)) ? texto : null));
    const cuerpo = vi.fn(async () => {});
    await expect(db.transaction(cuerpo)).rejects.toThrow(texto);
    expect(cuerpo).not.toHaveBeenCalled();
    expect(servidor.sentencias()).toEqual(enviadas);
    servidor.fallas.length = 0;
    await db.execute('ROLLBACK');
  });

  it('el fallo llega con el texto entero del programa', async () => {
    const { cliente_db } = await pagina();
    const error = await cliente_db()
      .execute('INSERT INTO t (x) VALUES (NULL)')
      .catch((e: unknown) => e);
    expect(error).toBeInstanceOf(Error);
    expect((error as Error).message).toMatch(/^execute: NOT NULL constraint failed: t\.x/);
  });
});
