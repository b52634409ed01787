// The client of the hosted sign-in and REST service: the e-mail code, its
// verification, the business profile and the token refresh's request.
//
// Every call is one POST through `llamar_autenticacion`: the publishable key as
// `apikey`, a JSON body, and a time limit of 15,000 ms after which the request is
// aborted. Every response status is an answer that each call classifies; nothing is
// thrown. The result is a `ResultadoNube`: {ok: true, ...data} or {ok: false, clase,
// motivo}, `motivo` a finished Spanish sentence for the person.
//
// The base address and the key are build settings (src/ajustes.ts); tests pass the
// address of a loopback double instead.
import { BASE_AUTENTICACION, CLAVE_PUBLICABLE } from '../ajustes';
import { digitos_codigo, normalizar_cuenta, normalizar_email, type DatosCuenta } from './cuenta';
import { pedir_con_limite, type Contestacion } from './llamada_limitada';

export interface AjustesAutenticacion {
  /** Base address; the paths below are appended to it. */
  base: string;
  /** The publishable client key. */
  clave: string;
  limiteMs: number;
}

export const LIMITE_AUTENTICACION_MS = 15_000;

export const AJUSTES_AUTENTICACION: AjustesAutenticacion = {
  base: BASE_AUTENTICACION,
  clave: CLAVE_PUBLICABLE,
  limiteMs: LIMITE_AUTENTICACION_MS,
};

export const TABLA_PERFILES = 'tovik_lunvare_cuentas';

export const RUTAS = {
  otp: '/auth/v1/otp',
  verificar: '/auth/v1/verify',
  renovar: '/auth/v1/token?grant_type=refresh_token',
  perfiles: `/rest/v1/${TABLA_PERFILES}`,
} as const;

export type ClaseFallo = 'sin_red' | 'demasiados_intentos' | 'servidor' | 'rechazado' | 'codigo_invalido' | 'inesperado';

export type ResultadoNube<T extends object = object, C extends string = ClaseFallo> = ({ ok: true } & T) | { ok: false; clase: C; motivo: string };

export function sin_barra_final(base: string): string {
  return base.replace(/\/+$/u, '');
}

/** One POST to the service under its time limit; never fails. */
export function llamar_autenticacion(
  ajustes: AjustesAutenticacion,
  ruta: string,
  cabeceras: Record<string, string>,
  cuerpo: unknown,
): Promise<Contestacion> {
  return pedir_con_limite(
    (url, opciones) => fetch(url, opciones),
    sin_barra_final(ajustes.base) + ruta,
    { metodo: 'POST', cabeceras: { apikey: ajustes.clave, 'Content-Type': 'application/json', ...cabeceras }, cuerpo },
    ajustes.limiteMs,
  );
}

export function es_objeto(v: unknown): v is Record<string, unknown> {
  return typeof v === 'object' && v !== null && !Array.isArray(v);
}

/** The error text of an answer: a named field of its JSON, else its first 200 characters. */
export function texto_de_error(r: { texto: string; cuerpo: unknown }): string {
  if (es_objeto(r.cuerpo)) {
    for (const campo of ['msg', 'error_description', 'message', 'error']) {
      const v = r.cuerpo[campo];
      if (typeof v === 'string' && v !== '') return v;
    }
  }
  return r.texto.slice(0, 200);
}

export interface Tokens {
  accessToken: string;
  refreshToken: string;
  /** ISO time the access token expires, or empty when the service did not say. */
  expiraEn: string;
}

function iso_o_vacio(ms: number): string {
  const fecha = new Date(ms);
  return Number.isFinite(fecha.getTime()) ? fecha.toISOString() : '';
}

/** The tokens of an answer read at the moment `t` (ms since 1970). */
export function tokens_de(cuerpo: unknown, t: number): Tokens {
  const o = es_objeto(cuerpo) ? cuerpo : {};
  const texto = (v: unknown) => (typeof v === 'string' ? v : '');
  const numero = (v: unknown): v is number => typeof v === 'number' && Number.isFinite(v);
  let expira = '';
  if (numero(o.expires_at)) expira = iso_o_vacio(o.expires_at * 1000);
  else if (numero(o.expires_in)) expira = iso_o_vacio(t + o.expires_in * 1000);
  return { accessToken: texto(o.access_token), refreshToken: texto(o.refresh_token), expiraEn: expira };
}

const fallo = (clase: ClaseFallo, motivo: string): ResultadoNube<never> => ({ ok: false, clase, motivo });

const es_exito = (estado: number) => estado >= 200 && estado <= 299;

