// The request routine of the maker's two cloud services (the maker's API and the
// chat-service host) and its authenticated variant.
//
// `llamar_servicio` sends one request under a time limit and never fails: it answers
// the status with the whole body (and the body parsed as JSON, or null), or the
// detail of why no answer came. `llamar_con_sesion` adds the account's access token
// (from `refrescar_token`, never a stored copy) and turns every answer outside 2xx
// into a failure record with its class and a Spanish sentence for the person.
import { BASE_API, BASE_CHAT } from '../ajustes';
import { es_objeto, sin_barra_final, type ResultadoNube } from '../cuenta/autenticacion';
import { pedir_con_limite, type Respuesta } from '../cuenta/llamada_limitada';
import { refrescar_token } from '../cuenta/sesion';
import { abrir_base } from '../datos';

export interface AjustesServicio {
  /** Base address; paths are appended to it. */
  url: string;
  /** The page's HTTP request function. */
  red: typeof fetch;
  timeoutMs: number;
  /** The account's current access token, or null; absent for a service without sign-in. */
  token?: () => Promise<string | null>;
}

export const LIMITE_SERVICIO_MS = 15_000;

// Looked up at call time, so the page (and a test) can put its own in place.
const red_de_la_pagina: typeof fetch = (entrada, opciones) => globalThis.fetch(entrada, opciones);

export const AJUSTES_API: AjustesServicio = {
  url: BASE_API,
  red: red_de_la_pagina,
  timeoutMs: LIMITE_SERVICIO_MS,
  token: async () => refrescar_token(await abrir_base()),
};

export const AJUSTES_WIDGET: AjustesServicio = {
  url: BASE_CHAT,
  red: red_de_la_pagina,
  timeoutMs: LIMITE_SERVICIO_MS,
};

export type ClaseNube = 'sin_sesion' | 'sin_red' | 'servidor' | 'rechazado' | 'inesperado';

export type Fallo = { ok: false; clase: ClaseNube; motivo: string };
export type Resultado<T extends object = object> = ResultadoNube<T, ClaseNube>;

export type Llamada = { respuesta: Respuesta } | { detalle: string };

export type Metodo = 'GET' | 'POST' | 'PUT' | 'PATCH';

export const fallo = (clase: ClaseNube, motivo: string): Fallo => ({ ok: false, clase, motivo });

export const es_exito = (estado: number) => estado >= 200 && estado <= 299;

export { es_objeto, sin_barra_final, type Respuesta };

/**
 * One request to `ajustes.url` + `ruta`. `Authorization` goes when a token is given;
 * `Content-Type` exactly when there is a body, which goes as compact JSON.
 */
export async function llamar_servicio(
  ajustes: AjustesServicio,
  metodo: Metodo,
  ruta: string,
  token: string | null,
  cuerpo?: unknown,
): Promise<Llamada> {
  const cabeceras: Record<string, string> = {};
  if (token !== null) cabeceras.Authorization = `Bearer ${token}`;
  if (cuerpo !== undefined) cabeceras['Content-Type'] = 'application/json';
  const r = await pedir_con_limite(ajustes.red, sin_barra_final(ajustes.url) + ruta, { metodo, cabeceras, cuerpo }, ajustes.timeoutMs);
  return 'detalle' in r ? r : { respuesta: r };
}

/** The detail quoted in failure texts: a named member of the JSON body, else its first 200 characters. */
export function detalle_respuesta(r: Respuesta): string {
  if (es_objeto(r.cuerpo)) {
    for (const campo of ['detail', 'message', 'error']) {
      const v = r.cuerpo[campo];
      if (typeof v === 'string' && v !== '') return v;
    }
  }
  return r.texto.slice(0, 200);
}

export const SIN_SESION =
  'No hay una sesión de tu cuenta de Tovik en esta computadora. Verificá la cuenta en el paso «Crear cuenta» y volvé a intentar.';

export const INESPERADO =
  'La nube de Tovik contestó algo que no supe leer, así que no lo doy por hecho. Volvé a intentar en un momento.';

/** The authenticated request: the 2xx answer, or the failure of its class. No token, no request. */
export async function llamar_con_sesion(
  ajustes: AjustesServicio,
  metodo: Metodo,
  ruta: string,
  cuerpo?: unknown,
): Promise<Resultado<{ respuesta: Respuesta }>> {
  let token: string | null = null;
  try {
    token = (await ajustes.token?.()) ?? null;
  } catch {
    token = null;
  }
  if (token === null || token === '') return fallo('sin_sesion', SIN_SESION);
  const r = await llamar_servicio(ajustes, metodo, ruta, token, cuerpo);
  if ('detalle' in r) {
    return fallo('sin_red', `No logré comunicarme con la nube de Tovik: revisá tu conexión y volvé a intentar (${r.detalle}).`);
  }
  const { estado } = r.respuesta;
  if (es_exito(estado)) return { ok: true, respuesta: r.respuesta };
  const detalle = detalle_respuesta(r.respuesta);
  if (estado === 401) {
    return fallo(
      'sin_sesion',
      `La nube de Tovik no reconoció la sesión de tu cuenta. Verificá la cuenta en el paso «Crear cuenta» y volvé a intentar (${detalle}).`,
    );
  }
  if (estado >= 500) return fallo('servidor', `El servidor de Tovik falló (${estado}: ${detalle}). No es un problema de tu conexión.`);
  return fallo('rechazado', `La nube de Tovik no aceptó el pedido (${estado}: ${detalle}).`);
}

/** The body of an answer as an object (a body that is not one reads as empty). */
export function objeto_de(r: Respuesta): Record<string, unknown> {
  return es_objeto(r.cuerpo) ? r.cuerpo : {};
}

export const texto_no_vacio = (v: unknown): v is string => typeof v === 'string' && v !== '';
