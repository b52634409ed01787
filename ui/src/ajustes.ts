// Settings fixed when the front end is built (see vite.config.ts; CMake passes the
// program's own). Nothing here is read at run time.
declare const __TL_INSTALADOR_MANUAL__: string;
declare const __TL_BASE_AUTENTICACION__: string;
declare const __TL_BASE_API__: string;
declare const __TL_BASE_CHAT__: string;
declare const __TL_CLAVE_PUBLICABLE__: string;
declare const __TL_SITIO__: string;
declare const __TL_CLAVE_API_CHAT__: string;

/** Address of the signed installer the update gate offers when an update fails. */
export const INSTALADOR_MANUAL: string = __TL_INSTALADOR_MANUAL__;

/** Base address of the hosted sign-in and REST service; paths are appended to it. */
export const BASE_AUTENTICACION: string = __TL_BASE_AUTENTICACION__;
/** Base address of the maker's API. */
export const BASE_API: string = __TL_BASE_API__;
/** Base address of the chat-service host. */
export const BASE_CHAT: string = __TL_BASE_CHAT__;
/** The sign-in service's publishable client key (public by design: it goes in the page). */
export const CLAVE_PUBLICABLE: string = __TL_CLAVE_PUBLICABLE__;
/** The maker's web site (opened in the system browser, never fetched by the page). */
export const SITIO_FABRICANTE: string = __TL_SITIO__;
/** The chat-service host's API key (32 lowercase hex digits), sent by the cloud inbox. */
export const CLAVE_API_CHAT: string = __TL_CLAVE_API_CHAT__;

// Which outside services this build is configured with. A service left out of the
// build (no address, or no key) is never called: each screen that would call it says
// so instead, and its client refuses to send anything.

/** The hosted sign-in service: the account step, and the session the cloud asks for. */
export const CUENTA_CONFIGURADA: boolean = BASE_AUTENTICACION !== '' && CLAVE_PUBLICABLE !== '';
/** The maker's API: the feedback form. */
export const API_CONFIGURADA: boolean = BASE_API !== '';
/**
 * The cloud channels (Instagram, Facebook, the site's chat) and the cloud inbox need
 * all three: the account's session, the maker's API and the chat-service host.
 */
export const NUBE_CONFIGURADA: boolean = CUENTA_CONFIGURADA && API_CONFIGURADA && BASE_CHAT !== '' && CLAVE_API_CHAT !== '';

/** The detail of a call its client refused because its service is not configured. */
export const SIN_CONFIGURAR = 'el servicio no está configurado en esta compilación, así que no se envió nada';

/** Whether `url` names an outside address at all (an unconfigured base leaves a bare path). */
export function es_direccion_de_fuera(url: string): boolean {
  return /^https?:\/\/[^/?#]/iu.test(url);
}
