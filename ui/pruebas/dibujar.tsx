// Draws a component into the test document with the shipped translations, and the
// few helpers the screens' tests share: find by test hook, click, wait for a state.
import { act, type ReactNode } from 'react';
import { createRoot, type Root } from 'react-dom/client';
import { I18nextProvider } from 'react-i18next';
import type { i18n } from 'i18next';

import type { Idioma } from '../src/i18n/idiomas';
import { crear_traducciones } from '../src/i18n/traducciones';

(globalThis as { IS_REACT_ACT_ENVIRONMENT?: boolean }).IS_REACT_ACT_ENVIRONMENT = true;

export interface Dibujo {
  raiz: HTMLElement;
  traducciones: i18n;
  por(testid: string): HTMLElement | null;
  cerrar(): Promise<void>;
}

export async function dibujar(nodo: ReactNode, idioma: Idioma = 'es'): Promise<Dibujo> {
  const raiz = document.createElement('div');
  document.body.appendChild(raiz);
  const traducciones = crear_traducciones(idioma);
  let r: Root;
  await act(async () => {
    r = createRoot(raiz);
    r.render(<I18nextProvider i18n={traducciones}>{nodo}</I18nextProvider>);
  });
  return {
    raiz,
    traducciones,
    por: (testid) => raiz.querySelector<HTMLElement>(`[data-testid="${testid}"]`),
    cerrar: async () => {
      await act(async () => r.unmount());
      raiz.remove();
    },
  };
}

export async function pulsar(el: Element | null): Promise<void> {
  if (!el) throw new Error('no hay elemento que pulsar');
  await act(async () => {
    (el as HTMLElement).click();
  });
}

/** Lets pending promises and the renders they cause settle. */
export async function asentar(veces = 5): Promise<void> {
  for (let i = 0; i < veces; i++) await act(async () => {});
}

/**
 * Waits, letting renders settle, until `condicion` holds (for screens whose answers
 * come from the real back end, on real time); fails after `limite_ms`.
 */
export async function esperar_que(condicion: () => boolean, limite_ms = 5000): Promise<void> {
  const fin = Date.now() + limite_ms;
  for (;;) {
    await act(async () => {
      await new Promise((r) => setTimeout(r, 10));
    });
    if (condicion()) return;
    if (Date.now() > fin) throw new Error('la condición no se cumplió a tiempo');
  }
}
