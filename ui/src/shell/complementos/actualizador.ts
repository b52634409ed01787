// Client of the shell's update component, loaded on first use: the check with a time
// limit, and the download and install of one update with its progress events.
import { invocar, registrar_funcion } from '../../datos/puente';

export type EventoDescarga =
  | { event: 'Started'; data?: { contentLength?: number | null } }
  | { event: 'Progress'; data: { chunkLength: number } }
  | { event: 'Finished' };

export interface Actualizacion {
  version?: string;
  descargar_e_instalar(al_evento: (e: EventoDescarga) => void): Promise<void>;
}

interface RespuestaComprobacion {
  rid: number;
  version?: string;
}

export async function comprobar(limite_ms: number): Promise<Actualizacion | null> {
  const r = await invocar<RespuestaComprobacion | null>('plugin:updater|check', { timeout: limite_ms });
  if (r === null || typeof r !== 'object') return null;
  return {
    version: typeof r.version === 'string' ? r.version : undefined,
    async descargar_e_instalar(al_evento) {
      const funcion = registrar_funcion((carga) => al_evento(carga as EventoDescarga));
      try {
        await invocar('plugin:updater|download_and_install', { rid: r.rid, onEvent: funcion.id });
      } finally {
        funcion.olvidar();
      }
    },
  };
}
