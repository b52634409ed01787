import { describe, expect, it } from 'vitest';

import { servidor_por_prueba } from '../../pruebas/servidor_por_prueba';
import { con_arista, minutos_de_espera, nuevo_nodo } from './lienzo';
import type { AristaLienzo } from './puerto_agente';


const nodos = [nuevo_nodo('n1', 'TaskBlock', 0, 0), nuevo_nodo('n2', 'ConditionalBlock', 10, 10), nuevo_nodo('n3', 'GoalBlock', 20, 20)];
const arista = (id: string, source: string, target: string, sourceHandle: string | null = null): AristaLienzo => ({ id, source, target, sourceHandle });

describe('la regla de las aristas', () => {
  it.each([
    ['una arista nueva se agrega', [], arista('e1', 'n1', 'n2'), ['e1']],
    ['la misma salida a la misma entrada queda una sola', [arista('e1', 'n1', 'n2')], arista('e2', 'n1', 'n2'), ['e1']],
    ['"yes" y "no" de un condicional pueden ir al mismo nodo', [arista('e1', 'n2', 'n3', 'yes')], arista('e2', 'n2', 'n3', 'no'), ['e1', 'e2']],
    ['la misma rama dos veces queda una', [arista('e1', 'n2', 'n3', 'yes')], arista('e2', 'n2', 'n3', 'yes'), ['e1']],
    ['un nodo nunca se une consigo mismo', [], arista('e1', 'n1', 'n1'), []],
    ['hacia un nodo que no está no se agrega', [], arista('e1', 'n1', 'fantasma'), []],
    ['desde un nodo que no está no se agrega', [], arista('e1', 'fantasma', 'n1'), []],
    [
      'las aristas colgadas se pierden al agregar otra',
      [arista('viejo1', 'n1', 'borrado'), arista('viejo2', 'borrado', 'n3'), arista('bien', 'n1', 'n3')],
      arista('e1', 'n2', 'n1', 'no'),
      ['bien', 'e1'],
    ],
    ['y también cuando la nueva no entra', [arista('viejo', 'n1', 'borrado')], arista('e1', 'n1', 'n1'), []],
  ] as const)('%s', (_caso, antes, nueva, despues) => {
    expect(con_arista(antes, nodos, nueva).map((a) => a.id)).toEqual(despues);
  });
});

describe('los datos de un bloque nuevo', () => {
  it('cada tipo lleva su tipo corto y etiqueta vacía; el condicional sus ramas y la espera 1 minuto', () => {
    expect(nuevo_nodo('a', 'ConditionalBlock', 1.5, 2)).toEqual({
      id: 'a',
      type: 'ConditionalBlock',
      position: { x: 1.5, y: 2 },
      data: { formData: { type: 'conditional', label: '', branches: { yes: '', no: '' } } },
    });
    expect(nuevo_nodo('b', 'DelayBlock', 0, 0).data.formData).toEqual({ type: 'delay', label: '', delayMinutes: 1 });
    expect(nuevo_nodo('c', 'FilterBlock', 0, 0).data.formData).toEqual({ type: 'filter', label: '' });
  });

  it.each([
    ['0', 1],
    ['', 1],
    ['  ', 1],
    ['abc', 1],
    ['-4', 1],
    ['1', 1],
    ['45', 45],
    ['2.5', 2.5],
  ])('la espera escrita %j se guarda como %d', (escrito, guardado) => {
    expect(minutos_de_espera(escrito)).toBe(guardado);
  });
});

describe('el lienzo guardado', () => {
  const servidor = servidor_por_prueba();

  it('sin fila se lee vacío; el primer guardado crea la fila y los siguientes la reemplazan, con JSON compacto', async () => {
    const { abrir_base } = await import('../datos');
    await abrir_base();
    await servidor().sql("INSERT INTO lunvare_agentes (id, name, cli, created_at, updated_at) VALUES ('a', 'x', 'claude', '2026-01-01T00:00:00.000Z', '2026-01-01T00:00:00.000Z')");
    const { puerto_agente } = await import('./puerto_agente');
    const p = puerto_agente();
    expect((await p.leer('a')).lienzo).toEqual({ nodes: [], edges: [], viewport: { x: 0, y: 0, zoom: 1 } });
    const lienzo = { nodes: [nuevo_nodo('n1', 'TaskBlock', 3.25, 4)], edges: [], viewport: { x: 0, y: 0, zoom: 1.75 } };
    await p.guardarLienzo('a', lienzo);
    await p.guardarLienzo('a', { ...lienzo, edges: [arista('e', 'n1', 'n1')] });
    expect(await servidor().sql('SELECT nodes, edges, viewport FROM lunvare_agente_canvas')).toEqual([
      {
        nodes: '[{"id":"n1","type":"TaskBlock","position":{"x":3.25,"y":4},"data":{"formData":{"type":"task","label":""}}}]',
        edges: '[{"id":"e","source":"n1","target":"n1","sourceHandle":null}]',
        viewport: '{"x":0,"y":0,"zoom":1.75}',
      },
    ]);
    expect((await p.leer('a')).lienzo.nodes).toEqual(lienzo.nodes);
  });
});
