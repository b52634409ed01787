import { describe, expect, it } from 'vitest';

import type { AvanceActivacion, EstadoPaso } from '../shell/areas';
import type { AtencionCanal } from './canales';
import { algo_medido, cifras, lista_pasos, paso_automatico, siguiente } from './pasos';

const avance = (
  cuenta: EstadoPaso,
  canales: EstadoPaso,
  documentos: EstadoPaso,
  agente: EstadoPaso,
  atencionCanal: AtencionCanal | null = null,
): AvanceActivacion => ({ cuenta, canales, documentos, agente, atencionCanal });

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

  it('nada medido es nada medido, aunque se sepa quién atiende el canal', () => {
    expect(algo_medido(avance('no_se_sabe', 'no_se_sabe', 'no_se_sabe', 'no_se_sabe'))).toBe(false);
    expect(algo_medido(avance('no_se_sabe', 'no_se_sabe', 'no_se_sabe', 'no_se_sabe', { tipo: 'sin_dueno' }))).toBe(false);
    expect(algo_medido(avance('no_se_sabe', 'hecho', 'no_se_sabe', 'no_se_sabe'))).toBe(true);
  });
});

// The channels step counts as done once WhatsApp is linked; its text says whether what
// comes in reaches the inbox, and as whose conversations.
describe('el texto del paso de los canales', () => {
  it.each<[EstadoPaso, AtencionCanal | null, string, Record<string, string> | undefined]>([
    ['hecho', { tipo: 'guarda', nombre: 'Ventas' }, 'detalleAtiende', { nombre: 'Ventas' }],
    ['hecho', { tipo: 'sin_dueno' }, 'detalleSinDueno', undefined],
    ['hecho', { tipo: 'dueno_borrado', agenteId: 'a9' }, 'detalleDuenoBorrado', undefined],
    ['hecho', { tipo: 'dueno_pausado', nombre: 'Ventas' }, 'detalleDuenoPausado', { nombre: 'Ventas' }],
    ['pendiente', null, 'detallePendiente', undefined],
    ['no_se_sabe', null, 'detalleNoSeSabe', undefined],
  ])('%s con %j: %s', (canales, atencion, clave, valores) => {
    const paso = lista_pasos(avance('hecho', canales, 'hecho', 'hecho', atencion), true).find((p) => p.clave === 'canales')!;
    expect(paso.estado).toBe(canales);
    expect([paso.detalle, paso.valores]).toEqual([`activacion.pasos.canales.${clave}`, valores]);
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
