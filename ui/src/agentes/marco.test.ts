import { describe, expect, it } from 'vitest';

import { servidor_por_prueba } from '../../pruebas/servidor_por_prueba';

const servidor = servidor_por_prueba();

const T = '2026-01-01T00:00:00.000Z';

async function agente(id: string, nombre: string, activo = 1, borrado: string | null = null) {
  await servidor().sql(
    "INSERT INTO lunvare_agentes (id, name, cli, is_active, created_at, updated_at, deleted_at) VALUES (?, ?, 'claude', ?, ?, ?, ?)",
    [id, nombre, activo, T, T, borrado],
  );
}

async function cargar(sondeo: () => Promise<'vinculado' | 'desvinculado' | 'desconocido'> = async () => 'desvinculado') {
  const { abrir_base } = await import('../datos');
  const { cargar_marco } = await import('./marco');
  return cargar_marco(await abrir_base(), sondeo);
}

describe('cargar_marco', () => {
  it('sin agentes activos y vivos no administra ninguno y cuenta 0 documentos', async () => {
    const { abrir_base } = await import('../datos');
    await abrir_base();
    await agente('p1', 'Pausado', 0);
    await agente('b1', 'Borrado', 1, T);
    expect(await cargar()).toEqual({ agenteActivo: null, documentos: 0, transporte: 'desvinculado', pausados: 1 });
  });

  it('administra el primero por nombre en el orden de la base ("Zeta" antes que "alfa"), con todos sus documentos', async () => {
    const { abrir_base } = await import('../datos');
    await abrir_base();
    await agente('z1', 'alfa');
    await agente('z2', 'Zeta');
    await agente('z0', 'Beta', 0);
    for (const [i, borrando] of [
      [1, 0],
      [2, 1],
    ]) {
      await servidor().sql(
        "INSERT INTO lunvare_documentos (id, agente_id, name, local_path, mime_type, size, pending_delete, created_at, updated_at) VALUES (?, 'z2', 'x.pdf', ?, 'application/pdf', 1, ?, ?, ?)",
        [`d${i}`, `/d${i}`, borrando, T, T],
      );
    }
    expect(await cargar(async () => 'vinculado')).toEqual({ agenteActivo: { id: 'z2', name: 'Zeta' }, documentos: 2, transporte: 'vinculado', pausados: 1 });
  });

  it('dos con el mismo nombre se deciden por id', async () => {
    const { abrir_base } = await import('../datos');
    await abrir_base();
    await agente('b', 'Ventas');
    await agente('a', 'Ventas');
    expect((await cargar()).agenteActivo).toEqual({ id: 'a', name: 'Ventas' });
  });
});
