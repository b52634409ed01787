import { afterEach, describe, expect, it, vi } from 'vitest';

import { asentar, dibujar, pulsar, type Dibujo } from '../../pruebas/dibujar';
import { dejar, escribir, esperar } from '../../pruebas/formularios';
import { servidor_por_prueba } from '../../pruebas/servidor_por_prueba';
import type { PuertoAgentes } from './puerto_agentes';

const servidor = servidor_por_prueba();
let d: Dibujo | null = null;

afterEach(async () => {
  await d?.cerrar();
  d = null;
});

async function abrir(envolver: (p: PuertoAgentes) => PuertoAgentes = (p) => p) {
  const { ListaAgentes } = await import('./ListaAgentes');
  const { puerto_agentes } = await import('./puerto_agentes');
  const onCambio = vi.fn();
  d = await dibujar(<ListaAgentes puerto={envolver(puerto_agentes())} onCambio={onCambio} />);
  await esperar(() => !d!.raiz.textContent!.includes('Leyendo…'));
  return onCambio;
}

const nombres = () => [...d!.raiz.querySelectorAll<HTMLInputElement>('.agente-nombre-campo')].map((c) => c.value);
const filasPapelera = () => [...d!.raiz.querySelectorAll('[data-testid^="papelera-"] .agente-nombre')].map((c) => c.textContent);
const boton = (prefijo: string) => d!.raiz.querySelector<HTMLButtonElement>(`[data-testid^="${prefijo}-"]`);

