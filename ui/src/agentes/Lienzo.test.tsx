import { act } from 'react';
import { afterEach, describe, expect, it, vi } from 'vitest';

import { dibujar, pulsar, type Dibujo } from '../../pruebas/dibujar';
import { escribir } from '../../pruebas/formularios';
import type { Idioma } from '../i18n/idiomas';
import { Lienzo } from './Lienzo';
import { lienzo_vacio, type DatosLienzo } from './puerto_agente';

let d: Dibujo | null = null;
afterEach(async () => {
  await d?.cerrar();
  d = null;
  vi.useRealTimers();
});

async function abrir(inicial: DatosLienzo = lienzo_vacio(), idioma: Idioma = 'es') {
  vi.useFakeTimers({ toFake: ['setTimeout', 'clearTimeout'] });
  const guardados: DatosLienzo[] = [];
  let n = 0;
  d = await dibujar(<Lienzo inicial={inicial} guardar={async (l) => void guardados.push(l)} nuevoId={() => `id-${++n}`} />, idioma);
  return guardados;
}

/** A drop on the board with the drag data given (type → text) at a point of the board. */
async function soltar(datos: Record<string, string>, x = 120.5, y = 80) {
  const e = new Event('drop', { bubbles: true, cancelable: true });
  Object.assign(e, { clientX: x, clientY: y, dataTransfer: { getData: (tipo: string) => datos[tipo] ?? '', types: Object.keys(datos) } });
  await act(async () => {
    d!.por('lienzo-tablero')!.dispatchEvent(e);
  });
}

const nodos = () => [...d!.raiz.querySelectorAll<HTMLElement>('.lienzo-nodo')].map((n) => n.querySelector('strong')?.textContent);
const esperarGuardado = () => act(async () => vi.advanceTimersByTime(1500));

