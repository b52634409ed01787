// The command bridge: the page's only road to the back end.
//
// `invocar` sends a named command with its argument map and yields the back end's
// JSON reply; a failure is an `Error` whose message is the back end's text, whole and
// unwrapped (callers test it, e.g. for "within a transaction"). `escuchar` subscribes
// to a back-end event and yields the function that ends the subscription.
//
// The desktop shell injects its page script as `window.__TL__` (`invocar`, `escuchar`).
// Where that object is missing but the shell's script-message handler is there, the
// commands go to the handler directly. Both hooks are named only here. On the wire
// the argument map and the reply are JSON text, so that key order survives the
// crossing and nothing that cannot be cloned can hang the call.

/** The name under which the shell's page script publishes itself on `window`. */
const GANCHO_PAGINA = '__TL__';
/** The shell's script-message handler, under `window.webkit.messageHandlers`. */
const MANEJADOR_NATIVO = 'tl';

/** What the shell's page script offers. */
export interface PuenteNativo {
  invocar(cmd: string, args: Record<string, unknown>): Promise<unknown>;
  escuchar(evento: string, fn: (evento: { payload: unknown }) => void): Promise<() => unknown>;
  /** A page function the back end can call by its id (the update component's progress). */
  registrarFuncion?(fn: (carga: unknown) => void): number;
  olvidarFuncion?(id: number): void;
}

interface ManejadorMensajes {
  postMessage(mensaje: { cmd: string; args: string }): Promise<unknown>;
}

type VentanaConPuente = typeof globalThis & {
  [GANCHO_PAGINA]?: PuenteNativo;
  webkit?: { messageHandlers?: Record<string, ManejadorMensajes | undefined> };
};

/** The failure's text as the back end wrote it, whatever form the rejection took. */
export function texto_de_fallo(e: unknown): string {
  if (e instanceof Error) return e.message;
  if (typeof e === 'string') return e;
  if (e && typeof e === 'object' && typeof (e as { message?: unknown }).message === 'string') {
    return (e as { message: string }).message;
  }
  try {
    return JSON.stringify(e) ?? String(e);
  } catch {
    return String(e);
  }
}

function como_error(e: unknown): Error {
  return e instanceof Error ? e : new Error(texto_de_fallo(e));
}

function ventana(): VentanaConPuente {
  return globalThis as VentanaConPuente;
}

function leer_respuesta(respuesta: unknown): unknown {
  if (respuesta === undefined || respuesta === null) return null;
  return typeof respuesta === 'string' ? JSON.parse(respuesta) : respuesta;
}

async function invocar_por_manejador(
  manejador: ManejadorMensajes,
  cmd: string,
  args: Record<string, unknown>,
): Promise<unknown> {
  const texto = JSON.stringify(args);
  let respuesta: unknown;
  try {
    respuesta = await manejador.postMessage({ cmd, args: texto });
  } catch (e) {
    throw como_error(e);
  }
  return leer_respuesta(respuesta);
}

/** Whether the page runs inside the desktop shell at all. */
export function en_el_programa(): boolean {
  const v = ventana();
  return v[GANCHO_PAGINA] !== undefined || v.webkit?.messageHandlers?.[MANEJADOR_NATIVO] !== undefined;
}

/**
 * Makes `fn` callable from the back end; yields its id and the function that forgets
 * it. Fails outside the shell.
 */
export function registrar_funcion(fn: (carga: unknown) => void): { id: number; olvidar(): void } {
  const pagina = ventana()[GANCHO_PAGINA];
  if (!pagina?.registrarFuncion) throw new Error('no hay puente con el programa para registrar una función');
  const id = pagina.registrarFuncion(fn);
  return { id, olvidar: () => pagina.olvidarFuncion?.(id) };
}

/** Sends `cmd` with `args`; yields the reply, or fails with the back end's text. */
export async function invocar<T = unknown>(cmd: string, args: Record<string, unknown> = {}): Promise<T> {
  const v = ventana();
  const pagina = v[GANCHO_PAGINA];
  if (pagina) {
    try {
      return (await pagina.invocar(cmd, args)) as T;
    } catch (e) {
      throw como_error(e);
    }
  }
  const manejador = v.webkit?.messageHandlers?.[MANEJADOR_NATIVO];
  if (manejador) return (await invocar_por_manejador(manejador, cmd, args)) as T;
  throw new Error(`no hay puente con el programa para la orden ${cmd}`);
}

/** Calls `fn` with each payload of `evento` until the returned function is called. */
export async function escuchar(evento: string, fn: (carga: unknown) => void): Promise<() => Promise<void>> {
  const pagina = ventana()[GANCHO_PAGINA];
  if (!pagina) throw new Error(`no hay puente con el programa para escuchar ${evento}`);
  let dejar: () => unknown;
  try {
    dejar = await pagina.escuchar(evento, (e) => fn(e.payload));
  } catch (e) {
    throw como_error(e);
  }
  return async () => {
    try {
      await dejar();
    } catch (e) {
      throw como_error(e);
    }
  };
}
