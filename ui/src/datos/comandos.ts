// The back-end command clients shared by several screens, and the bounded probe of
// the channel's state built on the first.
//
//  * `pedir_estado_transporte`: `lunvare_transporte_estado`, the reply unchanged.
//  * `estado_transporte`: "vinculado", "desvinculado" or "desconocido" within the
//    time limit (1,500 ms by default), never failing. A reply whose `vinculado` is
//    not a boolean, a failed question or no answer in time is "desconocido"; a reply
//    that comes after the answer is dropped (the command itself finishes in the back
//    end on its own).
//  * `cancelar_motor`: `lunvare_motor_cancelar` for one conversation; the back end's
//    answer (false when nothing was being generated) is not used.
// Each call is independent: nothing is shared between calls or cached. The two plain
// clients pass a command's failure on as the back end's text.
import { invocar } from './puente';

export type EstadoTransporte = 'vinculado' | 'desvinculado' | 'desconocido';

export const LIMITE_ESTADO_TRANSPORTE_MS = 1500;

export function pedir_estado_transporte(): Promise<unknown> {
  return invocar('lunvare_transporte_estado', {});
}

function leer_vinculado(respuesta: unknown): EstadoTransporte {
  if (respuesta === null || typeof respuesta !== 'object' || Array.isArray(respuesta)) return 'desconocido';
  const v = (respuesta as { vinculado?: unknown }).vinculado;
  if (v === true) return 'vinculado';
  if (v === false) return 'desvinculado';
  return 'desconocido';
}

export function estado_transporte(
  pregunta: () => Promise<unknown> = pedir_estado_transporte,
  limite_ms: number = LIMITE_ESTADO_TRANSPORTE_MS,
): Promise<EstadoTransporte> {
  return new Promise((responder) => {
    let dado = false;
    const dar = (estado: EstadoTransporte) => {
      if (dado) return;
      dado = true;
      clearTimeout(reloj);
      responder(estado);
    };
    const reloj = setTimeout(() => dar('desconocido'), limite_ms);
    let pendiente: Promise<unknown>;
    try {
      pendiente = pregunta();
    } catch {
      dar('desconocido');
      return;
    }
    Promise.resolve(pendiente).then(
      (r) => dar(leer_vinculado(r)),
      () => dar('desconocido'),
    );
  });
}

export async function cancelar_motor(conversacion_id: string): Promise<void> {
  await invocar('lunvare_motor_cancelar', { conversacionId: conversacion_id });
}
