// vinculacion_whatsapp: the pairing dialog's state, its generation and its one poll
// timer, for one opening of the dialog.
//
// `generar` (the «Generar código» button and every retry) starts a new generation:
// state "pidiendo", then `vincular`. After each applied answer a single timer of
// `ESPERA_SONDEO_MS` asks `qr`, but only while the state is worth polling
// (`sigue_sondeando`); the next timer starts only after that answer is applied, so
// questions never overlap. Answers and failures of an older generation are dropped,
// so pressing the button again makes every earlier request irrelevant. `cerrar`
// drops the timer and every answer still under way; pairing in the daemon goes on.
// The first time the state becomes "vinculado", `al_vincular` is called (once).
import { texto_de_fallo } from '../datos';
import { ESPERA_SONDEO_MS, leer_qr, paso_qr, sigue_sondeando, type EstadoVinculacion, type RespuestaQr } from './qr';

/** The two pairing commands, each answer already checked by `leer_qr`. */
export interface PuertoVinculacion {
  vincular(): Promise<RespuestaQr>;
  qr(): Promise<RespuestaQr>;
}

export interface Vinculacion {
  readonly estado: EstadoVinculacion;
  generar(): void;
  cerrar(): void;
}

export function vinculacion_whatsapp(
  puerto: PuertoVinculacion,
  al_cambiar: (estado: EstadoVinculacion) => void,
  al_vincular: () => void = () => {},
): Vinculacion {
  let estado: EstadoVinculacion = { tipo: 'cerrado' };
  let generacion = 0;
  let reloj: ReturnType<typeof setTimeout> | null = null;
  let vinculada = false;
  let cerrada = false;

  const parar_reloj = () => {
    if (reloj !== null) clearTimeout(reloj);
    reloj = null;
  };

  const fijar = (nuevo: EstadoVinculacion) => {
    if (nuevo === estado) return;
    estado = nuevo;
    al_cambiar(estado);
    if (estado.tipo === 'vinculado' && !vinculada) {
      vinculada = true;
      al_vincular();
    }
  };

  const preguntar = (g: number, pregunta: () => Promise<RespuestaQr>) => {
    let pendiente: Promise<RespuestaQr>;
    try {
      pendiente = pregunta();
    } catch (e) {
      pendiente = Promise.reject(e);
    }
    pendiente.then(
      (r) => aplicar(g, paso_qr(estado, leer_qr(r))),
      (e: unknown) => aplicar(g, { tipo: 'fallo', detalle: texto_de_fallo(e) }),
    );
  };

  const aplicar = (g: number, nuevo: EstadoVinculacion) => {
    if (g !== generacion || cerrada) return;
    parar_reloj();
    fijar(nuevo);
    if (!sigue_sondeando(estado)) return;
    reloj = setTimeout(() => {
      reloj = null;
      if (g === generacion && !cerrada) preguntar(g, () => puerto.qr());
    }, ESPERA_SONDEO_MS);
  };

  return {
    get estado() {
      return estado;
    },
    generar() {
      if (cerrada) return;
      const g = ++generacion;
      parar_reloj();
      fijar({ tipo: 'pidiendo' });
      preguntar(g, () => puerto.vincular());
    },
    cerrar() {
      cerrada = true;
      generacion += 1;
      parar_reloj();
    },
  };
}
