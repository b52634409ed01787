// vigilar_pendientes: the documents list's polling while some document is pending.
//
// While at least one listed document is 'pending' a 5,000 ms timer runs; each time it
// fires it counts one attempt: attempts 1 to 11 re-read the list, the 12th sets
// `demorado` and polling stops (nothing is re-read while `demorado` holds, even if
// documents stay pending). When no document is pending the count returns to 0 and
// `demorado` to false. A new panel starts afresh.
import { useEffect, useRef, useState } from 'react';

export const INTERVALO_SONDEO_MS = 5_000;
export const TICS_MAXIMOS = 12;

export function vigilar_pendientes(hayPendientes: boolean, releer: () => void): boolean {
  const [demorado, fijarDemorado] = useState(false);
  const tics = useRef(0);
  const releerActual = useRef(releer);
  releerActual.current = releer;

  useEffect(() => {
    if (!hayPendientes) {
      tics.current = 0;
      fijarDemorado(false);
      return;
    }
    if (demorado) return;
    const reloj = setInterval(() => {
      tics.current += 1;
      if (tics.current >= TICS_MAXIMOS) {
        clearInterval(reloj);
        fijarDemorado(true);
        return;
      }
      releerActual.current();
    }, INTERVALO_SONDEO_MS);
    return () => clearInterval(reloj);
  }, [hayPendientes, demorado]);

  return demorado;
}
