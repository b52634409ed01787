import { describe, expect, it } from 'vitest';

import { cambiar_idioma, crear_traducciones } from './traducciones';
import { CLAVE_IDIOMA } from './idiomas';

describe('traducciones', () => {
  it('una clave que no está en ningún idioma se ve como [clave]', () => {
    const t = crear_traducciones('en').t;
    expect(t('x.y')).toBe('[x.y]');
    expect(t('nav.noExiste')).toBe('[nav.noExiste]');
  });

  it('es-ES cae en es y luego en en; los demás idiomas solo en en', () => {
    const recursos = {
      es: { g: { soloEs: 'de es', ambos: 'es' } },
      'es-ES': { g: {} },
      en: { g: { soloEs: 'from en', ambos: 'en', soloEn: 'only en' } },
      fr: { g: {} },
    };
    const esES = crear_traducciones('es-ES', recursos).t;
    expect([esES('g.soloEs'), esES('g.soloEn')]).toEqual(['de es', 'only en']);
    const fr = crear_traducciones('fr', recursos).t;
    expect([fr('g.soloEs'), fr('g.ambos')]).toEqual(['from en', 'en']);
  });

  it('los marcadores se completan con el valor tal cual, sin escapar', () => {
    const t = crear_traducciones('es').t;
    expect(t('diagnostico.noSePudoLeer', { detalle: '<b>&"x"</b>' })).toBe(
      'No se pudo leer el estado de arranque: <b>&"x"</b>',
    );
  });

  it('fija lang al arrancar y al cambiar, y guarda solo la elección del selector', async () => {
    localStorage.clear();
    const i = crear_traducciones('es');
    expect(document.documentElement.lang).toBe('es-CR');
    expect(localStorage.getItem(CLAVE_IDIOMA)).toBeNull();
    await cambiar_idioma(i, 'es-ES');
    expect([document.documentElement.lang, localStorage.getItem(CLAVE_IDIOMA)]).toEqual(['es-ES', 'es-ES']);
    expect(i.t('diagnostico.noSePudoLeer', { detalle: 'x' })).toBe('No se ha podido leer el estado de arranque: x');
    await cambiar_idioma(i, 'zh');
    expect(document.documentElement.lang).toBe('zh-CN');
    await cambiar_idioma(i, 'es');
    expect(document.documentElement.lang).toBe('es-CR');
  });
});
