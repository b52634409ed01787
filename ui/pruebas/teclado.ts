// Input as a person makes it, for the screens' tests: typing into a field (through
// the native value setter, so React sees the change), a key press, a paste.
import { act } from 'react';

export async function escribir(el: Element | null, texto: string): Promise<void> {
  if (!(el instanceof HTMLInputElement || el instanceof HTMLTextAreaElement)) throw new Error('no hay campo donde escribir');
  const prototipo = el instanceof HTMLInputElement ? HTMLInputElement.prototype : HTMLTextAreaElement.prototype;
  await act(async () => {
    Object.getOwnPropertyDescriptor(prototipo, 'value')?.set?.call(el, texto);
    el.dispatchEvent(new Event('input', { bubbles: true }));
  });
}

export async function tecla(el: Element | null, key: string): Promise<void> {
  if (!el) throw new Error('no hay elemento para la tecla');
  await act(async () => {
    el.dispatchEvent(new KeyboardEvent('keydown', { key, bubbles: true, cancelable: true }));
  });
}

export async function pegar(el: Element | null, texto: string): Promise<void> {
  if (!el) throw new Error('no hay elemento donde pegar');
  const evento = new Event('paste', { bubbles: true, cancelable: true });
  Object.defineProperty(evento, 'clipboardData', { value: { getData: () => texto } });
  await act(async () => {
    el.dispatchEvent(evento);
  });
}

export async function enviar_formulario(el: Element | null): Promise<void> {
  if (!(el instanceof HTMLFormElement)) throw new Error('no hay formulario');
  await act(async () => {
    el.requestSubmit();
  });
}

/** Waits (up to `limite_ms` of real time) until `cond` holds, letting renders settle. */
export async function esperar(cond: () => boolean, limite_ms = 20_000): Promise<void> {
  const fin = Date.now() + limite_ms;
  while (!cond()) {
    if (Date.now() > fin) throw new Error('la pantalla no llegó al estado esperado');
    await act(async () => {
      await new Promise((r) => setTimeout(r, 10));
    });
  }
}
