// The shell's five areas and the rule that closes the working ones while the
// activation lacks a configured agent.
//
// An area is closed exactly while the progress step `agente` is "pendiente" and the
// area is neither `activacion` nor `feedback`; "no_se_sabe" never closes anything. The
// first time in the page's life that `agente` is known, and only then, a page still
// on `operacion` with `agente` "pendiente" moves to `activacion`.

import type { AtencionCanal } from '../activacion/canales';

export type ClaveArea = 'activacion' | 'operacion' | 'administracion' | 'probar' | 'feedback';

export const AREAS: readonly { clave: ClaveArea; etiqueta: string }[] = [
  { clave: 'activacion', etiqueta: 'nav.agentes' },
  { clave: 'operacion', etiqueta: 'nav.operacion' },
  { clave: 'administracion', etiqueta: 'nav.configurarAgente' },
  { clave: 'probar', etiqueta: 'nav.probar' },
  { clave: 'feedback', etiqueta: 'nav.feedback' },
];

export type EstadoPaso = 'hecho' | 'pendiente' | 'no_se_sabe';

export interface AvanceActivacion {
  cuenta: EstadoPaso;
  canales: EstadoPaso;
  documentos: EstadoPaso;
  agente: EstadoPaso;
  /** Who keeps what comes in through the linked WhatsApp (null when not linked or not known). */
  atencionCanal: AtencionCanal | null;
}

export const AVANCE_DESCONOCIDO: AvanceActivacion = {
  cuenta: 'no_se_sabe',
  canales: 'no_se_sabe',
  documentos: 'no_se_sabe',
  agente: 'no_se_sabe',
  atencionCanal: null,
};

const NUNCA_CERRADAS: readonly ClaveArea[] = ['activacion', 'feedback'];

export function area_cerrada(area: ClaveArea, avance: AvanceActivacion): boolean {
  return !NUNCA_CERRADAS.includes(area) && avance.agente === 'pendiente';
}

/**
 * The one-time redirect: given whether it already happened, the area shown and the
 * progress, the area to show and whether the redirect is now spent.
 */
export function redirigir(
  gastada: boolean,
  area: ClaveArea,
  avance: AvanceActivacion,
): { area: ClaveArea; gastada: boolean } {
  if (gastada || avance.agente === 'no_se_sabe') return { area, gastada };
  return { area: avance.agente === 'pendiente' && area === 'operacion' ? 'activacion' : area, gastada: true };
}
