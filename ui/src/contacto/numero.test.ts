import { describe, expect, it } from 'vitest';

import { numero_de_jid, titulo_contacto } from './numero';

describe('el número de un contacto', () => {
  it.each([
    ['50688776655@s.whatsapp.net', '+50688776655'],
    ['5491155550123@c.us', '+5491155550123'],
    // A linked device's id names the same phone.
    ['50688776655:12@s.whatsapp.net', '+50688776655'],
    [' 50688776655@s.whatsapp.net ', '+50688776655'],
    // Groups and hidden numbers carry no phone number.
    ['120363025246125486@g.us', null],
    ['207418296451234@lid', null],
    ['status@broadcast', null],
    ['', null],
  ])('%j es %j', (jid, numero) => {
    expect(numero_de_jid(jid)).toBe(numero);
  });

  it('el título es el nombre, si no el número, si no las palabras de quien no tiene número', () => {
    expect(titulo_contacto('  Ana ', '50688776655@s.whatsapp.net', 'Sin número')).toBe('Ana');
    expect(titulo_contacto('  ', '50688776655@s.whatsapp.net', 'Sin número')).toBe('+50688776655');
    expect(titulo_contacto(null, '207418296451234@lid', 'Sin número')).toBe('Sin número');
  });
});
