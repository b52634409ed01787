// The read of one block of the card pane, shared by its three blocks: read when the
// pane opens (and again when its conversation changes), with the generation that
// every later write of the block also takes, so an answer that a newer request has
// overtaken changes nothing. `releer` reads again without showing the loading state
// and without a generation of its own: a write or read started after it wins, and a
// failure keeps what is shown. `usar_relectura` has a block call `releer` whenever the
// inbox shows a message come in or go out in its conversation.
import { useCallback, useEffect, useRef, useState } from 'react';

import { texto_de_fallo } from '../datos';

export type Lectura<T> =
  | { tipo: 'leyendo' }
  | { tipo: 'lista'; valor: T }
  | { tipo: 'ausente' }
  | { tipo: 'fallo'; detalle: string };

export function usar_lectura<T>(
  conversacionId: string,
  leer: (conversacionId: string) => Promise<T | null>,
  detalle: (e: unknown) => string = texto_de_fallo,
) {
  const [lectura, fijarLectura] = useState<Lectura<T>>({ tipo: 'leyendo' });
  const generacion = useRef(0);
  const ultimo_detalle = useRef(detalle);
  ultimo_detalle.current = detalle;

  useEffect(() => {
    const g = ++generacion.current;
    leer(conversacionId).then(
      (v) => g === generacion.current && fijarLectura(v === null ? { tipo: 'ausente' } : { tipo: 'lista', valor: v }),
      (e: unknown) => g === generacion.current && fijarLectura({ tipo: 'fallo', detalle: ultimo_detalle.current(e) }),
    );
  }, [conversacionId, leer]);

  const releer = useCallback(() => {
    const g = generacion.current;
    leer(conversacionId).then(
      (v) => g === generacion.current && fijarLectura(v === null ? { tipo: 'ausente' } : { tipo: 'lista', valor: v }),
      () => {},
    );
  }, [conversacionId, leer]);

  return { lectura, fijarLectura, generacion, releer };
}

/** A message the inbox just showed (a new one is a new object). */
export interface MensajeVisto {
  conversacionId: string;
}

/** Calls `releer` each time `visto` is a new message of `conversacionId`. */
export function usar_relectura(visto: MensajeVisto | null, conversacionId: string, releer: () => void): void {
  const ultimo = useRef(visto);
  useEffect(() => {
    if (visto === ultimo.current) return;
    ultimo.current = visto;
    if (visto?.conversacionId === conversacionId) releer();
  }, [visto, conversacionId, releer]);
}
