import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';

import { base_migrada } from '../../pruebas/base_migrada';
import { agente_con_conversacion, documento, entrada_con_medio } from '../../pruebas/filas';
import { ServidorComandos } from '../../pruebas/servidor_comandos';

let servidor: ServidorComandos;
const migrada = base_migrada();

/** For a test whose subject is not the migration: its back end starts on a migrated copy. */
async function sobre_base_migrada() {
  await servidor.cerrar();
  servidor = await ServidorComandos.arrancar({}, { datos: await migrada() });
  servidor.instalar();
}

/** A fresh life of the page: every module loaded anew, as after a reload. */
async function pagina() {
  vi.resetModules();
  const [base, cliente, contenedores, migrar] = await Promise.all([
    import('./abrir_base'),
    import('./cliente_db'),
    import('./contenedores'),
    import('./migrar'),
  ]);
  return { ...base, ...cliente, ...contenedores, ...migrar };
}

beforeEach(async () => {
  servidor = await ServidorComandos.arrancar();
  servidor.instalar();
});

afterEach(async () => {
  await servidor.cerrar();
});

const contar = (predicado: (o: { cmd: string; args: Record<string, unknown> }) => boolean) =>
  servidor.ordenes.filter(predicado).length;
const lecturas_de_version = () => contar((o) => o.args.sql === 'PRAGMA user_version');
const listados = (c: string) => contar((o) => o.cmd === 'lunvare_fs_listar' && o.args.contenedor === c);

// The first two tests' subject is the start that migrates: they send all 34 migrations
// to the real back end, which on a busy machine takes more than the default 5 s.
describe('abrir_base', { timeout: 30_000 }, () => {
  it('veinte pedidos juntos comparten un solo arranque y el mismo cliente', async () => {
    const p = await pagina();
    const clientes = await Promise.all(Array.from({ length: 20 }, () => p.abrir_base()));
    expect(new Set(clientes).size).toBe(1);
    expect(clientes[0]).toBe(p.cliente_db());
    expect(lecturas_de_version()).toBe(1);
    expect([listados('documentos'), listados('medios')]).toEqual([1, 1]);
    // Once started, the client comes back without running anything again.
    const antes = servidor.ordenes.length;
    expect(await p.abrir_base()).toBe(clientes[0]);
    expect(servidor.ordenes.length).toBe(antes);
    expect(await servidor.sql('PRAGMA user_version')).toEqual([{ user_version: 34 }]);
  });

  it('un arranque que falló se intenta de nuevo entero y retoma después de lo que completó', async () => {
    // A table in the way of migration 33 makes the start fail there.
    await servidor.sql('CREATE TABLE lunvare_cuenta (id TEXT)');
    const p = await pagina();
    const esperando = [p.abrir_base(), p.abrir_base()];
    for (const intento of esperando) {
      const e = await intento.catch((x: unknown) => x);
      expect(e).toBeInstanceOf(p.MigrationError);
      expect((e as InstanceType<typeof p.MigrationError>).migration).toBe('033_cuenta');
      expect((e as Error).message).toMatch(/^falló la migración 033_cuenta \(up\): .*el esquema quedó en 32\.$/s);
    }
    expect(await servidor.sql('PRAGMA user_version')).toEqual([{ user_version: 32 }]);
    expect(listados('documentos')).toBe(0);

    await servidor.sql('DROP TABLE lunvare_cuenta');
    servidor.ordenes.length = 0;
    expect(await p.abrir_base()).toBe(p.cliente_db());
    const escritas = servidor.ordenes
      .filter((o) => String(o.args.sql).startsWith('INSERT INTO lunvare_schema_migrations'))
      .map((o) => o.args.params);
    expect(escritas).toEqual([
      [33, '033_cuenta'],
      [34, '034_sesion'],
    ]);
    expect([listados('documentos'), listados('medios')]).toEqual([1, 1]);
  });

  it('una base más nueva que la aplicación hace fallar cada uso mientras siga así', async () => {
    await servidor.sql('PRAGMA user_version = 35');
    const p = await pagina();
    await expect(p.abrir_base()).rejects.toThrow(/: actualizá la aplicación$/);
    await expect(p.abrir_base()).rejects.toThrow(/: actualizá la aplicación$/);
    expect(lecturas_de_version()).toBe(2);
  });

  it('deshace al arrancar la transacción que dejó abierta la vida anterior, aunque no haya migraciones', async () => {
    await sobre_base_migrada();
    const primera = await pagina();
    const db = await primera.abrir_base();
    await agente_con_conversacion(servidor);
    await db.execute('BEGIN IMMEDIATE');
    await db.execute("UPDATE lunvare_agentes SET name = 'a medias' WHERE id = 'ag1'");

    servidor.ordenes.length = 0;
    const segunda = await pagina();
    await segunda.abrir_base();
    expect(servidor.sentencias()[0]).toBe('ROLLBACK');
    expect(servidor.sentencias()).not.toContain('BEGIN IMMEDIATE');
    expect(await servidor.sql("SELECT name FROM lunvare_agentes WHERE id = 'ag1'")).toEqual([{ name: 'Agente' }]);
    // Nothing of owner 0 is open any more.
    await expect(servidor.sql('COMMIT')).rejects.toMatch(/no transaction is active/);
  });

  it('barre los dos contenedores en el arranque: lápidas, huérfanos y medios nombrados solo por la bandeja', async () => {
    await sobre_base_migrada();
    const p = await pagina();
    await agente_con_conversacion(servidor);
    const docs = p.contenedor_documentos();
    const medios = p.contenedor_medios();
    const bytes = Uint8Array.from([7, 8, 9]);
    await documento(servidor, 'd1', await docs.guardar('d1.pdf', bytes));
    await documento(servidor, 'd2', await docs.guardar('d2.pdf', bytes), { pendiente_borrado: true, trozos: 2 });
    await docs.guardar('huerfano.pdf', bytes);
    await entrada_con_medio(servidor, 'in1', await medios.guardar('entrada-1.jpg', bytes));
    await medios.guardar('entrada-2.jpg', bytes);

    await p.abrir_base();
    const nombres = async (c: { listar(): Promise<string[]> }) =>
      (await c.listar()).map((r) => r.slice(r.lastIndexOf('/') + 1));
    expect(await nombres(docs)).toEqual(['d1.pdf']);
    expect(await servidor.sql('SELECT id FROM lunvare_documentos')).toEqual([{ id: 'd1' }]);
    expect(await servidor.sql("SELECT count(*) AS n FROM lunvare_documento_chunks WHERE documento_id = 'd2'")).toEqual([{ n: 0 }]);
    // The unnamed medium is young to this page: it waits for a later sweep.
    expect(await nombres(medios)).toEqual(['entrada-1.jpg', 'entrada-2.jpg']);
    expect(await medios.leer(`${servidor.carpeta}/medios/entrada-1.jpg`)).toEqual(bytes);
  });
});

