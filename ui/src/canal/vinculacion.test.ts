import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';

import { ESPERA_SONDEO_MS, type EstadoVinculacion, type RespuestaQr } from './qr';
import { vinculacion_whatsapp, type PuertoVinculacion } from './vinculacion';

/** A port whose answers the test hands out one by one, in the order they were asked. */
function puerto_a_mano() {
  const pedidos: { op: 'vincular' | 'qr'; dar(r: RespuestaQr): void; fallar(e: unknown): void }[] = [];
  const pedir = (op: 'vincular' | 'qr') =>
    new Promise<RespuestaQr>((dar, fallar) => pedidos.push({ op, dar, fallar }));
  const puerto: PuertoVinculacion = { vincular: () => pedir('vincular'), qr: () => pedir('qr') };
  return { puerto, pedidos };
}

const CODIGO: RespuestaQr = { estado: 'vigente', lado: 1, modulos: [true], venceEnMs: 20000, n: 1 };
const SIN_CODIGO: RespuestaQr = { estado: 'ninguno', motivo: null };

beforeEach(() => {
  vi.useFakeTimers();
});
afterEach(() => {
  vi.useRealTimers();
});

async function responder(p: { dar(r: RespuestaQr): void }, r: RespuestaQr) {
  p.dar(r);
  await vi.advanceTimersByTimeAsync(0);
}

describe('vinculacion_whatsapp', () => {
  it('no pregunta nada hasta generar; después sondea cada 2 s de respuesta a pedido, sin solaparse', async () => {
    const { puerto, pedidos } = puerto_a_mano();
    const estados: EstadoVinculacion['tipo'][] = [];
    const v = vinculacion_whatsapp(puerto, (e) => estados.push(e.tipo));
    await vi.advanceTimersByTimeAsync(10_000);
    expect(pedidos).toHaveLength(0);

    v.generar();
    expect(v.estado).toEqual({ tipo: 'pidiendo' });
    await responder(pedidos[0], SIN_CODIGO);
    await vi.advanceTimersByTimeAsync(ESPERA_SONDEO_MS - 1);
    expect(pedidos).toHaveLength(1);
    await vi.advanceTimersByTimeAsync(1);
    expect(pedidos.map((p) => p.op)).toEqual(['vincular', 'qr']);
    // No answer yet: no second question, however long it takes.
    await vi.advanceTimersByTimeAsync(10_000);
    expect(pedidos).toHaveLength(2);
    await responder(pedidos[1], CODIGO);
    await vi.advanceTimersByTimeAsync(ESPERA_SONDEO_MS);
    expect(pedidos).toHaveLength(3);
    expect(estados).toEqual(['pidiendo', 'esperando', 'vigente']);
    v.cerrar();
  });

  it('la respuesta 15 sin código deja de sondear; la 14 todavía no', async () => {
    const { puerto, pedidos } = puerto_a_mano();
    const v = vinculacion_whatsapp(puerto, () => {});
    v.generar();
    for (let i = 0; i < 14; i++) {
      await responder(pedidos[i], i % 2 ? SIN_CODIGO : { estado: 'expirado', n: 1 });
      await vi.advanceTimersByTimeAsync(ESPERA_SONDEO_MS);
    }
    expect(pedidos).toHaveLength(15);
    expect(v.estado).toMatchObject({ sinQr: 14, demorado: false });
    await responder(pedidos[14], SIN_CODIGO);
    expect(v.estado).toEqual({ tipo: 'esperando', sinQr: 15, demorado: true });
    await vi.advanceTimersByTimeAsync(60_000);
    expect(pedidos).toHaveLength(15);
  });

  it.each<[string, (p: { dar(r: RespuestaQr): void; fallar(e: unknown): void }) => void, EstadoVinculacion]>([
    ['un rechazo con motivo', (p) => p.dar({ estado: 'ninguno', motivo: 401 }), { tipo: 'rechazado', motivo: 401 }],
    ['no_conecta', (p) => p.dar({ estado: 'no_conecta' }), { tipo: 'no_conecta' }],
    ['una respuesta que no se entiende', (p) => p.dar({ estado: 'vigente', lado: 186 } as unknown as RespuestaQr), { tipo: 'desconocido' }],
    ['un fallo de la orden', (p) => p.fallar('no hay puente con el programa'), { tipo: 'fallo', detalle: 'no hay puente con el programa' }],
  ])('%s detiene el sondeo', async (_caso, contestar, esperado) => {
    const { puerto, pedidos } = puerto_a_mano();
    const v = vinculacion_whatsapp(puerto, () => {});
    v.generar();
    await responder(pedidos[0], CODIGO);
    await vi.advanceTimersByTimeAsync(ESPERA_SONDEO_MS);
    contestar(pedidos[1]);
    await vi.advanceTimersByTimeAsync(0);
    expect(v.estado).toEqual(esperado);
    await vi.advanceTimersByTimeAsync(60_000);
    expect(pedidos).toHaveLength(2);
  });

  it('volver a generar mientras un sondeo viejo sigue en curso: su respuesta llega después y se ignora', async () => {
    const { puerto, pedidos } = puerto_a_mano();
    const v = vinculacion_whatsapp(puerto, () => {});
    v.generar();
    await responder(pedidos[0], SIN_CODIGO);
    await vi.advanceTimersByTimeAsync(ESPERA_SONDEO_MS);
    expect(pedidos[1].op).toBe('qr');
    v.generar();
    await responder(pedidos[2], CODIGO);
    await responder(pedidos[1], { estado: 'no_conecta' });
    expect(v.estado).toMatchObject({ tipo: 'vigente', n: 1 });
    // Only the new generation polls: one timer, one question.
    await vi.advanceTimersByTimeAsync(ESPERA_SONDEO_MS);
    expect(pedidos.map((p) => p.op)).toEqual(['vincular', 'qr', 'vincular', 'qr']);
  });

  it('avisa el vínculo una sola vez, y cerrar descarta el reloj y lo que esté en camino', async () => {
    const { puerto, pedidos } = puerto_a_mano();
    const al_vincular = vi.fn();
    const v = vinculacion_whatsapp(puerto, () => {}, al_vincular);
    v.generar();
    await responder(pedidos[0], { estado: 'vinculado' });
    v.generar();
    await responder(pedidos[1], { estado: 'vinculado' });
    expect(al_vincular).toHaveBeenCalledTimes(1);

    v.generar();
    await responder(pedidos[2], CODIGO);
    v.cerrar();
    await vi.advanceTimersByTimeAsync(60_000);
    expect(pedidos).toHaveLength(3);
    v.generar();
    expect(pedidos).toHaveLength(3);
  });
});
