// atrapar_foco: the focus trap of the channel dialogs.
//
// On opening it remembers the focused element and focuses the dialog element (which
// takes focus from code only: tabIndex -1). While the dialog is open a key listener on
// the document, in the capture phase, keeps Tab and Shift+Tab among the dialog's
// focusable elements and turns Escape into the latest close function. On closing the
// listener goes and the focus returns to the element that had it.
import { useEffect, useRef, type RefObject } from 'react';

export const ENFOCABLES =
  'a[href], button:not([disabled]), input:not([disabled]), textarea:not([disabled]), select:not([disabled]), [tabindex]:not([tabindex="-1"])';

export function atrapar_foco<T extends HTMLElement = HTMLDivElement>(cerrar: () => void): RefObject<T> {
  const ref = useRef<T>(null);
  const ultimo_cerrar = useRef(cerrar);
  ultimo_cerrar.current = cerrar;

  useEffect(() => {
    const previo = document.activeElement instanceof HTMLElement ? document.activeElement : null;
    ref.current?.focus();

    const al_teclear = (e: KeyboardEvent) => {
      const dialogo = ref.current;
      if (!dialogo) return;
      if (e.key === 'Escape') {
        e.preventDefault();
        e.stopPropagation();
        ultimo_cerrar.current();
        return;
      }
      if (e.key !== 'Tab') return;
      const enfocables = [...dialogo.querySelectorAll<HTMLElement>(ENFOCABLES)];
      if (enfocables.length === 0) return;
      const primero = enfocables[0];
      const ultimo = enfocables[enfocables.length - 1];
      const activo = document.activeElement;
      if (e.shiftKey && (activo === primero || activo === dialogo)) {
        e.preventDefault();
        ultimo.focus();
      } else if (!e.shiftKey && activo === ultimo) {
        e.preventDefault();
        primero.focus();
      }
    };
    document.addEventListener('keydown', al_teclear, true);
    return () => {
      document.removeEventListener('keydown', al_teclear, true);
      previo?.focus();
    };
  }, []);

  return ref;
}
