// Types of doble.mjs (plain JavaScript, so that Node runs it as is in the window's
// end-to-end run).
export declare const SILENCIO: unique symbol;
export declare const PREFIJO_CONTROL: string;

export interface PeticionRecibida {
  metodo: string;
  /** path and query, as sent */
  ruta: string;
  /** path without the query */
  camino: string;
  /** header names in lower case */
  cabeceras: Record<string, string | string[] | undefined>;
  texto: string;
  json: unknown;
  en: number;
}

export interface RespuestaDoble {
  estado?: number;
  cuerpo?: unknown;
  cabeceras?: Record<string, string>;
}

export type Respuesta =
  | RespuestaDoble
  | typeof SILENCIO
  | ((p: PeticionRecibida) => RespuestaDoble | typeof SILENCIO | Promise<RespuestaDoble | typeof SILENCIO>);

export interface FlujoDoble {
  /** Sends one event (`datos` as JSON unless it is text; `evento` names it) to every open stream. */
  emitir(datos: unknown, evento?: string): void;
  /** Drops every open stream, as a lost connection does. */
  cortar(): void;
  /** From now on new requests get `estado` instead of a stream (null: streams again). */
  rechazar(estado: number | null): void;
  abiertos(): number;
  /** Resolves when the next stream opens. */
  conexion(): Promise<void>;
}

export interface Doble {
  readonly origen: string;
  readonly registro: PeticionRecibida[];
  responder(metodo: string, camino: string, respuesta: Respuesta): void;
  flujo(camino: string): FlujoDoble;
  controlar(nombre: string, fn: (url: URL, texto: string) => RespuestaDoble | null): void;
  peticiones(metodo?: string, camino?: string): PeticionRecibida[];
  llegada(): Promise<PeticionRecibida>;
  cerrar(): Promise<void>;
}

export declare function arrancar_doble(opciones?: { puerto?: number; host?: string; origenPagina?: string | null }): Promise<Doble>;
