// Types of sesion.mjs.
import type { Doble } from './doble.mjs';

export declare const TABLA_PERFILES: string;

export interface EstadoSesion {
  buzon: Map<string, string>;
  usuarios: Map<string, string>;
  renovables: Map<string, string>;
  perfiles: Map<string, Record<string, unknown>>;
  accesos: Map<string, string>;
  duracionS: number;
}

export declare function simular_sesion(doble: Doble): EstadoSesion;
