// Time and grouping of the transcript's bubbles, in the agent's time zone and the
// chosen language.
//
// A message's time is its provider time stamp when it has one (decimal Unix seconds,
// as the intake stores it, or ISO text), else its stored creation time. Day labels and
// hours are formatted in the language's locale and the agent's zone (a zone the
// formatter rejects becomes "UTC"; i18n/fechas.ts keeps the formatters). A time that
// cannot be read has no label (null): the pane shows the catalogue's words for it. A
// day separator goes before the first message and before every message whose day
// differs from the one before; a message without a separator, in the same direction,
// from the same author kind and at most 10 s after the previous one, is grouped with
// it (no author line).
import { fecha_legible, instante } from '../i18n/fechas';
import type { MensajeHilo } from './mensajes';

export const AGRUPAR_MS = 10_000;

export function momento(m: MensajeHilo): string {
  return m.providerTimestamp ?? m.createdAt;
}

export function etiqueta_dia(texto: string, zona: string, idioma: string): string | null {
  return fecha_legible(texto, idioma, 'dia', zona);
}

export function hora(texto: string | null, zona: string, idioma: string): string | null {
  return fecha_legible(texto, idioma, 'hora', zona);
}

export interface ItemHilo {
  mensaje: MensajeHilo;
  /** Whether a day separator goes before the bubble, and its label (null: unreadable). */
  separador: { dia: string | null } | null;
  agrupado: boolean;
  hora: string | null;
}

export function agrupar_mensajes(mensajes: readonly MensajeHilo[], zona: string, idioma: string): ItemHilo[] {
  const items: ItemHilo[] = [];
  let dia_previo: string | null = null;
  mensajes.forEach((m, i) => {
    const dia = etiqueta_dia(momento(m), zona, idioma);
    const separador = i === 0 || dia !== dia_previo ? { dia } : null;
    dia_previo = dia;
    const previo = mensajes[i - 1];
    const agrupado =
      separador === null &&
      previo !== undefined &&
      previo.direction === m.direction &&
      previo.automatic === m.automatic &&
      Math.abs(instante(momento(m)) - instante(momento(previo))) <= AGRUPAR_MS;
    items.push({ mensaje: m, separador, agrupado, hora: hora(momento(m), zona, idioma) });
  });
  return items;
}
