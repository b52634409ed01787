// Time and grouping of the transcript's bubbles, in the agent's time zone.
//
// A message's time is its provider time stamp when it has one (decimal Unix seconds,
// as the intake stores it, or ISO text), else its stored creation time. Day labels and hours are formatted with locale "es-CR" in the
// agent's zone (a zone the formatter rejects becomes "UTC"); the formatters are made
// once per kind and zone and kept for the life of the page. A day separator goes
// before the first message and before every message whose day differs from the one
// before; a message without a separator, in the same direction, from the same author
// kind and at most 10 s after the previous one, is grouped with it (no author line).
import type { MensajeHilo } from './mensajes';

export const SIN_FECHA = 'sin fecha';
export const SIN_HORA = 'sin hora';
export const AGRUPAR_MS = 10_000;

type Tipo = 'dia' | 'hora';
const formatos = new Map<string, Intl.DateTimeFormat>();

function opciones(tipo: Tipo, zona: string): Intl.DateTimeFormatOptions {
  return tipo === 'dia'
    ? { timeZone: zona, weekday: 'long', day: 'numeric', month: 'long' }
    : { timeZone: zona, hour: '2-digit', minute: '2-digit', hourCycle: 'h23' };
}

function formato(tipo: Tipo, zona: string): Intl.DateTimeFormat {
  const clave = `${tipo}|${zona}`;
  let f = formatos.get(clave);
  if (!f) {
    try {
      f = new Intl.DateTimeFormat('es-CR', opciones(tipo, zona));
    } catch {
      f = formato(tipo, 'UTC');
    }
    formatos.set(clave, f);
  }
  return f;
}

/**
 * The instant of a stored time. The intake stores a message's provider time stamp as
 * WhatsApp gives it, whole seconds since 1970 in decimal; every other stored time is
 * ISO 8601 text.
 */
function instante(texto: string | null): number {
  if (texto === null) return NaN;
  return /^\d+$/.test(texto) ? Number(texto) * 1000 : Date.parse(texto);
}

export function momento(m: MensajeHilo): string {
  return m.providerTimestamp ?? m.createdAt;
}

export function etiqueta_dia(texto: string, zona: string): string {
  const t = instante(texto);
  return Number.isNaN(t) ? SIN_FECHA : formato('dia', zona).format(t);
}

export function hora(texto: string | null, zona: string): string {
  const t = instante(texto);
  return Number.isNaN(t) ? SIN_HORA : formato('hora', zona).format(t);
}

export interface ItemHilo {
  mensaje: MensajeHilo;
  /** The day label to draw before the bubble, or null. */
  separador: string | null;
  agrupado: boolean;
  hora: string;
}

export function agrupar_mensajes(mensajes: readonly MensajeHilo[], zona: string): ItemHilo[] {
  const items: ItemHilo[] = [];
  let dia_previo: string | null = null;
  mensajes.forEach((m, i) => {
    const dia = etiqueta_dia(momento(m), zona);
    const separador = i === 0 || dia !== dia_previo ? dia : null;
    dia_previo = dia;
    const previo = mensajes[i - 1];
    const agrupado =
      separador === null &&
      previo !== undefined &&
      previo.direction === m.direction &&
      previo.automatic === m.automatic &&
      Math.abs(instante(momento(m)) - instante(momento(previo))) <= AGRUPAR_MS;
    items.push({ mensaje: m, separador, agrupado, hora: hora(momento(m), zona) });
  });
  return items;
}
