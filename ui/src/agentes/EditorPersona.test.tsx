import { afterEach, describe, expect, it, vi } from 'vitest';

import { dibujar, pulsar, type Dibujo } from '../../pruebas/dibujar';
import { escribir, esperar } from '../../pruebas/formularios';
import { servidor_por_prueba } from '../../pruebas/servidor_por_prueba';
import { tipo_a_guardar } from './EditorPersona';

const servidor = servidor_por_prueba();
let d: Dibujo | null = null;

afterEach(async () => {
  await d?.cerrar();
  d = null;
});

const A = 'e6f7a8b9-c0d1-4e2f-8a3b-4c5d6e7f8091';

async function abrir() {
  const { abrir_base } = await import('../datos');
  await abrir_base();
  await servidor().sql("INSERT INTO lunvare_agentes (id, name, cli, created_at, updated_at) VALUES (?, 'Ventas', 'claude', '2026-01-01T00:00:00.000Z', '2026-01-01T00:00:00.000Z')", [A]);
  const { PestanaGeneral } = await import('./PestanaGeneral');
  const { puerto_agente } = await import('./puerto_agente');
  const onCambio = vi.fn();
  d = await dibujar(<PestanaGeneral agenteId={A} puerto={puerto_agente()} onCambio={onCambio} />);
  await esperar(() => d!.por('editor-persona') !== null);
  return onCambio;
}

const mostrados = () =>
  [...d!.raiz.querySelectorAll<HTMLElement>('.bloque')].map((b) => [b.querySelector('.insignia')?.textContent, b.querySelector('.bloque-texto')?.textContent]);
const guardados = () => servidor().sql('SELECT kind, content, priority, is_active FROM lunvare_persona ORDER BY priority') as Promise<{ priority: number }[]>;

describe('EditorPersona en la sección General', () => {
  it('agrega al final con 0 y 1, mueve reescribiendo las posiciones y activa o desactiva', async () => {
    const onCambio = await abrir();
    expect(d!.raiz.textContent).toContain('Todavía no hay bloques');
    const agregar = d!.por('bloque-agregar') as HTMLButtonElement;
    expect((d!.por('bloque-tipo') as HTMLInputElement).value).toBe('Instrucción');
    expect(agregar.disabled).toBe(true);
    await escribir(d!.por('bloque-texto'), '   ');
    expect(agregar.disabled).toBe(true);
    await escribir(d!.por('bloque-texto'), ' Saludá siempre. ');
    await pulsar(agregar);
    expect((d!.por('bloque-texto') as HTMLTextAreaElement).value).toBe('');
    await esperar(() => mostrados().length === 1);
    await escribir(d!.por('bloque-tipo'), ' faq ');
    await escribir(d!.por('bloque-texto'), '¿Hacen envíos? Sí.');
    await pulsar(agregar);
    await esperar(() => mostrados().length === 2);
    expect((d!.por('bloque-tipo') as HTMLInputElement).value).toBe(' faq ');
    expect(await guardados()).toEqual([
      { kind: 'instruction', content: ' Saludá siempre. ', priority: 0, is_active: 1 },
      { kind: 'faq', content: '¿Hacen envíos? Sí.', priority: 1, is_active: 1 },
    ]);
    expect(onCambio).toHaveBeenCalledTimes(2);

    const [primero, segundo] = [...d!.raiz.querySelectorAll<HTMLElement>('.bloque')].map((b) => b.dataset.testid!.replace('bloque-', ''));
    expect((d!.por(`bloque-subir-${primero}`) as HTMLButtonElement).disabled).toBe(true);
    expect((d!.por(`bloque-bajar-${segundo}`) as HTMLButtonElement).disabled).toBe(true);
    await pulsar(d!.por(`bloque-bajar-${primero}`));
    await esperar(() => mostrados()[0][0] === 'Pregunta frecuente');
    expect(mostrados()).toEqual([
      ['Pregunta frecuente', '¿Hacen envíos? Sí.'],
      ['Instrucción', ' Saludá siempre. '],
    ]);
    expect((await guardados()).map((f) => f.priority)).toEqual([0, 1]);

    expect(d!.por(`bloque-activar-${segundo}`)?.textContent).toBe('Desactivar');
    await pulsar(d!.por(`bloque-activar-${segundo}`));
    await esperar(() => d!.por(`bloque-activar-${segundo}`)?.textContent === 'Activar');
    expect(await servidor().sql('SELECT is_active FROM lunvare_persona WHERE id = ?', [segundo])).toEqual([{ is_active: 0 }]);
  });

  it('un fallo al agregar queda en el aviso de la sección y la lista muestra lo guardado', async () => {
    await abrir();
    servidor().fallas.push((o) => (String(o.args.sql).startsWith('INSERT INTO lunvare_persona') ? 'database is locked' : null));
    await escribir(d!.por('bloque-texto'), 'No entra');
    await pulsar(d!.por('bloque-agregar'));
    await esperar(() => d!.por('general-error') !== null);
    expect(d!.por('general-error')?.textContent).toBe('database is locked');
    expect(mostrados()).toEqual([]);
  });
});

describe('el tipo de un bloque', () => {
  const nombres: Record<string, string> = { instruction: 'Instruction', faq: 'FAQ', tono: 'Tone', item_to_remember: 'Fact to remember' };
  it.each([
    ['FAQ', 'faq'],
    [' fact to remember ', 'item_to_remember'],
    ['tone', 'tono'],
    ['instruction', 'instruction'],
    ['Promociones', 'Promociones'],
    ['  precios ', '  precios '],
  ])('escrito %j se guarda como %j', (escrito, guardado) => {
    expect(tipo_a_guardar(escrito, (k) => nombres[k])).toBe(guardado);
  });
});

