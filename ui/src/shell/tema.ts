// The light and dark themes: the stored choice, applying it to the document, and the
// probe of what each theme really draws, sent to the back end with `ui_ready`.
//
// A stored value other than "dark" (none included) is "light". Local storage that
// throws reads as nothing stored and loses a write silently: the theme still applies.

export type Tema = 'light' | 'dark';

export const CLAVE_TEMA = 'tovik-lunvare-theme';

export function leer_tema(): Tema {
  try {
    return globalThis.localStorage.getItem(CLAVE_TEMA) === 'dark' ? 'dark' : 'light';
  } catch {
    return 'light';
  }
}

export function aplicar_tema(tema: Tema): void {
  document.documentElement.setAttribute('data-theme', tema);
  try {
    globalThis.localStorage.setItem(CLAVE_TEMA, tema);
  } catch {
    // The theme is applied; only its memory for the next start is lost.
  }
}

export interface MuestraTema {
  theme: Tema;
  bgApp: string;
  textPrimary: string;
  bodyBackground: string;
}

export interface SondaTema {
  light: MuestraTema;
  dark: MuestraTema;
  switches: boolean;
}

function muestra(tema: Tema): MuestraTema {
  const raiz = document.documentElement;
  raiz.setAttribute('data-theme', tema);
  const estilo = getComputedStyle(raiz);
  return {
    theme: tema,
    bgApp: estilo.getPropertyValue('--color-bg-app').trim(),
    textPrimary: estilo.getPropertyValue('--color-text-primary').trim(),
    bodyBackground: document.body ? getComputedStyle(document.body).backgroundColor : '',
  };
}

/** Draws both themes in turn and puts the document's `data-theme` back as it found it. */
export function sondear_tema(): SondaTema {
  const raiz = document.documentElement;
  const antes = raiz.getAttribute('data-theme');
  let light: MuestraTema;
  let dark: MuestraTema;
  try {
    light = muestra('light');
    dark = muestra('dark');
  } finally {
    if (antes !== null) raiz.setAttribute('data-theme', antes);
    else raiz.removeAttribute('data-theme');
  }
  const switches =
    light.bgApp !== '' && dark.bgApp !== '' && light.bgApp !== dark.bgApp && light.bodyBackground !== dark.bodyBackground;
  return { light, dark, switches };
}
