// The wizard's agent, as the documents and agent steps see it: read on mount,
// re-read silently after each change, and made on demand (once, however many steps
// ask for it at the same time).
import { useCallback, useEffect, useRef, useState } from 'react';

import { texto_de_fallo } from '../datos';
import type { AgenteActivacion, PuertoActivacion } from './puerto';

export type FaseAgente = 'leyendo' | 'listo' | 'fallo';

export interface VistaAgenteActivacion {
  fase: FaseAgente;
  agente: AgenteActivacion | null;
  detalle: string | null;
  /** Reads again; the screen keeps what it shows unless the last read failed. */
  refrescar(): void;
  /** The wizard's agent, made with `nombre` (or the default name) when there is none. */
  asegurar(nombre?: string): Promise<AgenteActivacion>;
}

export function agente_activacion(puerto: PuertoActivacion): VistaAgenteActivacion {
  const [fase, fijarFase] = useState<FaseAgente>('leyendo');
  const [agente, fijarAgente] = useState<AgenteActivacion | null>(null);
  const [detalle, fijarDetalle] = useState<string | null>(null);
  const lectura = useRef(0);
  const faseActual = useRef(fase);
  faseActual.current = fase;
  const enCurso = useRef<Promise<AgenteActivacion> | null>(null);

  const leer = useCallback(() => {
    const g = ++lectura.current;
    if (faseActual.current === 'fallo') fijarFase('leyendo');
    puerto.agente().then(
      (a) => {
        if (g !== lectura.current) return;
        fijarAgente(a);
        fijarDetalle(null);
        fijarFase('listo');
      },
      (e: unknown) => {
        if (g !== lectura.current) return;
        fijarDetalle(texto_de_fallo(e));
        fijarFase('fallo');
      },
    );
  }, [puerto]);

  useEffect(() => leer(), [leer]);

  const asegurar = useCallback(
    (nombre?: string) => {
      enCurso.current ??= puerto
        .asegurarAgente(nombre)
        .then((a) => {
          lectura.current += 1; // an older read must not undo this
          fijarAgente(a);
          fijarDetalle(null);
          fijarFase('listo');
          return a;
        })
        .finally(() => {
          enCurso.current = null;
        });
      return enCurso.current;
    },
    [puerto],
  );

  return { fase, agente, detalle, refrescar: leer, asegurar };
}
