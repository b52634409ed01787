// Types of guardas.mjs for the front end, which imports the module as it is.
export type ClaveGuard = 'canal_propio' | 'nombre_no_confirmado' | 'areas_internas' | 'promesa_infactible';

export interface Accion {
  guard: ClaveGuard;
  motivo: string;
  quitado: string;
}

export interface TurnoPrevio {
  role: string;
  content: string;
}

export interface OpcionesGuards {
  apagados?: ReadonlySet<string> | readonly string[];
  canal?: string;
  corpus?: string;
  agente?: { name?: string; context?: string; customer_journey?: string };
  contacto?: string;
  historia?: readonly TurnoPrevio[];
  mensajeUsuario?: string;
}

export const GUARDS: readonly ClaveGuard[];
export const MOTIVOS: Readonly<Record<ClaveGuard, string>>;
export function plegar(texto: string): string;
export function partirFrases(texto: string): string[];
export function quitarFrases(texto: string, marca: (frase: string) => boolean): { texto: string; quitadas: string[] };
export function recortarGuards(texto: string, opciones?: OpcionesGuards): { texto: string; acciones: Accion[] };
