import { act } from 'react';
import { afterEach, describe, expect, it, vi } from 'vitest';

import { asentar, dibujar, pulsar, type Dibujo } from '../../../pruebas/dibujar';
import { buscar_actualizacion, porcentaje, type Actualizacion, type EventoDescarga, type ResultadoBusqueda } from './actualizacion';
import { PuertaActualizacion, type RutinasActualizacion } from './PuertaActualizacion';

/** An update whose download the test drives: events in, then success or failure. */
function descarga_manual() {
  const intentos: { evento(e: EventoDescarga): void; terminar(): void; fallar(): void }[] = [];
  const actualizacion: Actualizacion = { version: '0.2.0', descargar_e_instalar: async () => {} };
  const instalar = vi.fn(
    (_a: Actualizacion, al_evento: (e: EventoDescarga) => void) =>
      new Promise<void>((ok, error) => {
        intentos.push({ evento: al_evento, terminar: ok, fallar: () => error(new Error('firma inválida')) });
      }),
  );
  return { actualizacion, instalar, intentos };
}

let d: Dibujo | null = null;
afterEach(async () => {
  await d?.cerrar();
  d = null;
});

async function puerta(resultado: Promise<ResultadoBusqueda>, extra: Partial<RutinasActualizacion> = {}) {
  const rutinas: RutinasActualizacion = {
    buscar: () => resultado,
    instalar: vi.fn(async () => {}),
    abrir_manual: vi.fn(),
    ...extra,
  };
  d = await dibujar(
    <PuertaActualizacion rutinas={rutinas}>
      <button type="button" data-testid="de-la-app">
        app
      </button>
    </PuertaActualizacion>,
  );
  await asentar();
  return { d, rutinas };
}

const rotulo = () => d!.por('updater-rotulo')?.textContent;

describe('porcentaje', () => {
  it.each([
    [0, 0, null],
    [10, 0, null],
    [50, 200, 25],
    [1, 3, 33],
    [1, 200, 1], // 0.5 goes up
    [3, 8, 38], // 37.5 goes up
    [199, 200, 100], // 99.5 goes up
    [250, 200, 100], // more than announced: capped
  ])('%d de %d: %s', (descargados, total, esperado) => {
    expect(porcentaje(descargados, total)).toBe(esperado);
  });
});

