import { afterEach, beforeEach, describe, expect, it } from 'vitest';

import { ServidorComandos } from '../../pruebas/servidor_comandos';
import { MIGRACIONES, comoMigracion } from '../migraciones';
import { ClienteDb } from './cliente_db';
import { migrar, MigrationError, type RegistroMigracion } from './migrar';

let servidor: ServidorComandos;
let db: ClienteDb;

beforeEach(async () => {
  servidor = await ServidorComandos.arrancar();
  servidor.instalar();
  db = new ClienteDb();
});

afterEach(async () => {
  await servidor.cerrar();
});

const NOMBRES = MIGRACIONES.map((m) => m.name);

async function version(): Promise<number> {
  const [fila] = (await servidor.sql('PRAGMA user_version')) as { user_version: number }[];
  return fila.user_version;
}

async function bitacora(): Promise<[number, string][]> {
  const filas = (await servidor.sql('SELECT id, name FROM lunvare_schema_migrations ORDER BY id')) as {
    id: number;
    name: string;
  }[];
  return filas.map((f) => [f.id, f.name]);
}

async function objetos(): Promise<string[]> {
  const filas = (await servidor.sql("SELECT name FROM sqlite_master WHERE name NOT LIKE 'sqlite_%' ORDER BY name")) as {
    name: string;
  }[];
  return filas.map((f) => f.name);
}

async function rechazo(p: Promise<unknown>): Promise<MigrationError> {
  const e = await p.then(
    () => null,
    (x: unknown) => x,
  );
  expect(e).toBeInstanceOf(MigrationError);
  return e as MigrationError;
}

