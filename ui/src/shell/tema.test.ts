import { afterEach, describe, expect, it } from 'vitest';

import { almacen_que_falla, restaurar_almacen } from '../../pruebas/almacen';
import { aplicar_tema, CLAVE_TEMA, leer_tema, sondear_tema } from './tema';
import { gateo, GATEOS } from './gateo';

afterEach(() => {
  restaurar_almacen();
  localStorage.clear();
  document.documentElement.setAttribute('data-theme', 'light');
});

describe('tema', () => {
  it.each([
    ['dark', 'dark'],
    ['light', 'light'],
    ['Dark', 'light'],
    ['azul', 'light'],
    [null, 'light'],
  ])('guardado %j se lee %s', (guardado, esperado) => {
    if (guardado !== null) localStorage.setItem(CLAVE_TEMA, guardado);
    expect(leer_tema()).toBe(esperado);
  });

  it('aplicar fija data-theme y lo guarda; un almacenamiento que falla no lo impide', () => {
    aplicar_tema('dark');
    expect([document.documentElement.dataset.theme, localStorage.getItem(CLAVE_TEMA)]).toEqual(['dark', 'dark']);
    almacen_que_falla();
    expect(leer_tema()).toBe('light');
    expect(() => aplicar_tema('light')).not.toThrow();
    expect(document.documentElement.dataset.theme).toBe('light');
  });

  it.each(['dark', 'light', null])('la sonda deja data-theme como lo encontró (%j)', (antes) => {
    const raiz = document.documentElement;
    if (antes === null) raiz.removeAttribute('data-theme');
    else raiz.setAttribute('data-theme', antes);
    const sonda = sondear_tema();
    expect(raiz.getAttribute('data-theme')).toBe(antes);
    expect([sonda.light.theme, sonda.dark.theme]).toEqual(['light', 'dark']);
  });

  it('la sonda dice que el tema cambia solo si ambos fondos existen y difieren', () => {
    const estilo = document.createElement('style');
    estilo.textContent =
      ":root { --color-bg-app: #f8fafc; } [data-theme='dark'] { --color-bg-app: #0f172a; } " +
      "body { background-color: #f8fafc; } [data-theme='dark'] body { background-color: #0f172a; }";
    document.head.appendChild(estilo);
    try {
      const sonda = sondear_tema();
      expect([sonda.light.bgApp, sonda.dark.bgApp]).toEqual(['#f8fafc', '#0f172a']);
      expect(sonda.switches).toBe(sonda.light.bodyBackground !== sonda.dark.bodyBackground);
    } finally {
      estilo.remove();
    }
    expect(sondear_tema().switches).toBe(false);
  });
});

describe('gateo', () => {
  it('da la entrada de cada clave del catálogo y falla con otra', () => {
    expect(GATEOS.map((g) => [g.clave, g.fila])).toEqual([
      ['facebook', 'A-80'],
      ['webchat', 'A-81'],
      ['shop', 'A-82'],
      ['whatsapp_cloud', 'A-83'],
      ['operacion', 'A-84'],
    ]);
    expect(gateo('webchat').titulo).toBe('Widget web');
    expect(() => gateo('tiktok')).toThrow('gateo sin texto: tiktok');
  });

  it('ningún texto nombra otro sistema de escritorio', () => {
    const textos = GATEOS.flatMap((g) => [g.motivo, g.enCambio, g.requiere]);
    expect(textos.filter((t) => /\bMac\b/.test(t))).toEqual([]);
  });
});