describe('PuertaActualizacion', () => {
  it('muestra "Comprobando la versión…" y desaparece si no hay nada nuevo, con la aplicación usable', async () => {
    let responder!: (r: ResultadoBusqueda) => void;
    await puerta(new Promise((r) => (responder = r)));
    expect(d!.por('puerta-actualizacion')?.textContent).toContain('Comprobando la versión…');
    expect(d!.por('de-la-app')).not.toBeNull();
    await act(async () => responder({ estado: 'current' }));
    expect(d!.por('puerta-actualizacion')).toBeNull();
    expect(d!.por('de-la-app')).not.toBeNull();
  });

  it('una comprobación fallida deja pasar igual, sin mensaje', async () => {
    await puerta(Promise.resolve({ estado: 'unavailable' }));
    expect(d!.por('puerta-actualizacion')).toBeNull();
  });

  it('sin tamaño anunciado la barra es indeterminada y el rótulo no lleva número; con tamaño, a lo sumo 100%', async () => {
    const m = descarga_manual();
    await puerta(Promise.resolve({ estado: 'available', actualizacion: m.actualizacion }), { instalar: m.instalar });
    expect(d!.por('updater-version')?.textContent).toBe('Nueva versión: 0.2.0');
    expect(document.activeElement).toBe(d!.por('updater-instalar'));
    await pulsar(d!.por('updater-instalar'));
    await act(async () => m.intentos[0].evento({ event: 'Started', data: {} }));
    await act(async () => m.intentos[0].evento({ event: 'Progress', data: { chunkLength: 4096 } }));
    expect(d!.por('updater-barra')?.className).toContain('puerta-barra-indeterminada');
    expect(rotulo()).toBe('Descargando…');
    expect((d!.por('updater-instalar') as HTMLButtonElement).disabled).toBe(true);

    // A retry after a failure announces a size this time, and sends more than it said.
    await act(async () => m.intentos[0].fallar());
    await pulsar(d!.por('updater-instalar'));
    await act(async () => m.intentos[1].evento({ event: 'Started', data: { contentLength: 200 } }));
    await act(async () => m.intentos[1].evento({ event: 'Progress', data: { chunkLength: 1 } }));
    expect(rotulo()).toBe('Descargando… 1%');
    await act(async () => m.intentos[1].evento({ event: 'Progress', data: { chunkLength: 249 } }));
    expect(rotulo()).toBe('Descargando… 100%');
    expect((d!.por('updater-barra')?.firstElementChild as HTMLElement).style.width).toBe('100%');
  });

  it('dos pulsaciones seguidas de «Actualizar y reiniciar» hacen una sola descarga', async () => {
    const m = descarga_manual();
    await puerta(Promise.resolve({ estado: 'available', actualizacion: m.actualizacion }), { instalar: m.instalar });
    const boton = d!.por('updater-instalar')!;
    await act(async () => {
      boton.click();
      boton.click();
    });
    await pulsar(d!.por('updater-instalar'));
    expect(m.instalar).toHaveBeenCalledTimes(1);
  });

  it('un fallo tras Finished pasa de instalando a fallido; Reintentar descarga de nuevo y el instalador se abre a mano', async () => {
    const m = descarga_manual();
    const { rutinas } = await puerta(Promise.resolve({ estado: 'available', actualizacion: m.actualizacion }), {
      instalar: m.instalar,
    });
    await pulsar(d!.por('updater-instalar'));
    await act(async () => m.intentos[0].evento({ event: 'Finished' }));
    expect(rotulo()).toBe('Instalando y preparando el reinicio…');
    await act(async () => m.intentos[0].fallar());
    expect(d!.por('puerta-actualizacion')?.dataset.fase).toBe('failed');
    expect(d!.por('puerta-actualizacion')?.textContent).toContain('No se pudo completar la actualización.');
    expect(d!.por('puerta-actualizacion')?.textContent).not.toContain('firma inválida');
    expect(d!.por('updater-instalar')?.textContent).toBe('Reintentar');
    expect(document.activeElement).toBe(d!.por('updater-instalar'));
    await pulsar(d!.por('updater-manual'));
    expect(rutinas.abrir_manual).toHaveBeenCalledTimes(1);
    await pulsar(d!.por('updater-instalar'));
    expect(m.instalar).toHaveBeenCalledTimes(2);
    expect(d!.por('puerta-actualizacion')?.dataset.fase).toBe('downloading');
  });

  it('con la tarjeta a la vista ninguna tecla llega a la aplicación y Escape no hace nada', async () => {
    const m = descarga_manual();
    await puerta(Promise.resolve({ estado: 'available', actualizacion: m.actualizacion }), { instalar: m.instalar });
    const oidas: string[] = [];
    const oir = (e: KeyboardEvent) => oidas.push(`${(e.target as HTMLElement).dataset.testid}:${e.key}`);
    document.addEventListener('keydown', oir);
    try {
      const teclear = (el: HTMLElement, key: string) => {
        const e = new KeyboardEvent('keydown', { key, bubbles: true, cancelable: true });
        el.dispatchEvent(e);
        return e.defaultPrevented;
      };
      const app = d!.por('de-la-app')!;
      const boton = d!.por('updater-instalar')!;
      expect([teclear(app, 'Enter'), teclear(app, 'Escape'), teclear(boton, 'Escape')]).toEqual([true, true, true]);
      expect(oidas).toEqual([]);
      teclear(boton, 'Tab');
      expect(oidas).toEqual(['updater-instalar:Tab']);
      expect(d!.por('puerta-actualizacion')).not.toBeNull();
    } finally {
      document.removeEventListener('keydown', oir);
    }
  });
});

describe('buscar_actualizacion', () => {
  afterEach(() => {
    Reflect.deleteProperty(globalThis, '__TL__');
    vi.useRealTimers();
  });

  it('fuera del programa responde "current" sin preguntar nada', async () => {
    await expect(buscar_actualizacion()).resolves.toEqual({ estado: 'current' });
  });

  it('dentro del programa, sin respuesta en 5 s es "unavailable"; la pregunta lleva el límite', async () => {
    await import('../complementos/actualizador'); // loaded, as after a first use
    vi.useFakeTimers({ toFake: ['setTimeout', 'clearTimeout'] });
    const invocar = vi.fn(() => new Promise(() => {}));
    Object.defineProperty(globalThis, '__TL__', { configurable: true, value: { invocar, escuchar: vi.fn() } });
    let r: ResultadoBusqueda | undefined;
    void buscar_actualizacion().then((x) => (r = x));
    // The client module loads on the real clock; the time limit runs on the fake one.
    for (let i = 0; i < 1000 && invocar.mock.calls.length === 0; i++) await new Promise((ok) => setImmediate(ok));
    await vi.advanceTimersByTimeAsync(4999);
    expect(r).toBeUndefined();
    await vi.advanceTimersByTimeAsync(1);
    expect(r).toEqual({ estado: 'unavailable' });
    expect(invocar).toHaveBeenCalledWith('plugin:updater|check', { timeout: 5000 });
  });

  it.each([
    [null, 'current'],
    [{ rid: 7, version: '0.2.0' }, 'available'],
  ])('la respuesta %j del componente es "%s"', async (respuesta, estado) => {
    Object.defineProperty(globalThis, '__TL__', {
      configurable: true,
      value: { invocar: vi.fn(async () => respuesta), escuchar: vi.fn() },
    });
    const r = await buscar_actualizacion();
    expect(r.estado).toBe(estado);
    if (r.estado === 'available') expect(r.actualizacion.version).toBe('0.2.0');
  });
});