describe('Lienzo', () => {
  it('la paleta tiene los siete tipos en orden, con su nombre en el idioma, y arrastrar pone el tipo bajo "application/reactflow"', async () => {
    await abrir();
    const piezas = [...d!.raiz.querySelectorAll<HTMLElement>('.lienzo-pieza')];
    expect(piezas.map((p) => [p.dataset.testid, p.textContent])).toEqual([
      ['paleta-TriggerBlock', 'Disparador'],
      ['paleta-TaskBlock', 'Tarea'],
      ['paleta-ActionBlock', 'Acción'],
      ['paleta-ConditionalBlock', 'Condición'],
      ['paleta-DelayBlock', 'Espera'],
      ['paleta-GoalBlock', 'Objetivo'],
      ['paleta-FilterBlock', 'Filtro'],
    ]);
    const puesto: Record<string, string> = {};
    const e = new Event('dragstart', { bubbles: true });
    Object.assign(e, { dataTransfer: { setData: (t: string, v: string) => (puesto[t] = v), effectAllowed: '' } });
    await act(async () => {
      piezas[4].dispatchEvent(e);
    });
    expect(puesto).toEqual({ 'application/reactflow': 'DelayBlock' });
  });

  it.each([
    ['es-ES', 'Condición', ['sí', 'no']],
    ['en', 'Condition', ['yes', 'no']],
    ['fr', 'Condition', ['oui', 'non']],
    ['zh', '条件', ['是', '否']],
  ] as const)('en %s el bloque, su título y sus salidas se leen en ese idioma; se guarda el tipo y la rama de siempre', async (idioma, titulo, ramas) => {
    const guardados = await abrir(lienzo_vacio(), idioma);
    await soltar({ 'application/reactflow': 'ConditionalBlock' }, 40, 30);
    expect(nodos()).toEqual([titulo]);
    expect([...d!.raiz.querySelectorAll('.lienzo-salida')].map((b) => b.textContent)).toEqual(ramas);
    await pulsar(d!.por('nodo-id-1'));
    expect(d!.por('lienzo-config')?.querySelector('h5')?.textContent).toContain(titulo);
    await esperarGuardado();
    expect(guardados.at(-1)!.nodes[0].type).toBe('ConditionalBlock');
  });

  it('un tipo guardado que la paleta no conoce se muestra con su nombre guardado', async () => {
    const inicial = lienzo_vacio();
    inicial.nodes.push({ id: 'x', type: 'ViejoBlock', position: { x: 0, y: 0 }, data: { formData: { type: 'viejo', label: '' } } });
    await abrir(inicial);
    expect(nodos()).toEqual(['ViejoBlock']);
  });

  it.each([
    ['un archivo', { Files: '' }],
    ['un texto', { 'text/plain': 'TaskBlock' }],
    ['un tipo que no es de la paleta', { 'application/reactflow': 'OtroBlock' }],
  ])('soltar %s no agrega nada ni guarda', async (_caso, datos) => {
    const guardados = await abrir();
    await soltar(datos);
    await esperarGuardado();
    expect(nodos()).toEqual([]);
    expect(guardados).toEqual([]);
  });

  it('soltar un tipo agrega el bloque en el punto, lo guarda a los 1,5 s y une salida con entrada', async () => {
    const guardados = await abrir();
    await soltar({ 'application/reactflow': 'ConditionalBlock' }, 40.5, 30);
    await soltar({ 'application/reactflow': 'GoalBlock' }, 300, 200);
    expect(nodos()).toEqual(['Condición', 'Objetivo']);
    expect(d!.por('nodo-id-1')?.style.left).toBe('40.5px');
    await act(async () => vi.advanceTimersByTime(1499));
    expect(guardados).toEqual([]);
    await act(async () => vi.advanceTimersByTime(1));
    expect(guardados.length).toBe(1);
    expect(guardados[0].nodes[0]).toEqual({
      id: 'id-1',
      type: 'ConditionalBlock',
      position: { x: 40.5, y: 30 },
      data: { formData: { type: 'conditional', label: '', branches: { yes: '', no: '' } } },
    });

    // "yes" and "no" both to the goal, "yes" twice: two edges.
    for (const rama of ['yes', 'no', 'yes']) {
      await pulsar(d!.por(`salida-id-1-${rama}`));
      expect(d!.por('lienzo-tablero')?.dataset.enlazando).toBe('si');
      await pulsar(d!.por('entrada-id-2'));
    }
    // A link to its own input only ends the link.
    await pulsar(d!.por('salida-id-2-'));
    await pulsar(d!.por('entrada-id-2'));
    expect(d!.por('lienzo-tablero')?.dataset.enlazando).toBeUndefined();
    await esperarGuardado();
    expect(guardados.at(-1)!.edges).toEqual([
      { id: 'id-3', source: 'id-1', target: 'id-2', sourceHandle: 'yes' },
      { id: 'id-4', source: 'id-1', target: 'id-2', sourceHandle: 'no' },
    ]);
    expect(d!.raiz.querySelectorAll('line[data-arista]').length).toBe(2);
  });

  it('arrastrar el puntero de una salida a otra entrada une; soltar en el tablero o salir de él no', async () => {
    const guardados = await abrir();
    await soltar({ 'application/reactflow': 'TaskBlock' }, 10, 10);
    await soltar({ 'application/reactflow': 'GoalBlock' }, 200, 10);
    const puntero = async (tipo: string, el: Element | null) => {
      await act(async () => {
        el!.dispatchEvent(new MouseEvent(tipo, { bubbles: true, clientX: 50, clientY: 60 }));
      });
    };
    const tablero = d!.por('lienzo-tablero');
    await puntero('pointerdown', d!.por('salida-id-1-'));
    await puntero('pointermove', tablero);
    expect(d!.raiz.querySelector('.lienzo-pendiente')).not.toBeNull();
    await puntero('pointerup', tablero);
    expect(tablero?.dataset.enlazando).toBeUndefined();
    await puntero('pointerdown', d!.por('salida-id-1-'));
    await act(async () => {
      tablero!.dispatchEvent(new MouseEvent('pointerout', { bubbles: true, relatedTarget: document.body }));
    });
    expect(tablero?.dataset.enlazando).toBeUndefined();
    await puntero('pointerdown', d!.por('salida-id-1-'));
    await puntero('pointerup', d!.por('entrada-id-2'));
    expect(tablero?.dataset.enlazando).toBeUndefined();
    await esperarGuardado();
    expect(guardados.at(-1)!.edges).toEqual([{ id: 'id-3', source: 'id-1', target: 'id-2', sourceHandle: null }]);
  });

  it('el bloque elegido se configura: etiqueta, y minutos de espera nunca por debajo de 1; el zoom se guarda', async () => {
    const guardados = await abrir();
    await soltar({ 'application/reactflow': 'DelayBlock' });
    await pulsar(d!.por('nodo-id-1'));
    expect(d!.por('nodo-id-1')?.dataset.elegido).toBe('si');
    expect(d!.por('lienzo-config')?.querySelector('h5')?.textContent).toBe('Configuración de Espera');
    await escribir(d!.por('lienzo-etiqueta'), 'Esperar respuesta');
    await escribir(d!.por('lienzo-minutos'), '0');
    await esperarGuardado();
    expect(guardados.at(-1)!.nodes[0].data.formData).toEqual({ type: 'delay', label: 'Esperar respuesta', delayMinutes: 1 });
    await escribir(d!.por('lienzo-minutos'), '30');
    await escribir(d!.por('lienzo-zoom'), '1.25');
    await esperarGuardado();
    expect(guardados.at(-1)!.nodes[0].data.formData.delayMinutes).toBe(30);
    expect(guardados.at(-1)!.viewport).toEqual({ x: 0, y: 0, zoom: 1.25 });
  });

  it('al cerrarse guarda lo pendiente', async () => {
    const guardados = await abrir();
    await soltar({ 'application/reactflow': 'TaskBlock' });
    await d!.cerrar();
    d = null;
    expect(guardados.map((l) => l.nodes.length)).toEqual([1]);
  });
});
