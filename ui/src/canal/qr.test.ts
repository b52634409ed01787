import { describe, expect, it } from 'vitest';

import { leer_qr, paso_qr, RESPUESTAS_SIN_CODIGO, trazo_qr, type EstadoVinculacion, type RespuestaQr } from './qr';

const todos = (lado: number, valor = true) => Array.from({ length: lado * lado }, () => valor);
const vigente = (campos: Record<string, unknown> = {}) => ({
  estado: 'vigente',
  lado: 2,
  modulos: [true, false, false, true],
  venceEnMs: 20000,
  n: 3,
  ...campos,
});

describe('leer_qr', () => {
  it.each<[string, unknown]>([
    ['no es un objeto', 'vigente'],
    ['null', null],
    ['una lista', [{ estado: 'vinculado' }]],
    ['un estado desconocido', { estado: 'VINCULADO' }],
    ['lado 186', { ...vigente(), lado: 186, modulos: todos(186) }],
    ['lado 0', vigente({ lado: 0, modulos: [] })],
    ['lado 2,5', vigente({ lado: 2.5 })],
    ['lado en texto', vigente({ lado: '2' })],
    ['un módulo de menos', vigente({ modulos: [true, false, false] })],
    ['un 1 en lugar de true', vigente({ modulos: [1, false, false, true] })],
    ['sin módulos', vigente({ modulos: undefined })],
  ])('%s da "desconocido"', (_caso, respuesta) => {
    expect(leer_qr(respuesta)).toEqual({ estado: 'desconocido' });
  });

  it('acepta el lado 185 con sus 34.225 módulos, sin tocarlos', () => {
    const modulos = todos(185, false);
    modulos[34224] = true;
    const r = leer_qr(vigente({ lado: 185, modulos }));
    expect(r).toMatchObject({ estado: 'vigente', lado: 185, n: 3, venceEnMs: 20000 });
    expect((r as { modulos?: readonly boolean[] }).modulos).toBe(modulos);
  });

  it.each<[string, Record<string, unknown>, { venceEnMs: number; n: number }]>([
    ['sin vencimiento ni número', { venceEnMs: undefined, n: undefined }, { venceEnMs: 0, n: 0 }],
    ['negativos', { venceEnMs: -5, n: -1 }, { venceEnMs: 0, n: 0 }],
    ['que no son números', { venceEnMs: '20000', n: '7' }, { venceEnMs: 0, n: 0 }],
    ['infinito y un número fuera de rango', { venceEnMs: Infinity, n: 2 ** 53 }, { venceEnMs: 0, n: 0 }],
    ['un número no entero', { venceEnMs: 1.5, n: 1.5 }, { venceEnMs: 1.5, n: 0 }],
  ])('vencimiento y número %s', (_caso, campos, esperado) => {
    expect(leer_qr(vigente(campos))).toMatchObject(esperado);
  });

  it.each<[unknown, RespuestaQr]>([
    [{ estado: 'expirado', n: 4, qr: 'x' }, { estado: 'expirado', n: 4 }],
    [{ estado: 'expirado' }, { estado: 'expirado', n: 0 }],
    [{ estado: 'ninguno', motivo: 401 }, { estado: 'ninguno', motivo: 401 }],
    [{ estado: 'ninguno', motivo: 0 }, { estado: 'ninguno', motivo: 0 }],
    [{ estado: 'ninguno', motivo: null }, { estado: 'ninguno', motivo: null }],
    [{ estado: 'ninguno', motivo: '401' }, { estado: 'ninguno', motivo: null }],
    [{ estado: 'vinculado', extra: 1 }, { estado: 'vinculado' }],
    [{ estado: 'no_conecta' }, { estado: 'no_conecta' }],
    [{ estado: 'desconocido' }, { estado: 'desconocido' }],
  ])('%j se lee como %j', (respuesta, esperado) => {
    expect(leer_qr(respuesta)).toEqual(esperado);
  });
});

