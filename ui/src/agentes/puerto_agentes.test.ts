import { describe, expect, it, vi } from 'vitest';

import { servidor_por_prueba } from '../../pruebas/servidor_por_prueba';

const servidor = servidor_por_prueba();

async function modulos() {
  const datos = await import('../datos');
  const agentes = await import('./puerto_agentes');
  return { ...datos, ...agentes, puerto: agentes.puerto_agentes() };
}

const filas = (sql: string, params: unknown[] = []) => servidor().sql(sql, params) as Promise<Record<string, unknown>[]>;

/** Moves the page's clock, so that each action has its own time stamp. */
function reloj(iso: string) {
  vi.useFakeTimers({ toFake: ['Date'] });
  vi.setSystemTime(new Date(iso));
}

const ID_UUID = /^[0-9a-f]{8}-[0-9a-f]{4}-4[0-9a-f]{3}-[89ab][0-9a-f]{3}-[0-9a-f]{12}$/;

describe('crear y renombrar', () => {
  it('crear guarda el nombre recortado, con cli "claude", activo, un UUID v4 y la misma hora en las dos columnas', async () => {
    const { abrir_base, crear_agente, puerto } = await modulos();
    reloj('2026-03-01T10:00:00.123Z');
    const db = await abrir_base();
    const fila = await crear_agente(db, 'b0b2c7de-4a5e-4c1f-9d3b-3f1e2a4b5c6d', '  Ventas  ', undefined, '2026-03-01T10:00:00.123Z');
    expect(fila).toMatchObject({ name: 'Ventas', cli: 'claude', is_active: 1, deleted_at: null, context: '', cli_model: null });
    expect(fila.created_at).toBe(fila.updated_at);

    await puerto.crear('\tSoporte ');
    const { vivos } = await puerto.listar();
    // Same creation time: the list goes on by id.
    expect(vivos.map((a) => a.id)).toEqual(vivos.map((a) => a.id).sort());
    expect(vivos.map((a) => [a.name, a.cli, a.is_active, a.created_at]).sort()).toEqual([
      ['Soporte', 'claude', 1, '2026-03-01T10:00:00.123Z'],
      ['Ventas', 'claude', 1, '2026-03-01T10:00:00.123Z'],
    ]);
    expect(vivos.find((a) => a.name === 'Soporte')!.id).toMatch(ID_UUID);
  });

  it.each([[''], ['   '], ['\n\t']])('un nombre en blanco (%j) falla antes de escribir nada', async (nombre) => {
    const { puerto, NOMBRE_VACIO } = await modulos();
    await puerto.listar();
    const antes = servidor().sentencias().length;
    await expect(puerto.crear(nombre)).rejects.toThrow(NOMBRE_VACIO);
    await expect(puerto.renombrar('x', nombre)).rejects.toThrow(NOMBRE_VACIO);
    expect(servidor().sentencias().length).toBe(antes);
  });

  it('renombrar al mismo nombre, con o sin blancos, no toca updated_at; otro nombre sí, recortado', async () => {
    const { puerto } = await modulos();
    reloj('2026-03-01T10:00:00.000Z');
    await puerto.crear('Ventas');
    const [{ id }] = (await puerto.listar()).vivos;
    reloj('2026-03-02T10:00:00.000Z');
    await puerto.renombrar(id, 'Ventas');
    await puerto.renombrar(id, '  Ventas ');
    expect((await puerto.listar()).vivos[0]).toMatchObject({ name: 'Ventas', updated_at: '2026-03-01T10:00:00.000Z' });
    await puerto.renombrar(id, ' Ventas y más ');
    expect((await puerto.listar()).vivos[0]).toMatchObject({ name: 'Ventas y más', updated_at: '2026-03-02T10:00:00.000Z' });
  });
});