describe('ListaAgentes', () => {
  it('crea desde el formulario, renombra al dejar el campo, duplica y lleva a la papelera tras confirmar', async () => {
    const onCambio = await abrir();
    expect(d!.por('agentes-vacio')?.textContent).toBe('Todavía no hay agentes');
    expect(d!.por('agentes-papelera')?.textContent).toBe('Papelera (0)');

    await pulsar(d!.por('agentes-nuevo'));
    expect(document.activeElement).toBe(d!.por('agente-nuevo-nombre'));
    const crear = d!.por('agente-nuevo-crear') as HTMLButtonElement;
    await escribir(d!.por('agente-nuevo-nombre'), '   ');
    expect(crear.disabled).toBe(true);
    await escribir(d!.por('agente-nuevo-nombre'), '  Ventas ');
    await pulsar(crear);
    await esperar(() => nombres().length === 1);
    expect(nombres()).toEqual(['Ventas']);
    expect(d!.por('agente-nuevo')).toBeNull();
    expect(onCambio).toHaveBeenCalledTimes(1);

    const campo = d!.raiz.querySelector('.agente-nombre-campo')!;
    await escribir(campo, '   ');
    await dejar(campo);
    await esperar(() => onCambio.mock.calls.length === 2);
    expect(nombres()).toEqual(['Ventas']); // a blank entry stores nothing and shows the stored name
    await escribir(campo, 'Ventas y más');
    await dejar(campo);
    await esperar(() => nombres()[0] === 'Ventas y más');
    expect(await servidor().sql('SELECT name FROM lunvare_agentes')).toEqual([{ name: 'Ventas y más' }]);

    await pulsar(boton('duplicar'));
    await esperar(() => nombres().length === 2);
    expect(nombres()).toEqual(['Ventas y más', 'Ventas y más (copia)']);

    await pulsar(boton('eliminar'));
    expect(d!.por('confirmacion')?.getAttribute('role')).toBe('alertdialog');
    expect(d!.por('confirmacion')?.textContent).toContain(
      'Se va a eliminar «Ventas y más». Queda en la papelera con sus conversaciones y documentos; se puede restaurar.',
    );
    await pulsar(d!.por('confirmacion-no'));
    expect(d!.por('confirmacion')).toBeNull();
    await pulsar(boton('eliminar'));
    await pulsar(d!.por('confirmacion-si'));
    await esperar(() => nombres().length === 1);
    expect(d!.por('agentes-papelera')?.textContent).toBe('Papelera (1)');
  });

  it('en la papelera restaura al momento, y vaciar pregunta con la cantidad y borra para siempre', async () => {
    const { abrir_base } = await import('../datos');
    await abrir_base();
    const T = '2026-01-01T00:00:00.000Z';
    for (const [id, nombre, borrado, activo] of [
      ['a1', 'Ana', T, 0],
      ['b1', 'Beto', '2026-02-01T00:00:00.000Z', 1],
    ] as const) {
      await servidor().sql(
        "INSERT INTO lunvare_agentes (id, name, cli, is_active, created_at, updated_at, deleted_at) VALUES (?, ?, 'claude', ?, ?, ?, ?)",
        [id, nombre, activo, T, T, borrado],
      );
    }
    await abrir();
    await pulsar(d!.por('agentes-papelera'));
    expect(d!.raiz.querySelector('h2')?.textContent).toBe('Papelera');
    expect(d!.por('agentes-nuevo')).toBeNull();
    expect(filasPapelera()).toEqual(['Beto', 'Ana']);
    expect(d!.por('papelera-a1')?.querySelector('.insignia')?.textContent).toBe('pausado');

    await pulsar(d!.por('restaurar-b1'));
    await esperar(() => filasPapelera().length === 1);
    await pulsar(d!.por('purgar-a1'));
    expect(d!.por('confirmacion')?.textContent).toContain('Se va a borrar «Ana» para siempre');
    await pulsar(d!.por('agentes-papelera')); // back to the list drops the question
    expect(d!.por('confirmacion')).toBeNull();
    expect(nombres()).toEqual(['Beto']);

    await pulsar(d!.por('agentes-papelera'));
    await pulsar(d!.por('papelera-vaciar'));
    expect(d!.por('confirmacion')?.textContent).toContain('Se va a borrar para siempre 1 agente de la papelera');
    await pulsar(d!.por('confirmacion-si'));
    await esperar(() => d!.por('agentes-vacio') !== null);
    expect(d!.por('agentes-vacio')?.textContent).toBe('La papelera está vacía');
    expect(await servidor().sql('SELECT id FROM lunvare_agentes')).toEqual([{ id: 'b1' }]);
  });

  it('las acciones van en orden; un fallo queda en el aviso hasta que otra acción sale bien', async () => {
    let soltar: () => void = () => {};
    const traba = new Promise<void>((r) => (soltar = r));
    const onCambio = await abrir((p) => ({
      ...p,
      crear: async (nombre) => {
        if (nombre === 'Lento') await traba;
        return p.crear(nombre);
      },
    }));
    for (const nombre of ['Lento', 'Rápido']) {
      await pulsar(d!.por('agentes-nuevo'));
      await escribir(d!.por('agente-nuevo-nombre'), nombre);
      await pulsar(d!.por('agente-nuevo-crear'));
    }
    await asentar(20);
    expect(nombres()).toEqual([]);
    soltar();
    await esperar(() => nombres().length === 2);
    expect(nombres()).toEqual(['Lento', 'Rápido']);
    expect(onCambio).toHaveBeenCalledTimes(2);

    servidor().fallas.push((o) => (/^INSERT INTO lunvare_agentes/.test(String(o.args.sql)) ? 'database is locked' : null));
    await pulsar(boton('duplicar'));
    await esperar(() => d!.por('agentes-error') !== null);
    expect(d!.por('agentes-error')?.textContent).toBe('database is locked');
    expect(onCambio).toHaveBeenCalledTimes(3);
    servidor().fallas.length = 0;
    await pulsar(boton('duplicar'));
    await esperar(() => nombres().length === 3);
    expect(d!.por('agentes-error')).toBeNull();
  });

  it('si la lectura falla muestra el texto del fallo', async () => {
    servidor().fallas.push((o) => (/FROM lunvare_agentes/.test(String(o.args.sql)) ? 'disk I/O error' : null));
    await abrir();
    expect(d!.por('agentes-error')?.textContent).toBe('disk I/O error');
    expect(d!.por('agentes-vacio')).toBeNull();
  });

  it('la fila del agente que recibe WhatsApp lo dice junto a su botón de pausa, y lo sigue al cambiar de dueño', async () => {
    const { abrir_base } = await import('../datos');
    await abrir_base();
    const T = '2026-01-01T00:00:00.000Z';
    for (const [id, nombre] of [
      ['a1', 'Mostrador'],
      ['b1', 'Ventas'],
    ] as const) {
      await servidor().sql(
        "INSERT INTO lunvare_agentes (id, name, cli, is_active, created_at, updated_at) VALUES (?, ?, 'claude', 1, ?, ?)",
        [id, nombre, T, T],
      );
    }
    await servidor().sql("INSERT INTO lunvare_canal (id, agente_id, created_at, updated_at) VALUES ('local', 'a1', ?, ?)", [T, T]);
    const { ListaAgentes } = await import('./ListaAgentes');
    const { puerto_agentes } = await import('./puerto_agentes');
    const { useState } = await import('react');
    const puerto = puerto_agentes();
    function ConRevision() {
      const [revision, fijarRevision] = useState(0);
      return (
        <>
          <button type="button" data-testid="otra-revision" onClick={() => fijarRevision((r) => r + 1)} />
          <ListaAgentes puerto={puerto} revision={revision} />
        </>
      );
    }
    d = await dibujar(<ConRevision />);
    const frase = 'Este agente recibe los mensajes de WhatsApp: mientras esté pausado, lo que te escriban no entra a la bandeja.';
    const avisos = () => [...d!.raiz.querySelectorAll('[data-testid^="canal-de-"]')].map((p) => [p.closest('li')?.dataset.testid, p.textContent]);
    await esperar(() => avisos().length === 1);
    expect(avisos()).toEqual([['agente-a1', frase]]);
    // Paused, the row still says it: what comes in stays out until it is resumed.
    await pulsar(d!.por('pausar-a1'));
    await esperar(() => d!.por('reanudar-a1') !== null);
    expect(avisos()).toEqual([['agente-a1', frase]]);
    // The channel handed to another agent elsewhere: the next revision moves the sentence.
    await servidor().sql("UPDATE lunvare_canal SET agente_id = 'b1' WHERE id = 'local'");
    await pulsar(d!.por('otra-revision'));
    await esperar(() => avisos()[0]?.[0] === 'agente-b1');
    expect(avisos()).toEqual([['agente-b1', frase]]);
  });
});
