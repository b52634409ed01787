import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';

import { ServidorComandos } from '../../pruebas/servidor_comandos';
import { cancelar_motor, estado_transporte, LIMITE_ESTADO_TRANSPORTE_MS, pedir_estado_transporte } from './comandos';

/** A question answered (or refused) after `ms` on the fake clock. */
function pregunta(ms: number, respuesta: unknown, falla = false) {
  return () =>
    new Promise<unknown>((ok, error) => {
      setTimeout(() => (falla ? error(new Error('rechazada')) : ok(respuesta)), ms);
    });
}

describe('estado_transporte', () => {
  beforeEach(() => {
    vi.useFakeTimers();
  });
  afterEach(() => {
    vi.useRealTimers();
  });

  it.each([
    [{ vinculado: true }, 'vinculado'],
    [{ vinculado: false }, 'desvinculado'],
    [{ vinculado: null }, 'desconocido'],
    [{ estado: 'desconocido' }, 'desconocido'],
    [{ vinculado: 'true' }, 'desconocido'],
    [null, 'desconocido'],
    [[true], 'desconocido'],
    ['vinculado', 'desconocido'],
  ])('respuesta %j a los 200 ms: %s', async (respuesta, esperado) => {
    const p = estado_transporte(pregunta(200, respuesta));
    await vi.advanceTimersByTimeAsync(200);
    await expect(p).resolves.toBe(esperado);
  });

  it('sin respuesta da "desconocido" a los 1.500 ms y la respuesta tardía no cambia nada', async () => {
    expect(LIMITE_ESTADO_TRANSPORTE_MS).toBe(1500);
    let dado: string | undefined;
    void estado_transporte(pregunta(3000, { vinculado: true })).then((e) => (dado = e));
    await vi.advanceTimersByTimeAsync(1499);
    expect(dado).toBeUndefined();
    await vi.advanceTimersByTimeAsync(1);
    expect(dado).toBe('desconocido');
    await vi.advanceTimersByTimeAsync(2000);
    expect(dado).toBe('desconocido');
  });

  it('una pregunta rechazada, o que falla al hacerse, da "desconocido" y para el reloj', async () => {
    const p = estado_transporte(pregunta(10, null, true));
    await vi.advanceTimersByTimeAsync(10);
    await expect(p).resolves.toBe('desconocido');
    expect(vi.getTimerCount()).toBe(0);
    await expect(
      estado_transporte(() => {
        throw new Error('sin puente');
      }),
    ).resolves.toBe('desconocido');
    expect(vi.getTimerCount()).toBe(0);
  });

  it('respeta un límite propio y cada llamada hace su propia pregunta', async () => {
    const q = vi.fn(pregunta(400, { vinculado: true }));
    const [a, b] = [estado_transporte(q, 300), estado_transporte(q, 500)];
    await vi.advanceTimersByTimeAsync(500);
    await expect(Promise.all([a, b])).resolves.toEqual(['desconocido', 'vinculado']);
    expect(q).toHaveBeenCalledTimes(2);
  });
});

describe('contra el programa', () => {
  let servidor: ServidorComandos;
  beforeEach(async () => {
    servidor = await ServidorComandos.arrancar();
    servidor.instalar();
  });
  afterEach(async () => {
    await servidor.cerrar();
  });

  it('pedir_estado_transporte da la respuesta tal cual, y sin canal el estado es "desconocido"', async () => {
    await expect(pedir_estado_transporte()).resolves.toEqual({ vinculado: null });
    await expect(estado_transporte()).resolves.toBe('desconocido');
    expect(servidor.ordenes.map((o) => [o.cmd, o.args])).toEqual([
      ['lunvare_transporte_estado', {}],
      ['lunvare_transporte_estado', {}],
    ]);
  });

  it('cancelar_motor sin respuesta en curso termina normalmente; un fallo llega con el texto del programa', async () => {
    const id = 'cv_' + '3f'.repeat(12);
    await expect(cancelar_motor(id)).resolves.toBeUndefined();
    expect(servidor.ordenes).toEqual([{ cmd: 'lunvare_motor_cancelar', args: { conversacionId: id } }]);
    servidor.fallas.push(() => 'la cola está cerrada');
    await expect(cancelar_motor(id)).rejects.toThrow('la cola está cerrada');
    await expect(pedir_estado_transporte()).rejects.toThrow('la cola está cerrada');
  });
});
