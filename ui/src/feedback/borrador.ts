// The feedback form's draft: what the person typed (subject, explanation, and whether
// they asked to be answered), kept in the page's local storage as they type, so that
// leaving the area or closing the program loses nothing; a sent comment clears it.
//
// A storage that cannot be read or written counts as holding nothing: the form still
// works, it only forgets. A stored value that is not a draft is ignored.
import type { FormularioFeedback } from './feedback';

export const CLAVE_BORRADOR = 'tovik-lunvare-feedback-borrador';

export type Borrador = Required<FormularioFeedback>;

export const BORRADOR_VACIO: Borrador = { asunto: '', detalle: '', contacto: false };

/** The page's local storage, or null where there is none. */
export function almacen_pagina(): Storage | null {
  try {
    return globalThis.localStorage ?? null;
  } catch {
    return null;
  }
}

export function leer_borrador(almacen: Storage | null): Borrador {
  try {
    const texto = almacen?.getItem(CLAVE_BORRADOR);
    if (!texto) return BORRADOR_VACIO;
    const v: unknown = JSON.parse(texto);
    if (v === null || typeof v !== 'object') return BORRADOR_VACIO;
    const b = v as Record<string, unknown>;
    return {
      asunto: typeof b.asunto === 'string' ? b.asunto : '',
      detalle: typeof b.detalle === 'string' ? b.detalle : '',
      contacto: b.contacto === true,
    };
  } catch {
    return BORRADOR_VACIO;
  }
}

/** Stores the draft; an empty one (nothing typed, nothing asked) removes it. */
export function guardar_borrador(almacen: Storage | null, b: Borrador): void {
  try {
    if (b.asunto === '' && b.detalle === '' && !b.contacto) almacen?.removeItem(CLAVE_BORRADOR);
    else almacen?.setItem(CLAVE_BORRADOR, JSON.stringify(b));
  } catch {
    // A full or refused storage keeps the form working; only the draft is lost.
  }
}
