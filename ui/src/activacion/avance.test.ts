import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';

import { base_migrada } from '../../pruebas/base_migrada';
import { ServidorComandos } from '../../pruebas/servidor_comandos';

let servidor: ServidorComandos;
const migrada = base_migrada();

/** For a test whose subject is not the migration: its back end starts on a migrated copy. */
async function sobre_base_migrada() {
  await servidor.cerrar();
  servidor = await ServidorComandos.arrancar({}, { datos: await migrada() });
  servidor.instalar();
}

beforeEach(async () => {
  servidor = await ServidorComandos.arrancar();
  servidor.instalar();
  vi.resetModules();
});

afterEach(async () => {
  await servidor.cerrar();
});

const T = '2026-01-01T00:00:00.000Z';

async function medir() {
  const { avance_activacion, a_avance } = await import('./avance');
  const m = await avance_activacion();
  return { m, avance: a_avance(m) };
}

async function agente(id: string, creado: string, contexto: string, borrado: string | null = null) {
  await servidor.sql(
    "INSERT INTO lunvare_agentes (id, name, cli, context, created_at, updated_at, deleted_at) VALUES (?, ?, 'claude', ?, ?, ?, ?)",
    [id, id, contexto, creado, creado, borrado],
  );
}

// A fresh installation's test sends all 34 migrations to the real back end, which on a
// busy machine takes more than the default 5 s.
describe('avance_activacion', { timeout: 30_000 }, () => {
  it('una instalación nueva: abre y migra la base, y todo pende salvo el canal, que no se sabe sin respuesta', async () => {
    servidor.fallas.push((o) => (o.cmd === 'lunvare_transporte_estado' ? 'sin canal' : null));
    const { m, avance } = await medir();
    expect(m).toEqual({ cuentaVerificada: false, canalVinculado: null, atencionCanal: null, documentos: 0, agenteConfigurado: false });
    expect(avance).toEqual({ cuenta: 'pendiente', canales: 'no_se_sabe', documentos: 'pendiente', agente: 'pendiente', atencionCanal: null });
    expect(await servidor.sql('PRAGMA user_version')).toEqual([{ user_version: 34 }]);
  });

  it('mide el primer agente vivo por creación: sus documentos sin borrar y si sus instrucciones no están en blanco', async () => {
    await sobre_base_migrada();
    const { abrir_base } = await import('../datos');
    await abrir_base();
    await agente('b-borrado', '2025-01-01T00:00:00.000Z', 'tiene contexto', T);
    await agente('c-segundo', '2026-02-01T00:00:00.000Z', 'tiene contexto');
    await agente('a-primero', T, '  \n\t ');
    await servidor.sql(
      "INSERT INTO lunvare_documentos (id, agente_id, name, local_path, mime_type, size, pending_delete, embedding_status, created_at, updated_at) VALUES ('d1', 'a-primero', 'x.pdf', '/x', 'application/pdf', 1, 0, 'failed', ?, ?), ('d2', 'a-primero', 'y.pdf', '/y', 'application/pdf', 1, 1, 'pending', ?, ?)",
      [T, T, T, T],
    );
    await servidor.sql(
      "INSERT INTO lunvare_cuenta (id, nombre, email, empresa, verificado_en, created_at, updated_at) VALUES ('local', 'Ana', 'ana@example.com', 'Tienda', ?, ?, ?)",
      [T, T, T],
    );
    const { m, avance } = await medir();
    expect(m).toMatchObject({ cuentaVerificada: true, documentos: 1, agenteConfigurado: false });
    expect(avance).toMatchObject({ cuenta: 'hecho', documentos: 'hecho', agente: 'pendiente' });

    await servidor.sql("UPDATE lunvare_agentes SET context = 'Vendemos pan.' WHERE id = 'a-primero'");
    expect((await medir()).avance.agente).toBe('hecho');
  });

  it('cada lectura falla por su cuenta y solo deja sin saber sus propios pasos', async () => {
    await sobre_base_migrada();
    const { abrir_base } = await import('../datos');
    await abrir_base();
    servidor.fallas.push((o) => (/FROM lunvare_agentes/.test(String(o.args.sql)) ? 'database is locked' : null));
    const { avance } = await medir();
    expect(avance).toMatchObject({ cuenta: 'pendiente', documentos: 'no_se_sabe', agente: 'no_se_sabe' });
  });
});