describe('duplicar', () => {
  it('copia la fila (no la persona ni los ajustes) y cada copia agrega " (copia)"', async () => {
    const { puerto } = await modulos();
    await puerto.crear('  Ventas  ');
    const [origen] = (await puerto.listar()).vivos;
    await servidor().sql(
      "UPDATE lunvare_agentes SET description = 'd', greeting = 'hola', context = 'Vendemos pan.', cli = 'codex', cli_model = 'gpt-x', is_active = 0 WHERE id = ?",
      [origen.id],
    );
    await servidor().sql(
      "INSERT INTO lunvare_persona (id, agente_id, kind, content, created_at, updated_at) VALUES ('p1', ?, 'faq', 'x', '2026-01-01T00:00:00.000Z', '2026-01-01T00:00:00.000Z')",
      [origen.id],
    );
    await servidor().sql("INSERT INTO lunvare_agente_config (agente_id, updated_at) VALUES (?, '2026-01-01T00:00:00.000Z')", [origen.id]);

    await puerto.duplicar(origen.id);
    const copia = (await puerto.listar()).vivos.find((a) => a.name === 'Ventas (copia)')!;
    await puerto.duplicar(copia.id);
    const { vivos } = await puerto.listar();
    const segunda = vivos.find((a) => a.name === 'Ventas (copia) (copia)')!;
    expect(vivos.map((a) => a.name).sort()).toEqual(['Ventas', 'Ventas (copia)', 'Ventas (copia) (copia)']);
    for (const a of [copia, segunda]) {
      expect(a.id).toMatch(ID_UUID);
      expect(a).toMatchObject({ description: 'd', greeting: 'hola', context: 'Vendemos pan.', cli: 'codex', cli_model: 'gpt-x', is_active: 0 });
      expect(a.created_at).toBe(a.updated_at);
    }
    expect(await filas('SELECT COUNT(*) AS n FROM lunvare_persona WHERE agente_id IN (?, ?)', [copia.id, segunda.id])).toEqual([{ n: 0 }]);
    expect(await filas('SELECT COUNT(*) AS n FROM lunvare_agente_config WHERE agente_id IN (?, ?)', [copia.id, segunda.id])).toEqual([{ n: 0 }]);
  });

  it('un agente que no está o está en la papelera falla con su id', async () => {
    const { puerto } = await modulos();
    await puerto.crear('Ventas');
    const [{ id }] = (await puerto.listar()).vivos;
    await puerto.eliminar(id);
    await expect(puerto.duplicar(id)).rejects.toThrow(`No hay agente vivo con id ${id}`);
    await expect(puerto.duplicar('no-existe')).rejects.toThrow('No hay agente vivo con id no-existe');
  });
});

/** An agent with one conversation and two documents whose files are in the container. */
async function agente_con_documentos(nombre: string) {
  const { puerto, contenedor_documentos } = await modulos();
  await puerto.crear(nombre);
  const { id } = (await puerto.listar()).vivos.find((a) => a.name === nombre)!;
  const T = '2026-01-01T00:00:00.000Z';
  await servidor().sql("INSERT OR IGNORE INTO lunvare_contactos (id, jid, created_at, updated_at) VALUES ('ct1', '5491100000000@s.whatsapp.net', ?, ?)", [T, T]);
  await servidor().sql('INSERT INTO lunvare_conversaciones (id, contacto_id, agente_id, created_at, updated_at) VALUES (?, ?, ?, ?, ?)', [
    `cv-${id}`,
    'ct1',
    id,
    T,
    T,
  ]);
  const rutas: string[] = [];
  for (const n of [1, 2]) {
    const ruta = await contenedor_documentos().guardar(`${id}-${n}.pdf`, new Uint8Array([37, 80, 68, 70, n]));
    rutas.push(ruta);
    await servidor().sql(
      "INSERT INTO lunvare_documentos (id, agente_id, name, local_path, mime_type, size, pending_delete, created_at, updated_at) VALUES (?, ?, ?, ?, 'application/pdf', 5, ?, ?, ?)",
      [`doc-${id}-${n}`, id, `${n}.pdf`, ruta, n === 2 ? 1 : 0, T, T],
    );
  }
  return { id, rutas };
}

const archivos = async () => (await modulos()).contenedor_documentos().listar();
const cuenta = async (tabla: string, agente: string) =>
  ((await filas(`SELECT COUNT(*) AS n FROM ${tabla} WHERE agente_id = ?`, [agente]))[0] as { n: number }).n;

