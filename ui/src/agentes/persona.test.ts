import { describe, expect, it, vi } from 'vitest';

import { servidor_por_prueba } from '../../pruebas/servidor_por_prueba';

const servidor = servidor_por_prueba();

const T = '2026-01-01T00:00:00.000Z';
const A = 'c4d5e6f7-a8b9-4c0d-9e1f-2a3b4c5d6e7f';
const OTRO = 'd5e6f7a8-b9c0-4d1e-8f2a-3b4c5d6e7f80';

async function preparar() {
  const { abrir_base } = await import('../datos');
  await abrir_base();
  for (const id of [A, OTRO]) {
    await servidor().sql("INSERT INTO lunvare_agentes (id, name, cli, created_at, updated_at) VALUES (?, 'x', 'claude', ?, ?)", [id, T, T]);
  }
  const { puerto_agente, TIPO_VACIO } = await import('./puerto_agente');
  return { puerto: puerto_agente(), TIPO_VACIO };
}

function reloj(iso: string) {
  vi.useFakeTimers({ toFake: ['Date'] });
  vi.setSystemTime(new Date(iso));
}

const orden = async (agente = A) => (await (await import('./puerto_agente')).puerto_agente().leer(agente)).bloques.map((b) => [b.content, b.priority]);

describe('bloques de persona', () => {
  it('los primeros dos toman 0 y 1; un bloque nuevo va al final; el texto queda tal cual y el tipo recortado', async () => {
    const { puerto } = await preparar();
    await puerto.agregarBloque(A, undefined, '  Saludá siempre.  ');
    await puerto.agregarBloque(A, '  faq ', '¿Abren los domingos? No.');
    await servidor().sql("UPDATE lunvare_persona SET priority = 7 WHERE content LIKE '¿%'");
    await puerto.agregarBloque(A, 'tono', 'Cálido.');
    const { bloques } = await puerto.leer(A);
    expect(bloques.map((b) => [b.kind, b.content, b.priority, b.is_active, b.source, b.title])).toEqual([
      ['instruction', '  Saludá siempre.  ', 0, 1, 'user', null],
      ['faq', '¿Abren los domingos? No.', 7, 1, 'user', null],
      ['tono', 'Cálido.', 8, 1, 'user', null],
    ]);
    expect(await orden(OTRO)).toEqual([]);
  });

  it('un tipo en blanco falla antes de escribir', async () => {
    const { puerto, TIPO_VACIO } = await preparar();
    await expect(puerto.agregarBloque(A, '  ', 'x')).rejects.toThrow(TIPO_VACIO);
    expect(await orden()).toEqual([]);
  });

  it('con prioridades iguales se listan por creación y luego id; el primer movimiento reescribe 0..n-1', async () => {
    const { puerto } = await preparar();
    const filas = [
      ['b', '2026-01-02T00:00:00.000Z', 'segundo'],
      ['a', '2026-01-02T00:00:00.000Z', 'primero'],
      ['c', '2026-01-01T00:00:00.000Z', 'más viejo'],
    ];
    for (const [id, creado, texto] of filas) {
      await servidor().sql("INSERT INTO lunvare_persona (id, agente_id, kind, content, created_at, updated_at) VALUES (?, ?, 'faq', ?, ?, ?)", [id, A, texto, creado, creado]);
    }
    await servidor().sql("INSERT INTO lunvare_persona (id, agente_id, kind, content, created_at, updated_at) VALUES ('ajeno', ?, 'faq', 'de otro', ?, ?)", [OTRO, T, T]);
    expect(await orden()).toEqual([
      ['más viejo', 0],
      ['primero', 0],
      ['segundo', 0],
    ]);
    const { mover_bloque } = await import('./EditorPersona');
    await puerto.reordenarBloques(A, [...mover_bloque(['c', 'a', 'b'], 2, -1), 'ajeno', 'no-existe']);
    expect(await orden()).toEqual([
      ['más viejo', 0],
      ['segundo', 1],
      ['primero', 2],
    ]);
    expect(await orden(OTRO)).toEqual([['de otro', 0]]);
  });

  it('activar un bloque que ya está así no escribe nada, ni updated_at', async () => {
    const { puerto } = await preparar();
    reloj('2026-05-01T00:00:00.000Z');
    await puerto.agregarBloque(A, 'faq', 'x');
    const [{ id }] = (await puerto.leer(A)).bloques;
    reloj('2026-05-02T00:00:00.000Z');
    await puerto.activarBloque(id, true);
    expect((await puerto.leer(A)).bloques[0]).toMatchObject({ is_active: 1, updated_at: '2026-05-01T00:00:00.000Z' });
    await puerto.activarBloque(id, false);
    expect((await puerto.leer(A)).bloques[0]).toMatchObject({ is_active: 0, updated_at: '2026-05-02T00:00:00.000Z' });
  });

  it('un fallo dentro del reordenamiento lo deshace entero', async () => {
    const { puerto } = await preparar();
    for (const texto of ['uno', 'dos', 'tres']) await puerto.agregarBloque(A, 'faq', texto);
    const ids = (await puerto.leer(A)).bloques.map((b) => b.id);
    let n = 0;
    servidor().fallas.push((o) => (String(o.args.sql).startsWith('UPDATE lunvare_persona SET priority') && ++n === 2 ? 'disk I/O error' : null));
    await expect(puerto.reordenarBloques(A, [ids[2], ids[1], ids[0]])).rejects.toThrow('disk I/O error');
    expect(await orden()).toEqual([
      ['uno', 0],
      ['dos', 1],
      ['tres', 2],
    ]);
  });
});

describe('mover_bloque', () => {
  it.each([
    [['a', 'b', 'c'], 0, 1, ['b', 'a', 'c']],
    [['a', 'b', 'c'], 2, -1, ['a', 'c', 'b']],
    [['a', 'b', 'c'], 0, -1, ['a', 'b', 'c']],
    [['a', 'b', 'c'], 2, 1, ['a', 'b', 'c']],
  ] as const)('%j moviendo %i por %i da %j', async (ids, i, paso, esperado) => {
    const { mover_bloque } = await import('./EditorPersona');
    expect(mover_bloque(ids, i, paso)).toEqual(esperado);
  });
});