describe('el repaso de los medios', () => {
  afterEach(() => {
    vi.useRealTimers();
  });

  it('un medio sin nombrar se borra en un repaso diez minutos después del arranque', async () => {
    await sobre_base_migrada();
    vi.useFakeTimers({ toFake: ['setTimeout', 'clearTimeout', 'Date'] });
    const p = await pagina();
    await p.contenedor_medios().guardar('entrada-7.jpg', Uint8Array.of(1));
    await p.abrir_base();
    expect(await p.contenedor_medios().listar()).toHaveLength(1);

    await vi.advanceTimersByTimeAsync(10 * 60 * 1000 - 1000);
    expect(await p.contenedor_medios().listar()).toHaveLength(1);
    await vi.advanceTimersByTimeAsync(1000);
    await vi.waitFor(async () => expect(await p.contenedor_medios().listar()).toEqual([]));
  });
});

describe('los clientes de contenedor', () => {
  it('uno por nombre; guardan, leen, listan y borran por la referencia que devuelve el programa', async () => {
    const p = await pagina();
    const docs = p.contenedor_documentos();
    expect(p.contenedor('documentos')).toBe(docs);
    expect(await docs.listar()).toEqual([]);
    const todos = Uint8Array.from({ length: 256 }, (_, i) => i);
    const ruta = await docs.guardar('a.pdf', todos);
    expect(ruta).toBe(`${servidor.carpeta}/documentos/a.pdf`);
    expect(await docs.leer(ruta)).toEqual(todos);
    expect(await docs.listar()).toEqual([ruta]);
    await docs.borrar(ruta);
    await docs.borrar(ruta);
    expect(await docs.listar()).toEqual([]);
  });

  it.each([['a/b.pdf'], ['a\\b.pdf'], ['..'], ['']])('guardar con el nombre %j falla y no escribe nada', async (nombre) => {
    const p = await pagina();
    await expect(p.contenedor_medios().guardar(nombre, Uint8Array.of(1))).rejects.toThrow(
      `nombre de archivo inválido: ${nombre}`,
    );
    expect(await p.contenedor_medios().listar()).toEqual([]);
  });

  it('un contenedor desconocido o una ruta de otro contenedor fallan con el texto del programa', async () => {
    const p = await pagina();
    await expect(p.contenedor('otros').listar()).rejects.toThrow('contenedor desconocido: otros');
    const ruta = await p.contenedor_documentos().guardar('a.pdf', Uint8Array.of(1));
    await expect(p.contenedor_medios().leer(ruta)).rejects.toThrow(`ruta fuera del contenedor medios: ${ruta}`);
  });
});