describe('papelera', () => {
  it('eliminar conserva conversaciones y documentos, restaurar los trae de vuelta; la papelera lista primero el último borrado', async () => {
    const { puerto } = await modulos();
    const a = await agente_con_documentos('Ana');
    const b = await agente_con_documentos('Beto');
    reloj('2026-04-01T00:00:00.000Z');
    await puerto.eliminar(a.id);
    reloj('2026-04-02T00:00:00.000Z');
    await puerto.eliminar(b.id);
    await puerto.eliminar(b.id); // already in the trash: nothing changes, nothing is raised
    let l = await puerto.listar();
    expect(l.vivos).toEqual([]);
    expect(l.papelera.map((x) => [x.name, x.deleted_at])).toEqual([
      ['Beto', '2026-04-02T00:00:00.000Z'],
      ['Ana', '2026-04-01T00:00:00.000Z'],
    ]);
    expect([await cuenta('lunvare_documentos', a.id), await cuenta('lunvare_conversaciones', a.id)]).toEqual([2, 1]);

    reloj('2026-04-03T00:00:00.000Z');
    await puerto.restaurar(a.id);
    await puerto.restaurar(a.id);
    l = await puerto.listar();
    expect(l.vivos.map((x) => [x.name, x.deleted_at, x.updated_at])).toEqual([['Ana', null, '2026-04-03T00:00:00.000Z']]);
    expect([await cuenta('lunvare_documentos', a.id), await cuenta('lunvare_conversaciones', a.id)]).toEqual([2, 1]);
    expect((await archivos()).length).toBe(4);
  });

  it('purgar un agente vivo (o un id que no existe) no hace nada ni falla', async () => {
    const { puerto } = await modulos();
    const a = await agente_con_documentos('Ana');
    await puerto.purgar(a.id);
    await puerto.purgar('no-existe');
    expect((await puerto.listar()).vivos.map((x) => x.id)).toEqual([a.id]);
    expect(await cuenta('lunvare_documentos', a.id)).toBe(2);
    expect((await archivos()).sort()).toEqual([...a.rutas].sort());
  });

  it('purgar uno de la papelera borra su fila, sus documentos (también el que se estaba borrando) y sus archivos; los demás quedan', async () => {
    const { puerto } = await modulos();
    const a = await agente_con_documentos('Ana');
    const b = await agente_con_documentos('Beto');
    await puerto.eliminar(a.id);
    await puerto.purgar(a.id);
    const l = await puerto.listar();
    expect(l.papelera).toEqual([]);
    expect(l.vivos.map((x) => x.id)).toEqual([b.id]);
    expect([await cuenta('lunvare_documentos', a.id), await cuenta('lunvare_conversaciones', a.id)]).toEqual([0, 0]);
    expect((await archivos()).sort()).toEqual([...b.rutas].sort());
    expect(await filas("SELECT COUNT(*) AS n FROM lunvare_contactos WHERE id = 'ct1'")).toEqual([{ n: 1 }]);
  });

  it('si un archivo no se puede borrar, la acción falla con el texto del contenedor y las filas ya no están', async () => {
    const { puerto } = await modulos();
    const a = await agente_con_documentos('Ana');
    await puerto.eliminar(a.id);
    servidor().fallas.push((o) => (o.cmd === 'lunvare_fs_borrar' ? 'disco de solo lectura' : null));
    await expect(puerto.purgar(a.id)).rejects.toThrow('disco de solo lectura');
    expect(await cuenta('lunvare_documentos', a.id)).toBe(0);
    expect(servidor().ordenes.filter((o) => o.cmd === 'lunvare_fs_borrar').length).toBe(1);
  });

  it('vaciar la papelera borra solo los de la papelera y los archivos que ninguna fila restante nombra', async () => {
    const { puerto } = await modulos();
    const a = await agente_con_documentos('Ana');
    const b = await agente_con_documentos('Beto');
    const c = await agente_con_documentos('Carla');
    // A live agent's document that names the same stored file as one of Beto's.
    await servidor().sql(
      "INSERT INTO lunvare_documentos (id, agente_id, name, local_path, mime_type, size, created_at, updated_at) VALUES ('compartido', ?, 'x.pdf', ?, 'application/pdf', 5, '2026-01-01T00:00:00.000Z', '2026-01-01T00:00:00.000Z')",
      [c.id, b.rutas[0]],
    );
    await puerto.eliminar(a.id);
    await puerto.eliminar(b.id);
    await puerto.vaciarPapelera();
    const l = await puerto.listar();
    expect(l.papelera).toEqual([]);
    expect(l.vivos.map((x) => x.name)).toEqual(['Carla']);
    expect((await archivos()).sort()).toEqual([...c.rutas, b.rutas[0]].sort());
  });
});
