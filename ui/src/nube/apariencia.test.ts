import { describe, expect, it } from 'vitest';

import { cambios_apariencia, color_control, colores_ofrecidos, leer_fuente, normalizar_sitio, sitio_valido, type BaseApariencia } from './apariencia';

describe('la dirección del sitio', () => {
  it.each([
    ['mi-negocio.com', 'https://mi-negocio.com', true],
    ['  HTTPS://Mi-Negocio.com/tienda  ', 'HTTPS://Mi-Negocio.com/tienda', true],
    ['http://tienda.mi-negocio.com.ar:8080/a_b/c~d%20e+f.html', 'http://tienda.mi-negocio.com.ar:8080/a_b/c~d%20e+f.html', true],
    ['localhost', 'https://localhost', false],
    ['mi negocio.com', 'https://mi negocio.com', false],
    ['-mi.com', 'https://-mi.com', false],
    ['mi-.com', 'https://mi-.com', false],
    ['mi..com', 'https://mi..com', false],
    ['mi-negocio.com/?q=1', 'https://mi-negocio.com/?q=1', false],
    ['mi-negocio.com#arriba', 'https://mi-negocio.com#arriba', false],
    ['"mi-negocio.com"', 'https://"mi-negocio.com"', false],
    ['ftp://mi-negocio.com', 'https://ftp://mi-negocio.com', false],
    ['mi-negocio.com:123456', 'https://mi-negocio.com:123456', false],
    ['   ', '', false],
  ])('%j', (texto, normal, valido) => {
    expect(normalizar_sitio(texto)).toBe(normal);
    expect(sitio_valido(texto)).toBe(valido);
  });
});

describe('la apariencia', () => {
  const base: BaseApariencia = {
    saludo: 'Hola',
    nombre: 'Muebles',
    estilos: { header_bg: '#abc', message_bg: '#11223344', layout: 1, font_size: 15.4, chat_name: 'Muebles' },
  };

  it.each([
    ['#A1b2C3', '#A1b2C3'],
    [' #abc ', '#aabbcc'],
    ['#abcd', '#aabbcc'],
    ['#11223344', '#112233'],
    ['red', 'red'],
    ['', ''],
  ])('el color %j se muestra como %j', (guardado, mostrado) => {
    expect(color_control(guardado)).toBe(mostrado);
  });

  it.each([
    ['nada tocado', { colores: {} }, {}],
    ['una letra de 30 va como 24', { fuente: 30, colores: {} }, { widgetStyles: { font_size: 24 } }],
    ['una de 3 va como 10', { fuente: 3, colores: {} }, { widgetStyles: { font_size: 10 } }],
    ['15 cuando hay 15 guardado no va', { fuente: 15, colores: {} }, {}],
    ['solo el saludo', { saludo: 'Buenas', colores: {} }, { greeting: 'Buenas' }],
    ['el saludo y el nombre iguales a los guardados no van', { saludo: 'Hola', nombre: 'Muebles', colores: {} }, {}],
    ['el nombre vaciado', { nombre: '', colores: {} }, { chatName: '' }],
    ['el diseño 1 guardado no va; el 3 sí', { diseno: 3 as const, colores: {} }, { widgetStyles: { layout: 3 } }],
    [
      'un color igual al texto guardado no va, otro sí',
      { colores: { header_bg: '#abc', message_bg: '#112233', answer_text: '#000000' } },
      { widgetStyles: { message_bg: '#112233', answer_text: '#000000' } },
    ],
  ])('%s', (_caso, ediciones, cambios) => {
    expect(cambios_apariencia(base, ediciones)).toEqual(cambios);
  });

  it('el diseño 2 no ofrece el fondo del encabezado, pero su edición previa se sigue mandando', () => {
    expect(colores_ofrecidos(2)).not.toContain('header_bg');
    expect(colores_ofrecidos(1)).toHaveLength(12);
    expect(cambios_apariencia(base, { diseno: 2, colores: { header_bg: '#ff0000' } })).toEqual({ widgetStyles: { header_bg: '#ff0000', layout: 2 } });
  });

  it('sin font_size guardado cuenta 15', () => {
    expect(cambios_apariencia({ ...base, estilos: { font_size: 'grande' } }, { fuente: 15, colores: {} })).toEqual({});
  });

  it.each([
    ['30', 30],
    [' 12 ', 12],
    ['-4', -4],
    ['12.5', null],
    ['', null],
    ['doce', null],
  ])('la letra escrita %j', (texto, n) => {
    expect(leer_fuente(texto)).toBe(n);
  });
});
