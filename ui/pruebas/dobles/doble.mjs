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

// One event stream of a double: the open answers, what is sent to them, and whether
// new requests are refused (with a status) instead of opened.
function crear_flujo() {
  const abiertas = new Set();
  const esperas = [];
  let rechazo = null;
  const cortar = () => {
    for (const res of abiertas) res.destroy();
    abiertas.clear();
  };
  const controles = {
    /** Sends one event (`datos` as JSON unless it is text; `evento` names it) to every open stream. */
    emitir(datos, evento) {
      const texto = typeof datos === 'string' ? datos : JSON.stringify(datos);
      const bloque = (evento ? `event: ${evento}\n` : '') + texto.split('\n').map((l) => `data: ${l}\n`).join('') + '\n';
      for (const res of abiertas) res.write(bloque);
    },
    /** Drops every open stream, as a lost connection does. */
    cortar,
    /** From now on new requests get `estado` instead of a stream (null: streams again). */
    rechazar(estado) {
      rechazo = estado;
    },
    abiertos: () => abiertas.size,
    /** Resolves when the next stream opens. */
    conexion: () => new Promise((ok) => esperas.push(ok)),
  };
  return {
    controles,
    cortar,
    emitir: controles.emitir,
    rechazar: controles.rechazar,
    abiertos: controles.abiertos,
    atender(res, cors) {
      if (rechazo !== null) {
        res.writeHead(rechazo, { 'content-type': 'text/plain; charset=utf-8', ...cors });
        return res.end('el doble rechaza el flujo');
      }
      res.writeHead(200, { 'content-type': 'text/event-stream', 'cache-control': 'no-cache', connection: 'keep-alive', ...cors });
      res.write(': abierto\n\n');
      abiertas.add(res);
      res.on('close', () => abiertas.delete(res));
      for (const e of esperas.splice(0)) e(undefined);
    },
  };
}

/**
 * Starts one double. `opciones`: `puerto` (0), `host` ("127.0.0.1"), `origenPagina`
 * (only that origin gets CORS headers).
 */
export async function arrancar_doble(opciones = {}) {
  const { puerto = 0, host = '127.0.0.1', origenPagina = null } = opciones;
  const rutas = new Map();
  const controles = new Map([
    ['registro', () => ({ cuerpo: registro })],
    // POST /__doble/responder?metodo=M&camino=/p with the answer {estado, cuerpo} as JSON:
    // the route, set from outside the test's process (the window's end-to-end run).
    [
      'responder',
      (url, texto) => {
        const metodo = url.searchParams.get('metodo');
        const camino = url.searchParams.get('camino');
        const r = json_o_nulo(texto);
        if (!metodo || !camino || r === null || typeof r !== 'object') return { estado: 400, cuerpo: 'falta metodo, camino o la respuesta' };
        rutas.set(`${metodo} ${camino}`, r);
        return { cuerpo: { ok: true } };
      },
    ],
  ]);
  const registro = [];
  const esperas = [];
  const sockets = new Set();
  const flujos = new Map();

  const enviar = (res, origen, r) => {
    const cuerpo = r.cuerpo === undefined || r.cuerpo === null ? '' : typeof r.cuerpo === 'string' ? r.cuerpo : JSON.stringify(r.cuerpo);
    const tipo = typeof r.cuerpo === 'string' ? 'text/plain; charset=utf-8' : 'application/json';
    res.writeHead(r.estado ?? 200, { 'content-type': tipo, ...cabeceras_cors(origenPagina, origen), ...(r.cabeceras ?? {}) });
    res.end(cuerpo);
  };

  const consulta_cors = (req, res, origen) => {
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
    res.end();
  };

  const servidor = createServer(async (req, res) => {
    const url = new URL(req.url ?? '/', 'http://doble');
    const origen = req.headers.origin;
    const texto = await leer_cuerpo(req);
    if (url.pathname.startsWith(PREFIJO_CONTROL)) {
      if (req.method === 'OPTIONS') return consulta_cors(req, res, origen);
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
    if (peticion.metodo === 'OPTIONS') return consulta_cors(req, res, origen);
    for (const e of esperas.splice(0)) e(peticion);
    const flujo = peticion.metodo === 'GET' ? flujos.get(peticion.camino) : undefined;
    if (flujo) return flujo.atender(res, cabeceras_cors(origenPagina, origen));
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
    /**
     * Serves an event stream (text/event-stream) on GET `camino`: each request stays
     * open until the stream is cut or the double closes. Returns its controls.
     */
    flujo(camino) {
      const f = crear_flujo();
      flujos.set(camino, f);
      controles.set(`flujo${camino}`, (url) => {
        const accion = url.searchParams.get('accion');
        if (accion === 'cortar') f.cortar();
        else if (accion === 'rechazar') f.rechazar(Number(url.searchParams.get('estado') ?? 503));
        else if (accion === 'aceptar') f.rechazar(null);
        else if (url.searchParams.has('datos')) f.emitir(url.searchParams.get('datos'));
        return { cuerpo: { abiertos: f.abiertos() } };
      });
      return f.controles;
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
      for (const f of flujos.values()) f.cortar();
      for (const s of sockets) s.destroy();
      await new Promise((ok) => servidor.close(() => ok(undefined)));
    },
  };
}
