import { afterEach, describe, expect, it, vi } from 'vitest';

import { ahora } from './ahora';
import { escuchar, invocar, texto_de_fallo } from './puente';

// The native side is the shell's; here it is a stand-in with the shell's shapes:
// the script-message handler takes {cmd, args: JSON text} and answers JSON text.
function manejador(responder: (cmd: string, args: string) => Promise<unknown>) {
  const postMessage = vi.fn((m: { cmd: string; args: string }) => responder(m.cmd, m.args));
  Object.defineProperty(globalThis, 'webkit', {
    configurable: true,
    value: { messageHandlers: { tl: { postMessage } } },
  });
  return postMessage;
}

afterEach(() => {
  Reflect.deleteProperty(globalThis, 'webkit');
  Reflect.deleteProperty(globalThis, '__TL__');
});

describe('invocar por el manejador del programa', () => {
  it('manda los argumentos como texto JSON y lee la respuesta de texto, con su orden de claves', async () => {
    const post = manejador(async () => '[{"z":1,"a":2}]');
    const filas = await invocar('lunvare_db_select', { sql: 'SELECT 1', params: [1, 'dos', null] });
    expect(post).toHaveBeenCalledWith({
      cmd: 'lunvare_db_select',
      args: '{"sql":"SELECT 1","params":[1,"dos",null]}',
    });
    expect(Object.keys((filas as object[])[0])).toEqual(['z', 'a']);
  });

  it('una respuesta vacía es null', async () => {
    manejador(async () => undefined);
    expect(await invocar('lunvare_fs_borrar', { contenedor: 'medios', ruta: '/x' })).toBeNull();
  });

  it('un rechazo llega como Error con el texto entero del programa', async () => {
    manejador(() => Promise.reject(new Error('execute: cannot start a transaction within a transaction')));
    const e = await invocar('lunvare_db_execute', { sql: 'BEGIN', params: [] }).catch((x: unknown) => x);
    expect(e).toBeInstanceOf(Error);
    expect((e as Error).message).toBe('execute: cannot start a transaction within a transaction');
  });

  it('sin puente la orden falla con un texto que la nombra', async () => {
    await expect(invocar('runtime_info')).rejects.toThrow('no hay puente con el programa para la orden runtime_info');
  });
});

describe('el guion de página del programa', () => {
  it('tiene prioridad, y un rechazo de texto se vuelve Error', async () => {
    manejador(async () => '"no"');
    Object.defineProperty(globalThis, '__TL__', {
      configurable: true,
      value: {
        invocar: (cmd: string) => Promise.reject(`la orden ${cmd} no existe`),
        escuchar: vi.fn(),
      },
    });
    await expect(invocar('lunvare_x')).rejects.toThrow(new Error('la orden lunvare_x no existe'));
  });

  it('escuchar entrega la carga de cada evento y devuelve cómo dejar de escuchar', async () => {
    let entregar: ((e: { payload: unknown }) => void) | null = null;
    const dejar = vi.fn(async () => null);
    Object.defineProperty(globalThis, '__TL__', {
      configurable: true,
      value: {
        invocar: vi.fn(),
        escuchar: async (_evento: string, fn: (e: { payload: unknown }) => void) => {
          entregar = fn;
          return dejar;
        },
      },
    });
    const cargas: unknown[] = [];
    const parar = await escuchar('lunvare://transporte', (c) => cargas.push(c));
    entregar!({ payload: { vinculado: true } });
    expect(cargas).toEqual([{ vinculado: true }]);
    await parar();
    expect(dejar).toHaveBeenCalledOnce();
  });
});

describe('texto_de_fallo', () => {
  it.each([
    [new Error('a'), 'a'],
    ['b', 'b'],
    [{ message: 'c' }, 'c'],
    [{ otra: 1 }, '{"otra":1}'],
    [undefined, 'undefined'],
  ])('%j', (entrada, texto) => {
    expect(texto_de_fallo(entrada)).toBe(texto);
  });
});

describe('ahora', () => {
  it('da la hora UTC con milisegundos y Z, como el reloj del programa', () => {
    vi.useFakeTimers({ now: Date.UTC(2025, 0, 31, 9, 15, 2, 347) });
    try {
      expect(ahora()).toBe('2025-01-31T09:15:02.347Z');
    } finally {
      vi.useRealTimers();
    }
  });
});
