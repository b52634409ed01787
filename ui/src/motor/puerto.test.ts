import { describe, expect, it } from 'vitest';

import { servidor_con_agente } from '../../pruebas/servidor_por_prueba';

const T = '2026-01-01T00:00:00.000Z';
const ID = '6f1c2d3e-4b5a-4c6d-8e7f-901234567890';

const servidor = servidor_con_agente(ID);

describe('PuertoCli', { timeout: 30_000 }, () => {
  it('lee y guarda el CLI del agente', async () => {
    const { puerto_cli } = await import('./puerto');
    expect(await puerto_cli.leer(ID)).toBe('claude');
    await puerto_cli.guardar(ID, 'codex');
    expect(await puerto_cli.leer(ID)).toBe('codex');
    const [fila] = (await servidor().sql('SELECT updated_at FROM lunvare_agentes WHERE id = ?', [ID])) as { updated_at: string }[];
    expect(fila.updated_at > T).toBe(true);
  });

  it('guardar("gpt") falla con su texto antes de escribir nada', async () => {
    const { puerto_cli } = await import('./puerto');
    const antes = servidor().sentencias().length;
    await expect(puerto_cli.guardar(ID, 'gpt')).rejects.toThrow(new Error('CLI no soportado: gpt. Los válidos son claude y codex'));
    expect(servidor().sentencias().length).toBe(antes);
    expect(await servidor().sql('SELECT cli, updated_at FROM lunvare_agentes')).toEqual([{ cli: 'claude', updated_at: T }]);
  });

  it('un agente ausente, en la papelera o con otro valor no se lee, y guardarlo no toca filas', async () => {
    const { puerto_cli } = await import('./puerto');
    await expect(puerto_cli.leer('no-esta')).rejects.toThrow('el agente no-esta no existe o está en la papelera');
    await servidor().sql('UPDATE lunvare_agentes SET deleted_at = ? WHERE id = ?', [T, ID]);
    await expect(puerto_cli.leer(ID)).rejects.toThrow(`el agente ${ID} no existe o está en la papelera`);
    await expect(puerto_cli.guardar(ID, 'codex')).rejects.toThrow(`guardar CLI de ${ID}: la operación tocó 0 filas, esperaba 1`);
  });
});