describe('paso_qr', () => {
  const CERRADO: EstadoVinculacion = { tipo: 'cerrado' };
  const codigo = (n: number, lado = 2) => leer_qr(vigente({ n, lado, modulos: todos(lado) }));

  it('el mismo código (mismo número y lado) deja el estado tal cual; otro número o lado lo reemplaza', () => {
    const primero = paso_qr(CERRADO, codigo(1));
    expect(paso_qr(primero, codigo(1))).toBe(primero);
    const renovado = paso_qr(primero, codigo(2));
    expect(renovado).toMatchObject({ tipo: 'vigente', n: 2 });
    expect(renovado).not.toBe(primero);
    expect(paso_qr(renovado, codigo(2, 3))).toMatchObject({ tipo: 'vigente', n: 2, lado: 3 });
  });

  it('cuenta las respuestas sin código seguidas, y un código en medio reinicia la cuenta', () => {
    const secuencia: RespuestaQr[] = [
      { estado: 'expirado', n: 1 },
      { estado: 'ninguno', motivo: null },
      { estado: 'expirado', n: 1 },
      codigo(2),
      { estado: 'ninguno', motivo: null },
    ];
    const cuentas: unknown[] = [];
    let e: EstadoVinculacion = { tipo: 'pidiendo' };
    for (const r of secuencia) {
      e = paso_qr(e, r);
      cuentas.push('sinQr' in e ? e.sinQr : e.tipo);
    }
    expect(cuentas).toEqual([1, 2, 3, 'vigente', 1]);
  });

  it(`se da por demorado en la respuesta ${RESPUESTAS_SIN_CODIGO} sin código, no en la anterior`, () => {
    let e: EstadoVinculacion = { tipo: 'pidiendo' };
    for (let i = 1; i < RESPUESTAS_SIN_CODIGO; i++) e = paso_qr(e, { estado: 'ninguno', motivo: null });
    expect(e).toEqual({ tipo: 'esperando', sinQr: 14, demorado: false });
    expect(paso_qr(e, { estado: 'expirado', n: 9 })).toEqual({ tipo: 'expirado', n: 9, sinQr: 15, demorado: true });
  });

  it.each<[RespuestaQr, EstadoVinculacion]>([
    [{ estado: 'ninguno', motivo: 0 }, { tipo: 'rechazado', motivo: 0 }],
    [{ estado: 'ninguno', motivo: null }, { tipo: 'esperando', sinQr: 1, demorado: false }],
    [{ estado: 'vinculado' }, { tipo: 'vinculado' }],
    [{ estado: 'no_conecta' }, { tipo: 'no_conecta' }],
    [{ estado: 'desconocido' }, { tipo: 'desconocido' }],
    [{ estado: 'vigente' } as RespuestaQr, { tipo: 'desconocido' }],
  ])('%j lleva a %j', (respuesta, esperado) => {
    expect(paso_qr({ tipo: 'pidiendo' }, respuesta)).toEqual(esperado);
  });
});

describe('trazo_qr', () => {
  it.each<[string, number, boolean[], string]>([
    ['una fila entera oscura es un rectángulo del ancho completo', 3, [true, true, true, false, false, false, false, false, false], 'M0 0h3v1h-3z'],
    ['cada tramo de oscuros, uno por uno', 4, [true, false, true, true, ...todos(4, false).slice(4, 12), false, true, false, true], 'M0 0h1v1h-1zM2 0h2v1h-2zM1 3h1v1h-1zM3 3h1v1h-1z'],
    ['sin oscuros no hay nada', 2, todos(2, false), ''],
    ['una lista que no cuadra con el lado no se dibuja', 2, [true, true, true], ''],
    ['lado 0', 0, [], ''],
  ])('%s', (_caso, lado, modulos, trazo) => {
    expect(trazo_qr(lado, modulos)).toBe(trazo);
  });

  it('el lado mayor, todo oscuro, da una fila de rectángulos de ancho completo', () => {
    const trazo = trazo_qr(185, todos(185));
    expect(trazo.startsWith('M0 0h185v1h-185zM0 1h185v1h-185z')).toBe(true);
    expect(trazo.match(/M/g)).toHaveLength(185);
  });
});
