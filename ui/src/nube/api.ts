// The maker's cloud as the channel dialogs and the cloud inbox see it: the
// installation's cloud space (provisioned once and kept in the page's local storage),
// the linked Meta pages, the widget's appearance and its two lines for the business's
// site, and the address of the Meta login page.
//
// Each answer is checked for the keys this side relies on; a 2xx answer without them
// is "inesperado", never taken as done. Every operation answers a record, never
// throws.
import { BASE_CHAT } from '../ajustes';
import {
  AJUSTES_API,
  AJUSTES_WIDGET,
  detalle_respuesta,
  es_exito,
  es_objeto,
  fallo,
  INESPERADO,
  llamar_con_sesion,
  llamar_servicio,
  objeto_de,
  sin_barra_final,
  texto_no_vacio,
  type AjustesServicio,
  type Resultado,
} from './servicio';

export interface Provision {
  institutionId: string;
  configurationId: string;
  snippet: string;
}

export type Plataforma = 'facebook' | 'instagram';

export interface PaginaMeta {
  pageId: string;
  pageName: string;
  plataforma: Plataforma | null;
  activa: boolean;
  salud: string;
  reconectar: boolean;
  tokenVenceEn: string;
}

export interface AparienciaWidget {
  saludo: string;
  estilos: Record<string, unknown>;
}

export interface CambiosWidget {
  widgetStyles?: Record<string, unknown>;
  greeting?: string;
  chatName?: string;
}

export const CLAVE_PROVISION = 'tovik-lunvare-provision';

export const RUTAS_API = {
  provision: '/lunvare/v1/provision',
  paginas: '/lunvare/v1/meta/pages',
  widget: '/lunvare/v1/widget',
} as const;

export const RUTA_WIDGET_INIT = '/widget/init';

/** The page's local storage, or null where it cannot be reached. */
export function almacen_pagina(): Storage | null {
  try {
    return globalThis.localStorage ?? null;
  } catch {
    return null;
  }
}

/** The cached provisioning, or null when there is no valid entry (or no storage). */
export function provision_local(almacen: Storage | null = almacen_pagina()): Provision | null {
  let texto: string | null;
  try {
    texto = almacen?.getItem(CLAVE_PROVISION) ?? null;
  } catch {
    return null;
  }
  if (texto === null) return null;
  let o: unknown;
  try {
    o = JSON.parse(texto);
  } catch {
    return null;
  }
  if (!es_objeto(o) || !texto_no_vacio(o.institutionId) || !texto_no_vacio(o.configurationId)) return null;
  return { institutionId: o.institutionId, configurationId: o.configurationId, snippet: typeof o.snippet === 'string' ? o.snippet : '' };
}

function guardar_provision_local(p: Provision, almacen: Storage | null): void {
  try {
    almacen?.setItem(CLAVE_PROVISION, JSON.stringify({ institutionId: p.institutionId, configurationId: p.configurationId, snippet: p.snippet }));
  } catch {
    // A storage that cannot be written only means asking again next time.
  }
}

/** Asks the maker's API for the installation's cloud space. */
export async function pedir_provision(ajustes: AjustesServicio = AJUSTES_API): Promise<Resultado<Provision>> {
  const r = await llamar_con_sesion(ajustes, 'POST', RUTAS_API.provision);
  if (!r.ok) return r;
  const o = objeto_de(r.respuesta);
  if (!texto_no_vacio(o.institution_id) || !texto_no_vacio(o.configuration_id)) return fallo('inesperado', INESPERADO);
  return {
    ok: true,
    institutionId: o.institution_id,
    configurationId: o.configuration_id,
    snippet: typeof o.snippet === 'string' ? o.snippet : '',
  };
}

/** The provisioning record: the cached one without any request, else the maker API's, then cached. */
export async function provisionar(
  ajustes: AjustesServicio = AJUSTES_API,
  almacen: Storage | null = almacen_pagina(),
): Promise<Resultado<Provision>> {
  const guardada = provision_local(almacen);
  if (guardada) return { ok: true, ...guardada };
  const r = await pedir_provision(ajustes);
  if (r.ok) guardar_provision_local(r, almacen);
  return r;
}

function pagina_de(v: unknown): PaginaMeta | null {
  if (!es_objeto(v) || typeof v.page_id !== 'string') return null;
  const texto = (x: unknown) => (typeof x === 'string' ? x : '');
  return {
    pageId: v.page_id,
    pageName: texto(v.page_name),
    plataforma: v.platform === 'facebook' || v.platform === 'instagram' ? v.platform : null,
    activa: v.is_active === true,
    salud: texto(v.health_status),
    reconectar: v.needs_reconnect === true,
    tokenVenceEn: texto(v.token_expires_at),
  };
}