describe('migrar contra el programa', () => {
  it('lleva una base nueva a 34 con 34 filas en la bitácora; la segunda vez no hay nada que hacer', async () => {
    const informe = await migrar(db, MIGRACIONES);
    expect(informe).toEqual({ from: 0, to: 34, direction: 'up', applied: NOMBRES });
    expect(await version()).toBe(34);
    expect(await bitacora()).toEqual(NOMBRES.map((n, i) => [i + 1, n]));
    expect(await migrar(db, MIGRACIONES)).toEqual({ from: 34, to: 34, direction: 'none', applied: [] });
  });

  it('una vez migrada, la página ya no cambia el esquema ni crea objetos temporales; leer, escribir y borrar siguen', async () => {
    await migrar(db, MIGRACIONES);
    const rehusada = (sql: string): Promise<string | null> =>
      servidor.sql(sql).then(
        () => null,
        (e: unknown) => String(e),
      );
    const cerrado = 'la página ya migró el esquema y no lo cambia fuera de sus migraciones';
    const temporal = 'la página no crea objetos temporales';
    for (const [sql, texto] of [
      ['CREATE TRIGGER lento AFTER INSERT ON lunvare_inbox BEGIN SELECT 1; END', `CREATE TRIGGER lento: ${cerrado}`],
      ['CREATE VIEW lunvare_vista AS SELECT 1', `CREATE VIEW lunvare_vista: ${cerrado}`],
      ['CREATE TABLE lunvare_nueva (id TEXT)', `CREATE TABLE lunvare_nueva: ${cerrado}`],
      ['ALTER TABLE lunvare_agentes ADD COLUMN x TEXT', `ALTER TABLE lunvare_agentes: ${cerrado}`],
      ['CREATE TEMP TABLE lunvare_inbox AS SELECT * FROM main.lunvare_inbox WHERE 0', `CREATE TEMP TABLE lunvare_inbox: ${temporal}`],
    ]) {
      expect(await rehusada(sql)).toContain(texto);
    }
    // The version taken back down does not open it again.
    await servidor.sql('PRAGMA user_version = 0');
    expect(await rehusada('CREATE TABLE lunvare_nueva (id TEXT)')).toContain(cerrado);
    await servidor.sql('PRAGMA user_version = 34');
    expect(await migrar(db, MIGRACIONES)).toEqual({ from: 34, to: 34, direction: 'none', applied: [] });
    expect(await servidor.sql('SELECT count(*) AS n FROM lunvare_schema_migrations')).toEqual([{ n: 34 }]);
    await servidor.sql('DROP INDEX IF EXISTS lunvare_no_existe');
  });

  it('una base en la 20 recibe solo de la 21 a la 34', async () => {
    await migrar(db, MIGRACIONES.slice(0, 20));
    expect(await version()).toBe(20);
    const informe = await migrar(db, MIGRACIONES);
    expect(informe).toEqual({ from: 20, to: 34, direction: 'up', applied: NOMBRES.slice(20) });
    expect(await bitacora()).toHaveLength(34);
  });

  it('una base más nueva que la aplicación se rechaza sin tocarla', async () => {
    await servidor.sql('PRAGMA user_version = 35');
    const e = await rechazo(migrar(db, MIGRACIONES));
    expect(e.message).toBe('la base está en la versión 35 y esta app solo conoce hasta 34: actualizá la aplicación');
    expect(e.migration).toBeNull();
    expect(e.name).toBe('MigrationError');
    expect(await version()).toBe(35);
    expect(await objetos()).toEqual([]);
  });

  it.each([
    [
      'falta la fila 34',
      'DELETE FROM lunvare_schema_migrations WHERE id = 34',
      'base inconsistente: user_version=34 pero la bitácora tiene 33 filas',
      null,
    ],
    [
      'la fila 5 lleva otro nombre',
      "UPDATE lunvare_schema_migrations SET name = '005_otra_cosa' WHERE id = 5",
      'la migración 5 cambió de identidad: la base tiene "005_otra_cosa" y el código trae "005_documento_chunks"',
      '005_documento_chunks',
    ],
    [
      'la última fila está anotada con otro id',
      'UPDATE lunvare_schema_migrations SET id = 40 WHERE id = 34',
      'base inconsistente: user_version=34 exige la bitácora 1..34, pero en la posición 34 está anotada la migración 40 ("034_sesion"): historia no contigua',
      null,
    ],
  ])('una bitácora que no cuadra se rechaza sin cambios: %s', async (_caso, arreglo, texto, migracion) => {
    await migrar(db, MIGRACIONES);
    await servidor.sql(arreglo);
    const antes = await bitacora();
    const e = await rechazo(migrar(db, MIGRACIONES));
    expect(e.message).toBe(texto);
    expect(e.migration).toBe(migracion);
    expect(await bitacora()).toEqual(antes);
    expect(await version()).toBe(34);
  });

  it('una bitácora ilegible con versión mayor que 0 es una base inconsistente', async () => {
    await servidor.sql('PRAGMA user_version = 3');
    const e = await rechazo(migrar(db, MIGRACIONES));
    expect(e.message).toBe('user_version=3 pero la bitácora lunvare_schema_migrations no es legible: base inconsistente');
    expect(texto_causa(e)).toMatch(/no such table: lunvare_schema_migrations/);
  });

  it('una versión negativa no se toma por un lugar de la lista', async () => {
    await servidor.sql('PRAGMA user_version = -3');
    const e = await rechazo(migrar(db, MIGRACIONES));
    expect(e.message).toBe('versión de esquema inválida: -3');
    expect(await objetos()).toEqual([]);
  });

  it('una migración cuya tercera sentencia falla no deja rastro y la base queda en la anterior', async () => {
    const rota = comoMigracion({
      id: 2,
      name: '002_rota',
      sube: [
        'CREATE TABLE lunvare_prueba_a (id INTEGER PRIMARY KEY)',
        'CREATE INDEX lunvare_prueba_a_id ON lunvare_prueba_a (id)',
        'CREATE TABLE lunvare_prueba_a (id INTEGER PRIMARY KEY)',
      ],
      baja: ['DROP TABLE lunvare_prueba_a'],
    });
    const lista = [MIGRACIONES[0], rota, { ...MIGRACIONES[2], id: 3 }];
    const e = await rechazo(migrar(db, lista));
    expect(e.message).toMatch(
      /^falló la migración 002_rota \(up\): (prepare|execute): table lunvare_prueba_a already exists.*\. La transacción revirtió entera; el esquema quedó en 1\.$/,
    );
    expect(e.migration).toBe('002_rota');
    expect(texto_causa(e)).toMatch(/already exists/);
    expect(await version()).toBe(1);
    expect(await bitacora()).toEqual([[1, '001_bitacora']]);
    expect(await objetos()).toEqual(['lunvare_schema_migrations']);
    // The next run resumes after what did complete.
    expect((await migrar(db, MIGRACIONES)).applied).toEqual(NOMBRES.slice(1));
  });

  it('enciende las claves foráneas en la conexión antes de leer la versión', async () => {
    await migrar(db, MIGRACIONES);
    expect(servidor.sentencias().slice(0, 3)).toEqual(['PRAGMA foreign_keys = ON', 'PRAGMA foreign_keys', 'PRAGMA user_version']);
    expect(await servidor.sql('PRAGMA foreign_keys')).toEqual([{ foreign_keys: 1 }]);
  });
});

function texto_causa(e: Error): string {
  return e.cause instanceof Error ? e.cause.message : String(e.cause);
}

describe('la revisión de la lista', () => {
  const paso = async () => {};
  const m = (id: unknown, name: unknown, extra: Partial<RegistroMigracion> = {}) =>
    ({ id, name, up: paso, down: paso, ...extra }) as unknown as RegistroMigracion;

  it.each([
    ['id no entero', [m(1.5, '001_a')], 'migración en posición 0: id no entero (1.5)', '001_a'],
    ['ids desordenados', [m(1, '001_a'), m(3, '003_c')], 'migraciones no contiguas/desordenadas: en posición 1 se esperaba id 2 y vino 3', '003_c'],
    ['nombre sin forma', [m(1, '001-A')], 'nombre de migración inválido: "001-A" (formato NNN_nombre)', null],
    ['nombre que falta', [m(1, undefined)], 'nombre de migración inválido: null (formato NNN_nombre)', null],
    ['nombre de otro número', [m(1, '002_a')], 'el nombre 002_a no corresponde a la migración 1 (se esperaba 001_…)', '002_a'],
    ['sin down', [m(1, '001_a', { down: undefined })], 'la migración 001_a no define up/down explícitos', '001_a'],
  ])('%s', async (_caso, lista, texto, migracion) => {
    const e = await rechazo(migrar(db, lista));
    expect(e.message).toBe(texto);
    expect(e.migration).toBe(migracion);
    expect(servidor.ordenes).toEqual([]);
  });
});
