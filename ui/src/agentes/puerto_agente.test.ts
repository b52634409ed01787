import { describe, expect, it } from 'vitest';

import { servidor_por_prueba } from '../../pruebas/servidor_por_prueba';

const servidor = servidor_por_prueba();

const T = '2026-01-01T00:00:00.000Z';

async function con_agente(id = 'a7d1c2b3-0e4f-4a5b-8c6d-7e8f9a0b1c2d', extra = '') {
  const datos = await import('../datos');
  const m = await import('./puerto_agente');
  await datos.abrir_base();
  await servidor().sql(
    `INSERT INTO lunvare_agentes (id, name, cli, created_at, updated_at${extra ? ', deleted_at' : ''}) VALUES (?, 'Ventas', 'claude', ?, ?${extra ? ', ?' : ''})`,
    extra ? [id, T, T, extra] : [id, T, T],
  );
  return { id, ...m, puerto: m.puerto_agente() };
}

const config = (id: string) =>
  servidor().sql(
    'SELECT customer_journey, pronoun_type, send_to_human_message, enable_follow_up, follow_up, timezone FROM lunvare_agente_config WHERE agente_id = ?',
    [id],
  );

describe('leer', () => {
  it('un agente nuevo se lee con instrucciones vacías, sin bloques, el lienzo vacío y los ajustes por defecto', async () => {
    const { id, puerto } = await con_agente();
    expect(await puerto.leer(id)).toEqual({
      context: '',
      bloques: [],
      lienzo: { nodes: [], edges: [], viewport: { x: 0, y: 0, zoom: 1 } },
      config: {
        agente_id: id,
        customer_journey: '',
        pronoun_type: 'tú',
        send_to_human_message: '',
        enable_follow_up: 0,
        follow_up: '{}',
        timezone: '',
      },
    });
    expect((await puerto.leer('no-existe')).context).toBe('');
  });
});

describe('ajustes', () => {
  it('guardar el traspaso en un agente sin ajustes crea la fila con "tú", journey vacío y seguimiento apagado', async () => {
    const { id, puerto } = await con_agente();
    await puerto.guardarTraspaso(id, 'Te paso con una persona.');
    expect(await config(id)).toEqual([
      {
        customer_journey: '',
        pronoun_type: 'tú',
        send_to_human_message: 'Te paso con una persona.',
        enable_follow_up: 0,
        follow_up: '{}',
        timezone: '',
      },
    ]);
    await puerto.guardarJourney(id, 'Saluda y pregunta qué busca.', 'usted');
    await puerto.guardarTraspaso(id, 'Otra vez.');
    expect(await config(id)).toEqual([expect.objectContaining({ customer_journey: 'Saluda y pregunta qué busca.', pronoun_type: 'usted', send_to_human_message: 'Otra vez.' })]);
  });

  it('el seguimiento guarda el interruptor, la zona tal cual y el objeto compacto; sin zona con el interruptor encendido falla', async () => {
    const { id, puerto } = await con_agente();
    await puerto.guardarSeguimiento(id, true, ' America/Costa_Rica', { agent_name: 'Ana', days_after_last_message: 3, agent_gender: null });
    expect(await config(id)).toEqual([
      expect.objectContaining({
        enable_follow_up: 1,
        timezone: ' America/Costa_Rica',
        follow_up: '{"agent_name":"Ana","days_after_last_message":3,"agent_gender":null}',
      }),
    ]);
    await expect(puerto.guardarSeguimiento(id, true, '', {})).rejects.toThrow(/CHECK constraint failed/);
    await puerto.guardarSeguimiento(id, false, '', null);
    expect(await config(id)).toEqual([expect.objectContaining({ enable_follow_up: 0, timezone: '', follow_up: '{}' })]);
  });

  it.each([
    ['[1,2]', {}],
    ['null', {}],
    ['"texto"', {}],
    ['{no es json', {}],
    ['{"agent_name":"Ana","otra":1}', { agent_name: 'Ana', otra: 1 }],
  ])('el seguimiento guardado %s se abre como %j', async (texto, objeto) => {
    const { objeto_seguimiento } = await import('./puerto_agente');
    expect(objeto_seguimiento(texto)).toEqual(objeto);
  });

  it('zonas_horarias da la zona de cada agente con ajustes', async () => {
    const { id, puerto, zonas_horarias } = await con_agente();
    const { abrir_base } = await import('../datos');
    await puerto.guardarSeguimiento(id, true, 'America/Lima', {});
    expect(await zonas_horarias(await abrir_base())).toEqual(new Map([[id, 'America/Lima']]));
  });
});

describe('instrucciones', () => {
  it('se guardan también en un agente de la papelera; un agente que ya no está falla y no escribe nada', async () => {
    const { id, puerto } = await con_agente('b1e2d3c4-5a6b-4c7d-8e9f-0a1b2c3d4e5f', T);
    await puerto.guardarContexto(id, 'Vendemos pan.');
    expect(await servidor().sql('SELECT context FROM lunvare_agentes WHERE id = ?', [id])).toEqual([{ context: 'Vendemos pan.' }]);
    await expect(puerto.guardarContexto('se-fue', 'x')).rejects.toThrow('el agente se-fue ya no existe: el prompt NO se guardó');
  });
});
