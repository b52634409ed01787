import { describe, expect, it } from 'vitest';

import { agrupar_mensajes, etiqueta_dia, hora } from './agrupar';
import type { MensajeHilo } from './mensajes';

const m = (id: string, createdAt: string, cambios: Partial<MensajeHilo> = {}): MensajeHilo => ({
  id,
  orden: 1,
  direction: 'inbound',
  status: 'pending',
  automatic: false,
  senderName: null,
  messageType: 'text',
  content: id,
  createdAt,
  providerTimestamp: null,
  citaId: null,
  deliveryStatus: null,
  editedAt: null,
  envio: null,
  adjunto: null,
  ...cambios,
});

describe('día y hora en la zona del agente y el idioma elegido', () => {
  it.each([
    ['2026-03-01T23:30:00.000Z', 'America/Costa_Rica', 'domingo, 1 de marzo', '17:30'],
    // 03:30 UTC of the 2nd is still the 1st in Costa Rica.
    ['2026-03-02T03:30:00.000Z', 'America/Costa_Rica', 'domingo, 1 de marzo', '21:30'],
    ['2026-03-02T03:30:00.000Z', 'UTC', 'lunes, 2 de marzo', '03:30'],
    ['2026-03-01T23:30:00.000Z', 'Asia/Tokyo', 'lunes, 2 de marzo', '08:30'],
    ['2026-03-01T23:30:00.000Z', 'Marte/Olimpo', 'domingo, 1 de marzo', '23:30'],
    // The intake stores WhatsApp's own time stamp: seconds since 1970.
    ['1772377200', 'America/Costa_Rica', 'domingo, 1 de marzo', '09:00'],
    ['ayer', 'UTC', null, null],
  ])('%s en %s: %s, %s', (texto, zona, dia, a_la_hora) => {
    expect([etiqueta_dia(texto, zona, 'es'), hora(texto, zona, 'es')]).toEqual([dia, a_la_hora]);
  });

  it.each([
    ['es', 'domingo, 1 de marzo'],
    ['es-ES', 'domingo, 1 de marzo'],
    ['en', 'Sunday, March 1'],
    ['it', 'domenica 1 marzo'],
    ['fr', 'dimanche 1 mars'],
    ['zh', '3月1日星期日'],
  ])('el día en %s se escribe en ese idioma: %s', (idioma, dia) => {
    expect(etiqueta_dia('2026-03-01T23:30:00.000Z', 'America/Costa_Rica', idioma)).toBe(dia);
    expect(hora('2026-03-01T23:30:00.000Z', 'America/Costa_Rica', idioma)).toBe('17:30');
  });
});

describe('agrupar_mensajes', () => {
  it('separa por día y agrupa los del mismo autor a 10 s o menos; la hora del proveedor manda sobre la de creación', () => {
    const items = agrupar_mensajes(
      [
        m('a', '2026-03-01T10:00:00.000Z'),
        m('b', '2026-03-01T10:00:09.000Z'),
        m('c', '2026-03-01T10:00:20.000Z'),
        m('d', '2026-03-01T10:00:21.000Z', { direction: 'outbound', automatic: true }),
        m('e', '2026-03-01T10:00:22.000Z', { direction: 'outbound' }),
        m('f', '2026-03-01T10:00:23.000Z', { direction: 'outbound', providerTimestamp: '2026-03-02T10:00:00.000Z' }),
        m('g', '2026-03-02T10:00:05.000Z', { direction: 'outbound' }),
      ],
      'UTC',
      'es',
    );
    expect(items.map((i) => [i.mensaje.id, i.separador?.dia ?? null, i.agrupado])).toEqual([
      ['a', 'domingo, 1 de marzo', false],
      ['b', null, true],
      ['c', null, false],
      ['d', null, false],
      ['e', null, false],
      ['f', 'lunes, 2 de marzo', false],
      ['g', null, true],
    ]);
    expect(items[5].hora).toBe('10:00');
  });
});
