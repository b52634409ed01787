// The ports of the card pane: each operation waits for the database through
// `abrir_base` and runs its routine on the page's client, with the front end's clock
// for what it writes. Reads run inside a transaction, so each block sees one state.
import { abrir_base, ahora, cancelar_motor, type ClienteDb } from '../datos';
import { cambiar_automatico, leer_automatico, type AutomaticoConversacion, type ResultadoAutomatico } from './automatico';
import {
  cambiar_etiquetas,
  leer_etiquetas,
  type EtiquetasConversacion,
  type OperacionEtiqueta,
  type ResultadoEtiquetas,
} from './etiquetas';
import { escribir_ficha, leer_ficha, type DatosFicha } from './ficha';

export interface PuertoFicha {
  leer(conversacionId: string): Promise<DatosFicha | null>;
  renombrar(conversacionId: string, texto: string): Promise<DatosFicha | null>;
  observar(conversacionId: string, texto: string): Promise<DatosFicha | null>;
}

export interface PuertoTags {
  leer(conversacionId: string): Promise<EtiquetasConversacion | null>;
  crear(conversacionId: string, nombre: string, color: string | null): Promise<ResultadoEtiquetas>;
  editar(conversacionId: string, tagId: string, nombre: string, color: string | null): Promise<ResultadoEtiquetas>;
  borrar(conversacionId: string, tagId: string): Promise<ResultadoEtiquetas>;
  aplicar(conversacionId: string, tagId: string): Promise<ResultadoEtiquetas>;
  quitar(conversacionId: string, tagId: string): Promise<ResultadoEtiquetas>;
}

export interface PuertoAutomatico {
  leer(conversacionId: string): Promise<AutomaticoConversacion | null>;
  cambiar(conversacionId: string, valor: boolean): Promise<ResultadoAutomatico>;
}

/** Cancels the reply being prepared for a conversation; its answer is not used. */
export type CancelarMotor = (conversacionId: string, seq: number) => Promise<void>;

/** Where the ports take the database from: the page's start by default. */
export type Base = () => Promise<ClienteDb>;

export function puerto_ficha(base: Base = abrir_base): PuertoFicha {
  return {
    leer: async (id) => (await base()).transaction((tx) => leer_ficha(tx, id)),
    renombrar: async (id, texto) => escribir_ficha(await base(), id, 'nombre', texto, ahora()),
    observar: async (id, texto) => escribir_ficha(await base(), id, 'observacion', texto, ahora()),
  };
}

export function puerto_tags(base: Base = abrir_base): PuertoTags {
  const cambiar = async (id: string, op: OperacionEtiqueta) => cambiar_etiquetas(await base(), id, op, ahora());
  return {
    leer: async (id) => (await base()).transaction((tx) => leer_etiquetas(tx, id)),
    crear: (id, nombre, color) => cambiar(id, { tipo: 'crear', id: crypto.randomUUID(), nombre, color }),
    editar: (id, tagId, nombre, color) => cambiar(id, { tipo: 'editar', tagId, nombre, color }),
    borrar: (id, tagId) => cambiar(id, { tipo: 'borrar', tagId }),
    aplicar: (id, tagId) => cambiar(id, { tipo: 'aplicar', tagId }),
    quitar: (id, tagId) => cambiar(id, { tipo: 'quitar', tagId }),
  };
}

export function puerto_automatico(base: Base = abrir_base): PuertoAutomatico {
  return {
    leer: async (id) => (await base()).transaction((tx) => leer_automatico(tx, id)),
    cambiar: async (id, valor) => cambiar_automatico(await base(), id, valor, ahora()),
  };
}

export const puertoFicha = puerto_ficha();
export const puertoTags = puerto_tags();
export const puertoAutomatico = puerto_automatico();

export const cancelarMotor: CancelarMotor = (conversacionId) => cancelar_motor(conversacionId);
