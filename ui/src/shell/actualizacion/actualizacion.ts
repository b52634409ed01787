// The update gate's routines and state: the check, the download and install with
// its events, the manual installer, and the progress shown.
//
// Outside the shell the check answers "current" at once. Inside, a check that fails
// or gives no answer within 5,000 ms is "unavailable"; both let the user in, exactly
// like "current". The shell's client modules are loaded on first use.
import { INSTALADOR_MANUAL } from '../../ajustes';
import { en_el_programa } from '../../datos/puente';
import type { Actualizacion, EventoDescarga } from '../complementos/actualizador';

export type { Actualizacion, EventoDescarga };

export const LIMITE_COMPROBACION_MS = 5000;

export type ResultadoBusqueda =
  | { estado: 'current' }
  | { estado: 'available'; actualizacion: Actualizacion }
  | { estado: 'unavailable' };

export async function buscar_actualizacion(): Promise<ResultadoBusqueda> {
  if (!en_el_programa()) return { estado: 'current' };
  let reloj: ReturnType<typeof setTimeout> | undefined;
  const agotado = new Promise<ResultadoBusqueda>((r) => {
    reloj = setTimeout(() => r({ estado: 'unavailable' }), LIMITE_COMPROBACION_MS);
  });
  const comprobacion = (async (): Promise<ResultadoBusqueda> => {
    try {
      const { comprobar } = await import('../complementos/actualizador');
      const actualizacion = await comprobar(LIMITE_COMPROBACION_MS);
      return actualizacion ? { estado: 'available', actualizacion } : { estado: 'current' };
    } catch {
      return { estado: 'unavailable' };
    }
  })();
  try {
    return await Promise.race([comprobacion, agotado]);
  } finally {
    clearTimeout(reloj);
  }
}

/** Downloads and installs, then restarts the process; any failure reaches the caller. */
export async function instalar_actualizacion(
  actualizacion: Actualizacion,
  al_evento: (e: EventoDescarga) => void,
): Promise<void> {
  await actualizacion.descargar_e_instalar(al_evento);
  const { reiniciar } = await import('../complementos/proceso');
  await reiniciar();
}

/** Fire and forget: a browser that does not open is not reported. */
export function abrir_instalador_manual(): void {
  if (en_el_programa()) {
    void import('../complementos/abrir').then(({ abrir }) => abrir(INSTALADOR_MANUAL)).catch(() => {});
    return;
  }
  globalThis.open?.(INSTALADOR_MANUAL, '_blank', 'noopener,noreferrer');
}

export type Fase = 'checking' | 'available' | 'downloading' | 'installing' | 'failed';

export interface EstadoPuerta {
  fase: Fase;
  actualizacion: Actualizacion | null;
  descargados: number;
  total: number;
  descartada: boolean;
}

export const ESTADO_INICIAL: EstadoPuerta = {
  fase: 'checking',
  actualizacion: null,
  descargados: 0,
  total: 0,
  descartada: false,
};

export function con_evento(e: EstadoPuerta, evento: EventoDescarga): EstadoPuerta {
  switch (evento.event) {
    case 'Started': {
      const total = evento.data?.contentLength;
      return { ...e, fase: 'downloading', descargados: 0, total: typeof total === 'number' && total > 0 ? total : 0 };
    }
    case 'Progress':
      return { ...e, fase: 'downloading', descargados: e.descargados + (Number(evento.data?.chunkLength) || 0) };
    default:
      return { ...e, fase: 'installing' };
  }
}

/** Whole percentage (halves up) capped at 100; none without an announced size. */
export function porcentaje(descargados: number, total: number): number | null {
  if (!(total > 0)) return null;
  return Math.min(100, Math.round((descargados * 100) / total));
}
