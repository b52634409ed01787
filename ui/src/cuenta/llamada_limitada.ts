// One HTTP request under a time limit, for the clients of the hosted services: the
// sign-in service (autenticacion.ts) and the maker's cloud (nube/servicio.ts).
//
// `pedir_con_limite` never fails: it answers the status with the whole body (and the
// body parsed as JSON, or null), or the detail of why no answer came. When the limit
// passes first the request is aborted and the detail says so. The address, the method
// and the headers are the caller's; the body, when there is one, goes as compact
// JSON. Each caller turns the answer into its own failures and texts. An address
// without a service (the build has none configured) is never sent.
import { es_direccion_de_fuera, SIN_CONFIGURAR } from '../ajustes';
import { texto_de_fallo } from '../datos';

/** An answer of the service. */
export interface Respuesta {
  estado: number;
  texto: string;
  cuerpo: unknown;
}

/** The answer, or the detail of why there was none. */
export type Contestacion = Respuesta | { detalle: string };

export interface Pedido {
  metodo: string;
  cabeceras: Record<string, string>;
  /** Sent as JSON; absent, the request has no body. */
  cuerpo?: unknown;
}

/** The body parsed as JSON; null when it is empty or not JSON. */
export function analizar(texto: string): unknown {
  if (texto === '') return null;
  try {
    return JSON.parse(texto);
  } catch {
    return null;
  }
}

/**
 * `pedido` to `url` through `red`, aborted after `limiteMs`. A service this build is
 * not configured with leaves `url` a bare path: nothing is sent (a relative address
 * would reach the page's own origin), and the detail says why.
 */
export async function pedir_con_limite(red: typeof fetch, url: string, pedido: Pedido, limiteMs: number): Promise<Contestacion> {
  if (!es_direccion_de_fuera(url)) return { detalle: SIN_CONFIGURAR };
  const control = new AbortController();
  let reloj: ReturnType<typeof setTimeout> | undefined;
  const vencida = new Promise<Contestacion>((ok) => {
    reloj = setTimeout(() => {
      control.abort();
      ok({ detalle: `la llamada pasó los ${limiteMs} ms de espera` });
    }, limiteMs);
  });
  const llamada = (async (): Promise<Contestacion> => {
    try {
      const r = await red(url, {
        method: pedido.metodo,
        headers: pedido.cabeceras,
        body: pedido.cuerpo === undefined ? undefined : JSON.stringify(pedido.cuerpo),
        signal: control.signal,
      });
      const texto = await r.text();
      return { estado: r.status, texto, cuerpo: analizar(texto) };
    } catch (e) {
      return { detalle: texto_de_fallo(e) };
    }
  })();
  try {
    return await Promise.race([llamada, vencida]);
  } finally {
    clearTimeout(reloj);
  }
}
