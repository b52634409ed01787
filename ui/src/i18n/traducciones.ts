// The page's translations: one i18next instance over the six catalogues, set up
// before the page first draws.
//
// A key missing in the current language is looked up along its fallback chain
// ("es-ES": "es", then "en"; every other language: "en"); a key found nowhere shows
// as "[key]", never as an empty text. Placeholders ("{{name}}") are filled with the
// values unchanged: escaping is left to whatever draws the text (React does).
import i18next, { type i18n } from 'i18next';
import { initReactI18next } from 'react-i18next';

import { en } from './catalogos/en';
import { es } from './catalogos/es';
import { esES } from './catalogos/es-ES';
import { fr } from './catalogos/fr';
import { it } from './catalogos/it';
import { zh } from './catalogos/zh';
import { fijar_lang, guardar_idioma, IDIOMAS, type Idioma } from './idiomas';

export const CATALOGOS = { es, 'es-ES': esES, en, it, fr, zh } as const satisfies Record<Idioma, unknown>;

/** Sets up a fresh instance in `idioma`; `recursos` replaces the shipped catalogues (tests). */
export function crear_traducciones(idioma: Idioma, recursos: Record<string, object> = CATALOGOS): i18n {
  const instancia = i18next.createInstance();
  instancia.use(initReactI18next);
  void instancia.init({
    resources: Object.fromEntries(Object.entries(recursos).map(([c, r]) => [c, { translation: r }])),
    lng: idioma,
    supportedLngs: [...IDIOMAS],
    fallbackLng: { 'es-ES': ['es', 'en'], default: ['en'] },
    load: 'currentOnly',
    initAsync: false,
    returnNull: false,
    returnEmptyString: false,
    interpolation: { escapeValue: false },
    parseMissingKeyHandler: (clave: string) => `[${clave}]`,
  });
  fijar_lang(idioma);
  instancia.on('languageChanged', (nuevo) => {
    if ((IDIOMAS as readonly string[]).includes(nuevo)) fijar_lang(nuevo as Idioma);
  });
  return instancia;
}

/** The selector's choice: switch (which redraws every text and sets `lang`), then store it. */
export async function cambiar_idioma(instancia: i18n, idioma: Idioma): Promise<void> {
  await instancia.changeLanguage(idioma);
  guardar_idioma(idioma);
}
