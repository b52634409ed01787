// The flow canvas's data rules: the palette's kinds, a new node's form data, and the
// edge rule. Nothing else in the system reads the canvas: it is a stored design, kept
// as the nodes, edges and viewport the editor draws.
import type { AristaLienzo, DatosLienzo, NodoLienzo } from './puerto_agente';

/** The palette, in its order: the node's `type` and the short kind of its form data. */
export const TIPOS_BLOQUE = [
  ['TriggerBlock', 'trigger'],
  ['TaskBlock', 'task'],
  ['ActionBlock', 'action'],
  ['ConditionalBlock', 'conditional'],
  ['DelayBlock', 'delay'],
  ['GoalBlock', 'goal'],
  ['FilterBlock', 'filter'],
] as const;

export type TipoBloque = (typeof TIPOS_BLOQUE)[number][0];

/** The drag data type under which the palette hands over the kind. */
export const TIPO_ARRASTRE = 'application/reactflow';

export const ZOOM_MIN = 0.25;
export const ZOOM_MAX = 2;
export const ZOOM_PASO = 0.25;

export function es_tipo_bloque(tipo: string): tipo is TipoBloque {
  return TIPOS_BLOQUE.some(([t]) => t === tipo);
}

/** The outputs of a node: "yes" and "no" for a conditional one, one unnamed otherwise. */
export function salidas(tipo: string): readonly (string | null)[] {
  return tipo === 'ConditionalBlock' ? ['yes', 'no'] : [null];
}

export function nuevo_nodo(id: string, tipo: TipoBloque, x: number, y: number): NodoLienzo {
  const corto = TIPOS_BLOQUE.find(([t]) => t === tipo)![1];
  const formData: Record<string, unknown> = { type: corto, label: '' };
  if (tipo === 'ConditionalBlock') formData.branches = { yes: '', no: '' };
  if (tipo === 'DelayBlock') formData.delayMinutes = 1;
  return { id, type: tipo, position: { x, y }, data: { formData } };
}

/** The delay as stored: the number typed, never below 1 (1 when the field holds no number). */
export function minutos_de_espera(escrito: string): number {
  const n = Number(escrito);
  return escrito.trim() === '' || !Number.isFinite(n) ? 1 : Math.max(1, n);
}

const clave_arista = (a: Pick<AristaLienzo, 'source' | 'target' | 'sourceHandle'>) => `${a.source}→${a.target}#${a.sourceHandle ?? ''}`;

/**
 * The edges after linking `nueva`: first every edge whose source or target node is gone
 * is dropped; then the new edge is appended unless one of its ends is missing, it
 * links a node to itself, or an edge of the same source, target and branch exists.
 */
export function con_arista(aristas: readonly AristaLienzo[], nodos: readonly NodoLienzo[], nueva: AristaLienzo): AristaLienzo[] {
  const ids = new Set(nodos.map((n) => n.id));
  const podadas = aristas.filter((a) => ids.has(a.source) && ids.has(a.target));
  if (!ids.has(nueva.source) || !ids.has(nueva.target) || nueva.source === nueva.target) return podadas;
  const clave = clave_arista(nueva);
  if (podadas.some((a) => clave_arista(a) === clave)) return podadas;
  return [...podadas, nueva];
}

/** Replaces one key of one node's form data. */
export function con_dato(lienzo: DatosLienzo, nodo: string, clave: string, valor: unknown): DatosLienzo {
  return {
    ...lienzo,
    nodes: lienzo.nodes.map((n) => (n.id === nodo ? { ...n, data: { ...n.data, formData: { ...n.data.formData, [clave]: valor } } } : n)),
  };
}

/** The identities of a node's handles, as the arrows are measured by. */
export const id_salida = (nodo: string, rama: string | null) => `salida:${nodo}:${rama ?? ''}`;
export const id_entrada = (nodo: string) => `entrada:${nodo}`;
