// The pairing code as the back end hands it over, and what the pairing dialog makes of it.
//
//  * `leer_qr`: checks one answer of `lunvare_canal_qr` / `lunvare_canal_vincular`;
//    anything that does not have the expected shape reads as "desconocido", so the
//    dialog never draws a code (nor a link) it cannot trust.
//  * `paso_qr`: the dialog's next state from the previous one and a checked answer.
//    A code that is still the same (same number, same side) keeps the previous state,
//    so the drawing is not rebuilt; answers without a code are counted, and after
//    `RESPUESTAS_SIN_CODIGO` in a row the dialog gives up waiting.
//  * `trazo_qr`: the dark modules as one SVG path, one rectangle per run of dark
//    modules in a row.
// All three are pure.

/** The largest QR symbol (177 modules) plus the back end's margin of 4 on each side. */
export const LADO_MAXIMO = 185;
/** The delay between one applied answer and the next question. */
export const ESPERA_SONDEO_MS = 2000;
/** Answers in a row without a code before the dialog stops asking. */
export const RESPUESTAS_SIN_CODIGO = 15;
/** How long that is, as the texts say it. */
export const SEGUNDOS_SIN_CODIGO = (RESPUESTAS_SIN_CODIGO * ESPERA_SONDEO_MS) / 1000;

export type RespuestaQr =
  | { estado: 'vigente'; lado: number; modulos: readonly boolean[]; venceEnMs: number; n: number }
  | { estado: 'expirado'; n: number }
  | { estado: 'ninguno'; motivo: number | null }
  | { estado: 'vinculado' }
  | { estado: 'no_conecta' }
  | { estado: 'desconocido' };

export type EstadoVinculacion =
  | { tipo: 'cerrado' }
  | { tipo: 'pidiendo' }
  | { tipo: 'esperando'; sinQr: number; demorado: boolean }
  | { tipo: 'vigente'; lado: number; modulos: readonly boolean[]; n: number; venceEnMs: number }
  | { tipo: 'expirado'; n: number; sinQr: number; demorado: boolean }
  | { tipo: 'rechazado'; motivo: number }
  | { tipo: 'vinculado' }
  | { tipo: 'no_conecta' }
  | { tipo: 'desconocido' }
  | { tipo: 'fallo'; detalle: string };

const DESCONOCIDO: RespuestaQr = { estado: 'desconocido' };

function numero_finito(v: unknown): v is number {
  return typeof v === 'number' && Number.isFinite(v);
}

function secuencia(v: unknown): number {
  return Number.isSafeInteger(v) && (v as number) >= 0 ? (v as number) : 0;
}

export function leer_qr(respuesta: unknown): RespuestaQr {
  if (respuesta === null || typeof respuesta !== 'object' || Array.isArray(respuesta)) return DESCONOCIDO;
  const r = respuesta as Record<string, unknown>;
  switch (r.estado) {
    case 'vigente': {
      const lado = r.lado;
      if (!Number.isInteger(lado) || (lado as number) < 1 || (lado as number) > LADO_MAXIMO) return DESCONOCIDO;
      const modulos = r.modulos;
      const l = lado as number;
      if (!Array.isArray(modulos) || modulos.length !== l * l) return DESCONOCIDO;
      if (!modulos.every((m) => typeof m === 'boolean')) return DESCONOCIDO;
      const vence = r.venceEnMs;
      return {
        estado: 'vigente',
        lado: l,
        modulos: modulos as boolean[],
        venceEnMs: numero_finito(vence) && vence >= 0 ? vence : 0,
        n: secuencia(r.n),
      };
    }
    case 'expirado':
      return { estado: 'expirado', n: secuencia(r.n) };
    case 'ninguno':
      return { estado: 'ninguno', motivo: numero_finito(r.motivo) ? r.motivo : null };
    case 'vinculado':
    case 'no_conecta':
    case 'desconocido':
      return { estado: r.estado };
    default:
      return DESCONOCIDO;
  }
}

function sin_codigo(previo: EstadoVinculacion): number {
  return (previo.tipo === 'esperando' || previo.tipo === 'expirado' ? previo.sinQr : 0) + 1;
}

export function paso_qr(previo: EstadoVinculacion, respuesta: RespuestaQr): EstadoVinculacion {
  switch (respuesta.estado) {
    case 'vigente': {
      const { lado, modulos, n, venceEnMs } = respuesta;
      if (lado === undefined || modulos === undefined) return { tipo: 'desconocido' };
      if (previo.tipo === 'vigente' && previo.n === n && previo.lado === lado) return previo;
      return { tipo: 'vigente', lado, modulos, n, venceEnMs };
    }
    case 'expirado': {
      const sinQr = sin_codigo(previo);
      return { tipo: 'expirado', n: respuesta.n, sinQr, demorado: sinQr >= RESPUESTAS_SIN_CODIGO };
    }
    case 'ninguno': {
      if (respuesta.motivo !== null) return { tipo: 'rechazado', motivo: respuesta.motivo };
      const sinQr = sin_codigo(previo);
      return { tipo: 'esperando', sinQr, demorado: sinQr >= RESPUESTAS_SIN_CODIGO };
    }
    default:
      return { tipo: respuesta.estado };
  }
}

/** Whether the dialog asks again after reaching `estado`. */
export function sigue_sondeando(estado: EstadoVinculacion): boolean {
  if (estado.tipo === 'vigente') return true;
  if (estado.tipo === 'esperando' || estado.tipo === 'expirado') return !estado.demorado;
  return false;
}

export function trazo_qr(lado: number, modulos: readonly boolean[]): string {
  if (!Number.isInteger(lado) || lado < 1 || modulos.length !== lado * lado) return '';
  const piezas: string[] = [];
  for (let y = 0; y < lado; y++) {
    const fila = y * lado;
    let x = 0;
    while (x < lado) {
      if (!modulos[fila + x]) {
        x += 1;
        continue;
      }
      const desde = x;
      while (x < lado && modulos[fila + x]) x += 1;
      const w = x - desde;
      piezas.push(`M${desde} ${y}h${w}v1h-${w}z`);
    }
  }
  return piezas.join('');
}