/** The Meta pages linked to the account; one malformed page makes the whole answer "inesperado". */
export async function listar_paginas_meta(ajustes: AjustesServicio = AJUSTES_API): Promise<Resultado<{ paginas: PaginaMeta[] }>> {
  const r = await llamar_con_sesion(ajustes, 'GET', RUTAS_API.paginas);
  if (!r.ok) return r;
  const lista = objeto_de(r.respuesta).pages;
  if (!Array.isArray(lista)) return fallo('inesperado', INESPERADO);
  const paginas: PaginaMeta[] = [];
  for (const v of lista) {
    const p = pagina_de(v);
    if (!p) return fallo('inesperado', INESPERADO);
    paginas.push(p);
  }
  return { ok: true, paginas };
}

/** Saves the widget's changed settings; with nothing to save, no request. */
export async function guardar_widget(
  cambios: CambiosWidget,
  ajustes: AjustesServicio = AJUSTES_API,
): Promise<Resultado<{ configurationId: string; camposActualizados: string[] }>> {
  const cuerpo: Record<string, unknown> = {};
  if (cambios.widgetStyles !== undefined) cuerpo.widget_styles = cambios.widgetStyles;
  if (cambios.greeting !== undefined) cuerpo.greeting = cambios.greeting;
  if (cambios.chatName !== undefined) cuerpo.chat_name = cambios.chatName;
  if (Object.keys(cuerpo).length === 0) return fallo('rechazado', 'No hay nada que actualizar: no se mandó ningún campo.');
  const r = await llamar_con_sesion(ajustes, 'PATCH', RUTAS_API.widget, cuerpo);
  if (!r.ok) return r;
  const o = objeto_de(r.respuesta);
  if (o.success !== true || !texto_no_vacio(o.configuration_id) || !Array.isArray(o.updated_fields)) {
    return fallo('inesperado', INESPERADO);
  }
  return {
    ok: true,
    configurationId: o.configuration_id,
    camposActualizados: o.updated_fields.filter((c): c is string => typeof c === 'string'),
  };
}

/** The widget's stored appearance, read from the chat-service host (no sign-in). */
export async function leer_widget(
  configurationId: string,
  ajustes: AjustesServicio = AJUSTES_WIDGET,
): Promise<Resultado<AparienciaWidget>> {
  const r = await llamar_servicio(ajustes, 'POST', RUTA_WIDGET_INIT, null, { configurationId });
  if ('detalle' in r) {
    return fallo('sin_red', `No logré comunicarme con el servidor del widget: revisá tu conexión y volvé a intentar (${r.detalle}).`);
  }
  const { estado } = r.respuesta;
  if (!es_exito(estado)) {
    const detalle = detalle_respuesta(r.respuesta);
    if (estado >= 500) return fallo('servidor', `El servidor del widget falló (${estado}: ${detalle}). No es un problema de tu conexión.`);
    return fallo('rechazado', `El servidor del widget no aceptó la lectura (${estado}: ${detalle}).`);
  }
  const o = objeto_de(r.respuesta);
  if (!es_objeto(o.styles)) return fallo('inesperado', INESPERADO);
  return { ok: true, saludo: typeof o.greeting === 'string' ? o.greeting : '', estilos: o.styles };
}

// The lines are pasted into the business's own page: an id with markup characters
// must not turn into markup there.
function atributo(v: string): string {
  return v.replace(/&/gu, '&amp;').replace(/"/gu, '&quot;').replace(/</gu, '&lt;').replace(/>/gu, '&gt;');
}

/** The two lines that embed the widget of `configurationId` in a site. */
export function lineas_widget(configurationId: string, baseChat: string = BASE_CHAT): string {
  return (
    `<div id="sornel-chat" data-agent="${atributo(configurationId)}"></div>\n` +
    `<script defer src="${atributo(sin_barra_final(baseChat))}/static/sornel-widget.js"></script>`
  );
}

/** What the dialogs show: the provisioning's snippet, or the two generated lines. */
export function snippet_de(p: Provision, baseChat: string = BASE_CHAT): string {
  return p.snippet !== '' ? p.snippet : lineas_widget(p.configurationId, baseChat);
}

/** The chat-service host's page that starts Meta's authorization for the institution. */
export function direccion_login_meta(plataforma: Plataforma, institutionId: string, userId: string, baseChat: string = BASE_CHAT): string {
  return (
    `${sin_barra_final(baseChat)}/${plataforma}/login/?institution_id=${encodeURIComponent(institutionId)}` +
    `&user_id=${encodeURIComponent(userId)}`
  );
}