/** Asks the service to e-mail a code to `email` (making the user when it is new). */
export async function pedir_codigo(
  email: string,
  ajustes: AjustesAutenticacion = AJUSTES_AUTENTICACION,
): Promise<ResultadoNube> {
  const r = await llamar_autenticacion(ajustes, RUTAS.otp, {}, { email: normalizar_email(email), create_user: true });
  if ('detalle' in r) {
    return fallo(
      'sin_red',
      `No pude enviarte el código porque no logré comunicarme con Tovik: revisá tu conexión y volvé a intentar (${r.detalle}).`,
    );
  }
  if (es_exito(r.estado)) return { ok: true };
  const error = texto_de_error(r);
  if (r.estado === 429) {
    return fallo(
      'demasiados_intentos',
      `Pediste varios códigos muy seguido y Tovik está limitando los envíos. Esperá un momento y volvé a intentar (${error}).`,
    );
  }
  if (r.estado >= 500) {
    return fallo(
      'servidor',
      `No pude enviarte el código porque el servidor de Tovik falló (${r.estado}: ${error}). No es un problema de tu conexión.`,
    );
  }
  return fallo('rechazado', `Tovik no aceptó el pedido del código (${r.estado}: ${error}).`);
}

export interface Verificacion extends Tokens {
  remotoId: string;
}

const CODIGO_INVALIDO = new Set(['otp_expired', 'invalid_credentials']);

/** Checks `codigo` for `email`; on success yields the user id and the tokens. */
export async function verificar_codigo(
  email: string,
  codigo: string,
  ajustes: AjustesAutenticacion = AJUSTES_AUTENTICACION,
  reloj: () => number = Date.now,
): Promise<ResultadoNube<Verificacion>> {
  const r = await llamar_autenticacion(
    ajustes,
    RUTAS.verificar,
    {},
    { email: normalizar_email(email), token: digitos_codigo(codigo), type: 'email' },
  );
  if ('detalle' in r) {
    return fallo(
      'sin_red',
      `No pude comprobar el código porque no logré comunicarme con Tovik: revisá tu conexión y volvé a intentar (${r.detalle}).`,
    );
  }
  if (es_exito(r.estado)) {
    const tokens = tokens_de(r.cuerpo, reloj());
    const usuario = es_objeto(r.cuerpo) && es_objeto(r.cuerpo.user) ? r.cuerpo.user.id : undefined;
    const remotoId = typeof usuario === 'string' ? usuario : '';
    if (tokens.accessToken === '' || remotoId === '') {
      return fallo(
        'inesperado',
        'Tovik aceptó el código pero contestó algo que no supe leer, así que no doy la cuenta por verificada. Volvé a intentar en un momento.',
      );
    }
    return { ok: true, remotoId, ...tokens };
  }
  const error = texto_de_error(r);
  const codigoError = es_objeto(r.cuerpo) ? r.cuerpo.error_code : undefined;
  if ([400, 401, 403].includes(r.estado) || (typeof codigoError === 'string' && CODIGO_INVALIDO.has(codigoError))) {
    return fallo(
      'codigo_invalido',
      `Ese código no es el que te mandamos, o ya venció. Revisá el correo y volvé a escribirlo, o pedí uno nuevo (${error}).`,
    );
  }
  if (r.estado === 429) {
    return fallo(
      'demasiados_intentos',
      `Probaste muchos códigos muy seguido y Tovik está limitando los intentos. Esperá un momento (${error}).`,
    );
  }
  if (r.estado >= 500) {
    return fallo(
      'servidor',
      `No pude comprobar el código porque el servidor de Tovik falló (${r.estado}: ${error}). No es un problema de tu conexión.`,
    );
  }
  return fallo('rechazado', `Tovik no aceptó la comprobación del código (${r.estado}: ${error}).`);
}

/** Registers the business profile in the service's table, as the signed-in user. */
export async function subir_perfil(
  accessToken: string,
  remotoId: string,
  datos: DatosCuenta,
  ajustes: AjustesAutenticacion = AJUSTES_AUTENTICACION,
): Promise<ResultadoNube> {
  const d = normalizar_cuenta(datos);
  const r = await llamar_autenticacion(
    ajustes,
    RUTAS.perfiles,
    { Authorization: `Bearer ${accessToken}`, Prefer: 'resolution=merge-duplicates,return=representation' },
    { id: remotoId, nombre: d.nombre, email: d.email, empresa: d.empresa, sitio: d.sitio },
  );
  if ('detalle' in r) {
    return fallo(
      'sin_red',
      `Tu cuenta quedó verificada, pero no pude guardar los datos del negocio en Tovik: no logré comunicarme (${r.detalle}).`,
    );
  }
  if (es_exito(r.estado)) {
    const guardada = Array.isArray(r.cuerpo) && r.cuerpo.some((f) => es_objeto(f) && f.id === remotoId);
    if (guardada) return { ok: true };
    return fallo(
      'inesperado',
      'Tovik aceptó los datos del negocio pero no devolvió la fila guardada, así que no puedo confirmar que quedaron registrados.',
    );
  }
  const error = texto_de_error(r);
  if (r.estado >= 500) {
    return fallo(
      'servidor',
      `Tu cuenta quedó verificada, pero el servidor de Tovik falló al guardar los datos del negocio (${r.estado}: ${error}).`,
    );
  }
  return fallo('rechazado', `Tu cuenta quedó verificada, pero Tovik no aceptó los datos del negocio (${r.estado}: ${error}).`);
}
