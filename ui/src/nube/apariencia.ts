// The web-chat dialog's rules: the site address, and the widget's appearance as the
// editor shows it and as it is saved (only what was touched and differs from what the
// cloud has stored goes out).
import type { AparienciaWidget, CambiosWidget } from './api';

/** The address with "https://" in front unless it already names http or https. */
export function normalizar_sitio(texto: string): string {
  const t = texto.trim();
  if (t === '') return '';
  return /^https?:\/\//iu.test(t) ? t : `https://${t}`;
}

const ETIQUETA = '[a-z0-9](?:[a-z0-9-]*[a-z0-9])?';
const FORMA_SITIO = new RegExp(`^https?://${ETIQUETA}(?:\\.${ETIQUETA})+(?::[0-9]{1,5})?(?:/[a-z0-9\\-._~/%+]*)?$`, 'iu');

/** A web address with a dotted host, an optional port and a plain path; no query, fragment, blank or quote. */
export function sitio_valido(texto: string): boolean {
  return FORMA_SITIO.test(normalizar_sitio(texto));
}

export const COLORES = [
  'header_bg',
  'header_text',
  'chat_input_text',
  'chat_bg',
  'button_bg',
  'button_text',
  'icon_bg',
  'icon_color',
  'message_bg',
  'message_text',
  'answer_bg',
  'answer_text',
] as const;

export type ClaveColor = (typeof COLORES)[number];
export type Diseno = 1 | 2 | 3;

export const FUENTE_MINIMA = 10;
export const FUENTE_MAXIMA = 24;
export const FUENTE_POR_DEFECTO = 15;
export const LIMITE_SALUDO = 1000;
export const LIMITE_NOMBRE_CHAT = 80;

/** What the cloud has stored, as the editor starts from it. */
export interface BaseApariencia {
  saludo: string;
  nombre: string;
  estilos: Record<string, unknown>;
}

/** The editor's edits, each absent until touched. */
export interface Ediciones {
  saludo?: string;
  nombre?: string;
  diseno?: Diseno;
  fuente?: number;
  colores: Partial<Record<ClaveColor, string>>;
}

export function base_de(a: AparienciaWidget): BaseApariencia {
  return { saludo: a.saludo, nombre: typeof a.estilos.chat_name === 'string' ? a.estilos.chat_name : '', estilos: a.estilos };
}

export function diseno_guardado(estilos: Record<string, unknown>): Diseno {
  return estilos.layout === 2 || estilos.layout === 3 ? estilos.layout : 1;
}

export function fuente_guardada(estilos: Record<string, unknown>): number {
  const f = estilos.font_size;
  return typeof f === 'number' && Number.isFinite(f) ? Math.round(f) : FUENTE_POR_DEFECTO;
}

export function color_guardado(estilos: Record<string, unknown>, clave: ClaveColor): string {
  const c = estilos[clave];
  return typeof c === 'string' ? c : '';
}

/** A stored colour in the form a colour control takes (#rrggbb); anything else unchanged. */
export function color_control(valor: string): string {
  const v = valor.trim();
  if (/^#[0-9a-f]{6}$/iu.test(v)) return v;
  if (/^#[0-9a-f]{8}$/iu.test(v)) return v.slice(0, 7);
  if (/^#[0-9a-f]{3,4}$/iu.test(v)) return '#' + [...v.slice(1, 4)].map((c) => c + c).join('');
  return v;
}

/** The colour keys offered: layout 2 has no header background. */
export function colores_ofrecidos(diseno: Diseno): ClaveColor[] {
  return diseno === 2 ? COLORES.filter((c) => c !== 'header_bg') : [...COLORES];
}

/** The font-size field's text as a whole number, or null when it is not one. */
export function leer_fuente(texto: string): number | null {
  const t = texto.trim();
  return /^[+-]?[0-9]+$/u.test(t) ? Number(t) : null;
}

/** The change set of the edits against the stored base; empty when nothing differs. */
export function cambios_apariencia(base: BaseApariencia, e: Ediciones): CambiosWidget {
  const estilos: Record<string, unknown> = {};
  for (const clave of COLORES) {
    const v = e.colores[clave];
    if (v !== undefined && v !== color_guardado(base.estilos, clave)) estilos[clave] = v;
  }
  if (e.diseno !== undefined && e.diseno !== diseno_guardado(base.estilos)) estilos.layout = e.diseno;
  if (e.fuente !== undefined) {
    const f = Math.min(FUENTE_MAXIMA, Math.max(FUENTE_MINIMA, Math.round(e.fuente)));
    if (f !== fuente_guardada(base.estilos)) estilos.font_size = f;
  }
  const cambios: CambiosWidget = {};
  if (Object.keys(estilos).length > 0) cambios.widgetStyles = estilos;
  if (e.saludo !== undefined && e.saludo !== base.saludo) cambios.greeting = e.saludo;
  if (e.nombre !== undefined && e.nombre !== base.nombre) cambios.chatName = e.nombre;
  return cambios;
}
