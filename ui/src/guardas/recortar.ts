// recortar_guards: the preview of the four reply guards. The guards themselves are the
// module the back end's validar.mjs runs on every generated reply (sidecar/
// guardas.mjs), imported here as it is, so the preview removes exactly what a real
// reply would lose. This file only maps the page's options onto that module's.
import { GUARDS, MOTIVOS, recortarGuards, type Accion, type ClaveGuard } from '../../../sidecar/guardas.mjs';

export { GUARDS, MOTIVOS, type Accion, type ClaveGuard };

export interface TurnoHistorial {
  role: string;
  content: string;
}

export interface OpcionesRecorte {
  apagados?: ReadonlySet<string> | readonly string[];
  canal?: string;
  corpus?: string;
  agente?: { name?: string; context?: string; customer_journey?: string };
  contacto?: string;
  historial?: readonly TurnoHistorial[];
  mensajeUsuario?: string;
}

export interface Recorte {
  texto: string;
  acciones: Accion[];
}

export function recortar_guards(texto: string, opciones: OpcionesRecorte = {}): Recorte {
  const { historial, ...resto } = opciones;
  return recortarGuards(texto, { ...resto, historia: historial });
}
