// The six languages of the page, the choice made at start, the stored choice and the
// document's `lang`.
//
// The choice at start is the stored one when it is one of the six codes; otherwise
// the first of the browser's preferred languages that maps to a code (compared in
// lower case: "es-es" is "es-ES", any other "es-…" is "es", else the primary subtag
// when it is a code); otherwise "es". It is not stored: only a choice made in the
// language selector is. A local storage that throws reads as nothing stored, and a
// failed write is lost silently.

export const IDIOMAS = ['es', 'es-ES', 'en', 'it', 'fr', 'zh'] as const;
export type Idioma = (typeof IDIOMAS)[number];

export const IDIOMA_POR_DEFECTO: Idioma = 'es';

/** Label in the selector and the document language (`lang`) of each code. */
export const DATOS_IDIOMA: Record<Idioma, { etiqueta: string; lang: string }> = {
  es: { etiqueta: 'Español (vos)', lang: 'es-CR' },
  'es-ES': { etiqueta: 'Español (tú)', lang: 'es-ES' },
  en: { etiqueta: 'English', lang: 'en' },
  it: { etiqueta: 'Italiano', lang: 'it' },
  fr: { etiqueta: 'Français', lang: 'fr' },
  zh: { etiqueta: '中文', lang: 'zh-CN' },
};

export const CLAVE_IDIOMA = 'tovik_lunvare_idioma';

export function es_idioma(valor: unknown): valor is Idioma {
  return typeof valor === 'string' && (IDIOMAS as readonly string[]).includes(valor);
}

export function idioma_inicial(guardado: string | null, preferidos: readonly string[]): Idioma {
  if (es_idioma(guardado)) return guardado;
  for (const preferido of preferidos) {
    const bajo = preferido.toLowerCase();
    if (bajo === 'es-es') return 'es-ES';
    const primario = bajo.split('-')[0];
    if (primario === 'es') return 'es';
    if (es_idioma(primario)) return primario;
  }
  return IDIOMA_POR_DEFECTO;
}

export function leer_idioma(): string | null {
  try {
    return globalThis.localStorage.getItem(CLAVE_IDIOMA);
  } catch {
    return null;
  }
}

export function guardar_idioma(idioma: Idioma): void {
  try {
    globalThis.localStorage.setItem(CLAVE_IDIOMA, idioma);
  } catch {
    // The current language still changes; only the memory of the choice is lost.
  }
}

export function fijar_lang(idioma: Idioma): void {
  document.documentElement.lang = DATOS_IDIOMA[idioma].lang;
}

/** The browser's preferred languages, in order. */
export function idiomas_del_navegador(): readonly string[] {
  const n = globalThis.navigator;
  if (!n) return [];
  if (n.languages && n.languages.length > 0) return n.languages;
  return n.language ? [n.language] : [];
}
