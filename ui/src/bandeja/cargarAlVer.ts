// useCargarAlVer: a load that starts by itself when its item scrolls into view inside
// its scroll area, as the list's "load more" at its foot and the transcript's "older
// messages" at its top do besides their buttons.
import { useEffect, useRef, type RefObject } from 'react';

/**
 * While `activo` (the item is drawn), watches `item` inside `area` and calls `cargar`
 * whenever it comes into view; the `cargar` of the latest render is the one called.
 * Without IntersectionObserver it does nothing: the button still loads.
 */
export function useCargarAlVer(
  area: RefObject<Element | null>,
  item: RefObject<Element | null>,
  activo: boolean,
  cargar: () => void,
): void {
  const ultimo = useRef(cargar);
  ultimo.current = cargar;
  useEffect(() => {
    const el = item.current;
    if (!activo || !el || typeof IntersectionObserver === 'undefined') return;
    const observador = new IntersectionObserver(
      (entradas) => {
        if (entradas.some((e) => e.isIntersecting)) ultimo.current();
      },
      { root: area.current },
    );
    observador.observe(el);
    return () => observador.disconnect();
  }, [area, item, activo]);
}
