// Input as a person makes it, for the screens' tests, beside the typing of
// formularios.ts: a key press, a paste, a form's submit.
import { act } from 'react';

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

