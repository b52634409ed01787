// Loopback doubles of the outside services (the hosted sign-in service, the maker's
// API, the chat-service host), on `node:http`, for the front end's tests and for the
// window's end-to-end run.
//
// A double listens on the loopback interface only (port 0 by default: the system
// picks a free one), records every request it receives, preflights included, and
// answers each from a table of routes set by the test; a request no route takes gets
// 404 with a text that says so. It answers CORS preflights and puts the CORS headers
// on every answer for the page's origin (any origin unless one is named), so the
// same double serves the web view, whose page lives at its own scheme.
//
// A route's answer is a record {estado, cuerpo, cabeceras} (a `cuerpo` that is not
// text goes out as JSON), a function of the request that yields one (or a promise of
// one), or SILENCIO: the request is held open without an answer until the double
// closes.
import { createServer } from 'node:http';

/** The answer of a route that never answers. */
export const SILENCIO = Symbol('silencio');

/** Paths under this prefix are the double's own controls (never recorded). */
export const PREFIJO_CONTROL = '/__doble/';

function cabeceras_cors(origenPagina, origen) {
  if (!origen || (origenPagina && origen !== origenPagina)) return {};
  return { 'access-control-allow-origin': origen, vary: 'Origin' };
}

function leer_cuerpo(req) {
  return new Promise((ok, mal) => {
    const partes = [];
    req.on('data', (p) => partes.push(p));
    req.on('end', () => ok(Buffer.concat(partes).toString('utf8')));
    req.on('error', mal);
  });
}

function json_o_nulo(texto) {
  if (texto === '') return null;
  try {
    return JSON.parse(texto);
  } catch {
    return null;
  }
}

/**
 * Starts one double. `opciones`: `puerto` (0), `host` ("127.0.0.1"), `origenPagina`
 * (only that origin gets CORS headers).
 */
export async function arrancar_doble(opciones = {}) {
  const { puerto = 0, host = '127.0.0.1', origenPagina = null } = opciones;
  const rutas = new Map();
  const controles = new Map([['registro', () => ({ cuerpo: registro })]]);
  const registro = [];
  const esperas = [];
  const sockets = new Set();

  const enviar = (res, origen, r) => {
    const cuerpo = r.cuerpo === undefined || r.cuerpo === null ? '' : typeof r.cuerpo === 'string' ? r.cuerpo : JSON.stringify(r.cuerpo);
    const tipo = typeof r.cuerpo === 'string' ? 'text/plain; charset=utf-8' : 'application/json';
    res.writeHead(r.estado ?? 200, { 'content-type': tipo, ...cabeceras_cors(origenPagina, origen), ...(r.cabeceras ?? {}) });
    res.end(cuerpo);
  };

  const servidor = createServer(async (req, res) => {
    const url = new URL(req.url ?? '/', 'http://doble');
    const origen = req.headers.origin;
    const texto = await leer_cuerpo(req);
    if (url.pathname.startsWith(PREFIJO_CONTROL)) {
      const nombre = url.pathname.slice(PREFIJO_CONTROL.length);
      const r = controles.get(nombre)?.(url, texto) ?? null;
      return enviar(res, origen, r ?? { estado: 404, cuerpo: `control desconocido: ${url.pathname}` });
    }
    const peticion = {
      metodo: req.method ?? 'GET',
      ruta: url.pathname + url.search,
      camino: url.pathname,
      cabeceras: { ...req.headers },
      texto,
      json: json_o_nulo(texto),
      en: Date.now(),
    };
    registro.push(peticion);
    if (peticion.metodo === 'OPTIONS') {
      const cors = cabeceras_cors(origenPagina, origen);
      res.writeHead(204, {
        ...cors,
        ...(cors['access-control-allow-origin']
          ? {
              'access-control-allow-methods': req.headers['access-control-request-method'] ?? 'GET, POST, PATCH, DELETE',
              'access-control-allow-headers': req.headers['access-control-request-headers'] ?? '',
              'access-control-max-age': '600',
            }
          : {}),
      });
      return res.end();
    }
    for (const e of esperas.splice(0)) e(peticion);
    const ruta = rutas.get(`${peticion.metodo} ${peticion.camino}`);
    if (!ruta) return enviar(res, origen, { estado: 404, cuerpo: `el doble no simula ${peticion.metodo} ${peticion.camino}` });
    let r;
    try {
      r = typeof ruta === 'function' ? await ruta(peticion) : ruta;
    } catch (e) {
      r = { estado: 500, cuerpo: `el doble falló: ${e instanceof Error ? e.message : String(e)}` };
    }
    if (r === SILENCIO) return; // held open until the double closes
    enviar(res, origen, r);
  });
  servidor.on('connection', (s) => {
    sockets.add(s);
    s.on('close', () => sockets.delete(s));
  });
  await new Promise((ok, mal) => {
    servidor.once('error', mal);
    servidor.listen(puerto, host, () => ok(undefined));
  });
  const direccion = servidor.address();
  const origen = `http://${host}:${direccion.port}`;

  return {
    origen,
    registro,
    /** Sets the answer of `metodo` on `camino` (the path without its query). */
    responder(metodo, camino, respuesta) {
      rutas.set(`${metodo} ${camino}`, respuesta);
    },
    /** Adds a control path under PREFIJO_CONTROL: `fn(url, texto)` yields its answer. */
    controlar(nombre, fn) {
      controles.set(nombre, fn);
    },
    /** The recorded requests, preflights left out, optionally of one method and path. */
    peticiones(metodo, camino) {
      return registro.filter(
        (p) => p.metodo !== 'OPTIONS' && (!metodo || p.metodo === metodo) && (!camino || p.camino === camino),
      );
    },
    /** Resolves with the next request that is not a preflight. */
    llegada() {
      return new Promise((ok) => esperas.push(ok));
    },
    async cerrar() {
      for (const s of sockets) s.destroy();
      await new Promise((ok) => servidor.close(() => ok(undefined)));
    },
  };
}
