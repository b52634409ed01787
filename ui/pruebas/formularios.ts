// Typing into the fields of a drawn screen as a user would: the value through the
// element's own setter (so React sees a change) and the events the browser sends.
import { act } from 'react';

export async function escribir(el: Element | null, texto: string): Promise<void> {
  if (!el) throw new Error('no hay campo donde escribir');
  const campo = el as HTMLInputElement | HTMLTextAreaElement;
  const proto = campo instanceof HTMLTextAreaElement ? HTMLTextAreaElement.prototype : HTMLInputElement.prototype;
  await act(async () => {
    campo.focus();
    Object.getOwnPropertyDescriptor(proto, 'value')!.set!.call(campo, texto);
    campo.dispatchEvent(new Event('input', { bubbles: true }));
  });
}

export async function dejar(el: Element | null): Promise<void> {
  if (!el) throw new Error('no hay campo que dejar');
  await act(async () => {
    (el as HTMLElement).focus();
    (el as HTMLElement).blur();
  });
}

/** Waits (up to `limite_ms` of real time) until `cond` holds, letting renders settle. */
export async function esperar(cond: () => boolean, limite_ms = 20_000): Promise<void> {
  const fin = Date.now() + limite_ms;
  while (!cond()) {
    if (Date.now() > fin) throw new Error('la pantalla no llegó al estado esperado');
    await act(async () => {
      await new Promise((r) => setTimeout(r, 5));
    });
  }
}
