// Dates and times as a person reads them: in the chosen language (the document
// language of the selector's table: "es-CR" for "es", "zh-CN" for "zh"…) and, unless
// a zone is given, in this computer's zone. Stored times are ISO 8601 UTC texts, or
// whole seconds since 1970 in decimal (WhatsApp's own time stamps, kept as given).
// Formatters are made once per language, kind and zone and kept for the page's life.
import { DATOS_IDIOMA, es_idioma, IDIOMA_POR_DEFECTO } from './idiomas';

export type ClaseFecha = 'dia' | 'hora' | 'momento';

/** The locale of a language code; an unknown code reads as the default language. */
export function locale_de(idioma: string): string {
  return DATOS_IDIOMA[es_idioma(idioma) ? idioma : IDIOMA_POR_DEFECTO].lang;
}

/** The instant of a stored time in milliseconds, NaN when it is none or unreadable. */
export function instante(texto: string | null | undefined): number {
  if (texto == null) return NaN;
  return /^\d+$/.test(texto) ? Number(texto) * 1000 : Date.parse(texto);
}

function opciones(clase: ClaseFecha, zona: string | undefined): Intl.DateTimeFormatOptions {
  const z = zona === undefined ? {} : { timeZone: zona };
  if (clase === 'dia') return { ...z, weekday: 'long', day: 'numeric', month: 'long' };
  if (clase === 'hora') return { ...z, hour: '2-digit', minute: '2-digit', hourCycle: 'h23' };
  return { ...z, dateStyle: 'medium', timeStyle: 'short', hourCycle: 'h23' };
}

/** This computer's time zone, as the page's formatters use it when given none ("UTC" where it has none). */
export function zona_del_equipo(): string {
  return new Intl.DateTimeFormat().resolvedOptions().timeZone || 'UTC';
}

const formatos = new Map<string, Intl.DateTimeFormat>();

/** The formatter of a kind in a language and zone; a zone the formatter rejects is UTC. */
export function formateador(idioma: string, clase: ClaseFecha, zona?: string): Intl.DateTimeFormat {
  const locale = locale_de(idioma);
  const clave = `${locale}|${clase}|${zona ?? ''}`;
  let f = formatos.get(clave);
  if (!f) {
    try {
      f = new Intl.DateTimeFormat(locale, opciones(clase, zona));
    } catch {
      f = formateador(idioma, clase, 'UTC');
    }
    formatos.set(clave, f);
  }
  return f;
}

/** A stored time as a date and an hour in the language and the zone; null when unreadable. */
export function fecha_legible(texto: string | null | undefined, idioma: string, clase: ClaseFecha = 'momento', zona?: string): string | null {
  const t = instante(texto);
  return Number.isNaN(t) ? null : formateador(idioma, clase, zona).format(t);
}
