import { afterEach, describe, expect, it } from 'vitest';

import { almacen_que_falla, restaurar_almacen } from '../../pruebas/almacen';

import { CLAVE_IDIOMA, guardar_idioma, idioma_inicial, leer_idioma } from './idiomas';

describe('idioma_inicial', () => {
  it.each([
    ['fr', ['es-ES', 'en'], 'fr'],
    [null, ['es-AR', 'en'], 'es'],
    [null, ['es-ES'], 'es-ES'],
    [null, ['ES-es'], 'es-ES'],
    [null, ['zh-TW'], 'zh'],
    [null, ['pt-BR', 'it-IT'], 'it'],
    [null, ['pt-BR'], 'es'],
    [null, [], 'es'],
    [null, ['EN'], 'en'],
    // A stored value that is not one of the six codes is ignored.
    ['pt', ['fr-CA'], 'fr'],
    ['ES-ES', [], 'es'],
  ] as const)('guardado %j, preferidos %j: %s', (guardado, preferidos, esperado) => {
    expect(idioma_inicial(guardado, preferidos)).toBe(esperado);
  });
});

describe('almacenamiento del idioma', () => {
  afterEach(() => {
    restaurar_almacen();
    localStorage.clear();
  });

  it('guarda y lee la elección', () => {
    guardar_idioma('es-ES');
    expect(localStorage.getItem(CLAVE_IDIOMA)).toBe('es-ES');
    expect(leer_idioma()).toBe('es-ES');
  });

  it('un almacenamiento que falla cuenta como nada guardado y no rompe nada', () => {
    localStorage.setItem(CLAVE_IDIOMA, 'fr');
    almacen_que_falla();
    expect(leer_idioma()).toBeNull();
    expect(() => guardar_idioma('fr')).not.toThrow();
  });
});
