import { describe, expect, it } from 'vitest';

import type { AvanceActivacion, EstadoPaso } from '../shell/areas';
import { cifras, lista_pasos, paso_automatico, siguiente } from './pasos';

const avance = (cuenta: EstadoPaso, canales: EstadoPaso, documentos: EstadoPaso, agente: EstadoPaso): AvanceActivacion => ({
  cuenta,
  canales,
  documentos,
  agente,
});

describe('las cifras y el paso siguiente, con el servicio de cuentas configurado', () => {
  it.each([
    [avance('pendiente', 'pendiente', 'pendiente', 'pendiente'), 20, false, 'cuenta'],
    [avance('pendiente', 'no_se_sabe', 'pendiente', 'pendiente'), 20, false, 'cuenta'],
    [avance('hecho', 'no_se_sabe', 'hecho', 'pendiente'), 60, false, 'canales'],
    [avance('hecho', 'hecho', 'pendiente', 'hecho'), 80, false, 'documentos'],
    [avance('hecho', 'hecho', 'hecho', 'hecho'), 100, true, null],
  ])('%j → %i %, terminado %s, se abre solo %s', (a, porcentaje, terminado, automatico) => {
    const pasos = lista_pasos(a, true);
    expect(cifras(pasos)).toMatchObject({ porcentaje, terminado });
    expect(paso_automatico(pasos)).toBe(automatico);
  });

  it('«siguiente» visita los pasos que no se saben y vuelve a la bienvenida al final', () => {
    const pasos = lista_pasos(avance('hecho', 'no_se_sabe', 'pendiente', 'hecho'), true);
    expect(siguiente(pasos, null)).toBe('canales');
    expect(siguiente(pasos, 'canales')).toBe('documentos');
    expect(siguiente(pasos, 'documentos')).toBeNull();
    expect(siguiente(lista_pasos(avance('hecho', 'hecho', 'hecho', 'hecho'), true), 'agente')).toBeNull();
  });

  it('cada paso lleva su clave de texto según su estado y sólo la instalación no se abre', () => {
    const pasos = lista_pasos(avance('no_se_sabe', 'hecho', 'pendiente', 'hecho'), true);
    expect(pasos.map((p) => [p.clave, p.detalle, p.abrible])).toEqual([
      ['instalacion', 'activacion.pasos.instalacion.detalle', false],
      ['cuenta', 'activacion.pasos.cuenta.detalleNoSeSabe', true],
      ['canales', 'activacion.pasos.canales.detalleHecho', true],
      ['documentos', 'activacion.pasos.documentos.detallePendiente', true],
      ['agente', 'activacion.pasos.agente.detalleHecho', true],
    ]);
  });
});

// A build without the account service: the account can never be verified and nothing
// local needs it, so the step neither counts nor blocks, whatever the row says.
describe('sin servicio de cuentas en esta compilación', () => {
  it.each([
    [avance('pendiente', 'pendiente', 'pendiente', 'pendiente'), 25, false, 'canales'],
    [avance('no_se_sabe', 'hecho', 'no_se_sabe', 'pendiente'), 50, false, 'documentos'],
    [avance('pendiente', 'hecho', 'hecho', 'pendiente'), 75, false, 'agente'],
    [avance('pendiente', 'hecho', 'hecho', 'hecho'), 100, true, null],
    // A row verified by an earlier build that had the service does not count either.
    [avance('hecho', 'hecho', 'pendiente', 'hecho'), 75, false, 'documentos'],
  ])('%j → %i %, terminado %s, se abre solo %s', (a, porcentaje, terminado, automatico) => {
    const pasos = lista_pasos(a, false);
    expect(pasos[1]).toEqual({
      clave: 'cuenta',
      titulo: 'activacion.pasos.cuenta.titulo',
      estado: 'no_hace_falta',
      detalle: 'activacion.pasos.cuenta.detalleNoConfigurada',
      abrible: true,
    });
    expect(cifras(pasos)).toMatchObject({ porcentaje, terminado });
    expect(paso_automatico(pasos)).toBe(automatico);
  });

  it('«siguiente» pasa de largo la cuenta, también desde la bienvenida y desde la cuenta abierta', () => {
    const pasos = lista_pasos(avance('pendiente', 'pendiente', 'hecho', 'pendiente'), false);
    expect(siguiente(pasos, null)).toBe('canales');
    expect(siguiente(pasos, 'cuenta')).toBe('canales');
    expect(siguiente(pasos, 'canales')).toBe('agente');
  });
});
