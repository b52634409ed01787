// Feedback to the maker: the record sent to the maker's API and its one request.
//
// Who wrote it goes only when the person asked to be answered (`contacto`) and the
// local account has an e-mail to answer to: then the record carries the account's
// name and e-mail, `wants_contact` true and the installation's id (the account's
// remote id, or a fresh random id). Otherwise `wants_contact` is false, name and
// e-mail are null and the id is a fresh random one made for this one send and kept
// nowhere, so nothing in the record leads back to the account. No access token goes
// with it. A 2xx answer is a success
// whatever its body; every failure is a record with a Spanish sentence, and what the
// person wrote stays in the form.
import { BASE_API } from '../ajustes';
import { cortar } from '../cuenta/cuenta';
import { VERSION_MOSTRADA } from '../shell/Aplicacion';

export const LIMITE_ASUNTO = 200;
export const LIMITE_DETALLE = 8000;
export const LIMITE_MENSAJE = 8000;
export const LIMITE_FEEDBACK_MS = 15_000;
/** The request gives up on its own a little after its abort. */
export const LIMITE_ABANDONO_MS = 15_500;

export const RUTA_FEEDBACK = '/personal/feedback';
export const APP_ORIGEN = 'Tovik Lunvare (escritorio)';

export interface FormularioFeedback {
  asunto: string;
  detalle: string;
  /** The person asked to be answered; absent is no. */
  contacto?: boolean;
}

export interface Identidad {
  nombre: string | null;
  email: string | null;
}

export interface RegistroFeedback {
  installation_id: string;
  message: string;
  wants_contact: boolean;
  name: string | null;
  email: string | null;
  whatsapp: null;
  source_app: string;
  app_version: string;
}

export type ResultadoFeedback = { ok: true } | { ok: false; clase: 'rechazado' | 'sin_red' | 'servidor'; motivo: string };

export interface AjustesFeedback {
  url: string;
  red: typeof fetch;
  timeoutMs: number;
  /** Makes the id of a send without account id. */
  uuid: () => string;
}

export const AJUSTES_FEEDBACK: AjustesFeedback = {
  url: BASE_API,
  red: (entrada, opciones) => globalThis.fetch(entrada, opciones),
  timeoutMs: LIMITE_FEEDBACK_MS,
  uuid: () => crypto.randomUUID(),
};

export const SIN_EXPLICACION = 'Escribí la explicación antes de enviar.';
export const FALLO_RED =
  'No pude enviar tu comentario: revisá tu conexión a Internet y probá de nuevo. Lo que escribiste sigue acá.';
export const FALLO_RECHAZO =
  'El servidor no aceptó el comentario. Si es muy largo, probá acortarlo; si no, avisanos por WhatsApp.';
export const FALLO_SERVIDOR = 'El servidor de Tovik no pudo recibirlo ahora. Probá de nuevo en unos minutos.';

const con_texto = (v: string | null) => (v !== null && v.trim() !== '' ? v : null);

/** The message: the trimmed subject and explanation a blank line apart (or the explanation alone), cut to its limit. */
export function mensaje_feedback(f: FormularioFeedback): string {
  const asunto = f.asunto.trim();
  const detalle = f.detalle.trim();
  return cortar(asunto === '' ? detalle : `${asunto}\n\n${detalle}`, LIMITE_MENSAJE);
}

/** Whether the record can ask for an answer: the person asked, and there is an e-mail to answer to. */
export function pide_respuesta(f: FormularioFeedback, identidad: Identidad): boolean {
  return f.contacto === true && con_texto(identidad.email) !== null;
}

export function registro_feedback(f: FormularioFeedback, instalacion: string | null, identidad: Identidad, uuid: () => string): RegistroFeedback {
  const contacto = pide_respuesta(f, identidad);
  return {
    installation_id: (contacto ? con_texto(instalacion) : null) ?? uuid(),
    message: mensaje_feedback(f),
    wants_contact: contacto,
    name: contacto ? con_texto(identidad.nombre) : null,
    email: contacto ? con_texto(identidad.email) : null,
    whatsapp: null,
    source_app: APP_ORIGEN,
    app_version: VERSION_MOSTRADA,
  };
}

export async function enviar_feedback(
  f: FormularioFeedback,
  instalacion: string | null,
  identidad: Identidad,
  ajustes: AjustesFeedback = AJUSTES_FEEDBACK,
): Promise<ResultadoFeedback> {
  if (f.detalle.trim() === '') return { ok: false, clase: 'rechazado', motivo: SIN_EXPLICACION };
  const control = new AbortController();
  const aborto = setTimeout(() => control.abort(), ajustes.timeoutMs);
  let abandono: ReturnType<typeof setTimeout> | undefined;
  let estado: number;
  try {
    const pedido = ajustes.red(ajustes.url.replace(/\/+$/u, '') + RUTA_FEEDBACK, {
      method: 'POST',
      headers: { 'Content-Type': 'application/json' },
      body: JSON.stringify(registro_feedback(f, instalacion, identidad, ajustes.uuid)),
      signal: control.signal,
    });
    const tarde = new Promise<never>((_, mal) => {
      abandono = setTimeout(() => mal(new Error('tiempo agotado')), ajustes.timeoutMs + (LIMITE_ABANDONO_MS - LIMITE_FEEDBACK_MS));
    });
    estado = (await Promise.race([pedido, tarde])).status;
  } catch {
    return { ok: false, clase: 'sin_red', motivo: FALLO_RED };
  } finally {
    clearTimeout(aborto);
    clearTimeout(abandono);
  }
  if (estado === 400 || estado === 422) return { ok: false, clase: 'rechazado', motivo: FALLO_RECHAZO };
  if (estado < 200 || estado > 299) return { ok: false, clase: 'servidor', motivo: FALLO_SERVIDOR };
  return { ok: true };
}
