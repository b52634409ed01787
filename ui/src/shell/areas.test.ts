import { describe, expect, it } from 'vitest';

import { AREAS, area_cerrada, redirigir, type AvanceActivacion, type ClaveArea, type EstadoPaso } from './areas';

const con_agente = (agente: EstadoPaso): AvanceActivacion => ({
  cuenta: 'hecho',
  canales: 'hecho',
  documentos: 'hecho',
  agente,
  atencionCanal: { tipo: 'guarda', nombre: 'Ventas' },
});

describe('regla de cierre', () => {
  const cerradas = (agente: EstadoPaso) => AREAS.map((a) => a.clave).filter((c) => area_cerrada(c, con_agente(agente)));

  it.each([
    ['pendiente', ['operacion', 'administracion', 'probar']],
    ['hecho', []],
    ['no_se_sabe', []],
  ] as const)('agente %s cierra %j', (agente, esperadas) => {
    expect(cerradas(agente)).toEqual(esperadas);
  });

  it('los demás pasos no cierran nada', () => {
    const todo_pendiente: AvanceActivacion = { cuenta: 'pendiente', canales: 'pendiente', documentos: 'pendiente', agente: 'hecho', atencionCanal: null };
    expect(AREAS.some((a) => area_cerrada(a.clave, todo_pendiente))).toBe(false);
  });
});

describe('redirección única', () => {
  it.each<[boolean, ClaveArea, EstadoPaso, ClaveArea, boolean]>([
    [false, 'operacion', 'pendiente', 'activacion', true],
    [false, 'operacion', 'no_se_sabe', 'operacion', false],
    [false, 'operacion', 'hecho', 'operacion', true],
    [false, 'feedback', 'pendiente', 'feedback', true],
    [true, 'operacion', 'pendiente', 'operacion', true],
  ])('gastada %s en %s con agente %s: %s', (gastada, area, agente, destino, queda) => {
    expect(redirigir(gastada, area, con_agente(agente))).toEqual({ area: destino, gastada: queda });
  });
});
