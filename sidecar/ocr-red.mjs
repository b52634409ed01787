// ocr-red.mjs: closes every way out to the network for the OCR sidecar, in the main
// thread and in every worker thread it starts afterwards (the recognition engine runs
// in one), and keeps standard output for the answer alone.
//
// `cerrarRed()` replaces each network entry point of Node (sockets, TLS, HTTP, HTTP/2,
// UDP, DNS, fetch, WebSocket, EventSource, the inspector's port and the raw bindings
// behind them) by one that writes "RED_PROHIBIDA: {what}" to standard error and throws
// an `ErrorRed` carrying the same text, and answers how many it replaced. It also makes
// every later `new Worker(...)` load this module first (`--import`), where the same
// closing runs before the worker's own code.
//
// Output: once closed, console output and `process.stdout.write` go to standard error
// (in the workers too); the answer is written to descriptor 1 directly
// (`escribirRespuesta`).
import dgram from 'node:dgram';
import dns from 'node:dns';
import fs from 'node:fs';
import http from 'node:http';
import http2 from 'node:http2';
import https from 'node:https';
import inspector from 'node:inspector';
import { syncBuiltinESMExports } from 'node:module';
import net from 'node:net';
import tls from 'node:tls';
import { fileURLToPath, pathToFileURL } from 'node:url';
import workerThreads, { isMainThread } from 'node:worker_threads';

export const MARCA = 'RED_PROHIBIDA';

export class ErrorRed extends Error {
  constructor(que) {
    super(`${MARCA}: ${que}`);
    this.name = 'ErrorRed';
    this.codigo = MARCA;
  }
}

// The raw bindings behind sockets and name lookups, as `process.binding` hands them out.
const kEnlacesDeRed = new Set(['tcp_wrap', 'udp_wrap', 'cares_wrap', 'tls_wrap']);
const kResolucion = [
  'lookup', 'lookupService', 'resolve', 'resolve4', 'resolve6', 'resolveAny', 'resolveCaa', 'resolveCname',
  'resolveMx', 'resolveNaptr', 'resolveNs', 'resolvePtr', 'resolveSoa', 'resolveSrv', 'resolveTxt', 'reverse',
];

let cerrada = false;
let puertas = 0;

function avisar(texto) {
  try {
    fs.writeSync(2, `${texto}\n`);
  } catch {
    // Nobody reads the error output any more: the exception still stops the attempt.
  }
}

// Where an attempt was headed, when its first argument says so.
function destino(primero) {
  if (typeof primero === 'string' || primero instanceof URL) return ` ${primero}`;
  if (typeof primero === 'number') return ` ${primero}`;
  const host = primero?.hostname ?? primero?.host;
  if (typeof host === 'string') return ` ${host}${primero.port != null ? `:${primero.port}` : ''}`;
  return '';
}

function prohibida(que) {
  return function prohibido(primero) {
    const error = new ErrorRed(`${que}${destino(primero)}`);
    avisar(error.message);
    throw error;
  };
}

function cerrar(objeto, nombre, que) {
  if (objeto == null || typeof objeto[nombre] !== 'function') return;
  Object.defineProperty(objeto, nombre, { value: prohibida(que), writable: true, configurable: true });
  puertas += 1;
}

function aErrores(texto) {
  avisar(String(texto).replace(/\n$/, ''));
  return true;
}

// Console output and writes to process.stdout go to standard error.
function apartarSalida() {
  const aStderr = (...partes) => aErrores(partes.map((p) => (typeof p === 'string' ? p : String(p))).join(' '));
  for (const nombre of ['log', 'info', 'warn', 'debug', 'trace', 'dir', 'table']) console[nombre] = aStderr;
  process.stdout.write = (trozo, codificacion, listo) => {
    aErrores(typeof trozo === 'string' ? trozo : Buffer.from(trozo).toString('utf8'));
    const fin = typeof codificacion === 'function' ? codificacion : listo;
    if (typeof fin === 'function') process.nextTick(fin);
    return true;
  };
}

// The one line of the answer, straight to descriptor 1.
export function escribirRespuesta(objeto) {
  try {
    fs.writeSync(1, `${JSON.stringify(objeto)}\n`);
  } catch {
    // The back end stopped listening; there is nobody to tell.
  }
}

export function cerrarRed({ alCrearHilo } = {}) {
  if (cerrada) return puertas;
  cerrada = true;

  for (const nombre of ['connect', 'createConnection', 'createServer']) cerrar(net, nombre, `net.${nombre}`);
  cerrar(net.Socket.prototype, 'connect', 'net.Socket.connect');
  cerrar(net.Server.prototype, 'listen', 'net.Server.listen');
  cerrar(tls, 'connect', 'tls.connect');
  cerrar(tls, 'createServer', 'tls.createServer');
  for (const [modulo, nombre] of [[http, 'http'], [https, 'https']]) {
    for (const f of ['request', 'get', 'createServer']) cerrar(modulo, f, `${nombre}.${f}`);
    if (Object.hasOwn(modulo.Agent.prototype, 'createConnection')) {
      cerrar(modulo.Agent.prototype, 'createConnection', `${nombre}.Agent.createConnection`);
    }
  }
  for (const f of ['connect', 'createServer', 'createSecureServer']) cerrar(http2, f, `http2.${f}`);
  cerrar(dgram, 'createSocket', 'dgram.createSocket');
  for (const f of ['bind', 'connect', 'send']) cerrar(dgram.Socket.prototype, f, `dgram.Socket.${f}`);
  for (const [objeto, nombre] of [
    [dns, 'dns'],
    [dns.Resolver.prototype, 'dns.Resolver'],
    [dns.promises, 'dns.promises'],
    [dns.promises.Resolver.prototype, 'dns.promises.Resolver'],
  ]) {
    for (const f of kResolucion) cerrar(objeto, f, `${nombre}.${f}`);
  }
  for (const nombre of ['fetch', 'WebSocket', 'EventSource', 'XMLHttpRequest']) cerrar(globalThis, nombre, nombre);
  cerrar(inspector, 'open', 'inspector.open');

  const enlace = process.binding;
  process.binding = function binding(nombre) {
    if (kEnlacesDeRed.has(nombre)) prohibida(`process.binding('${nombre}')`)();
    return enlace.call(process, nombre);
  };
  puertas += 1;

  // Every worker started from now on loads this module before its own code.
  const Original = workerThreads.Worker;
  const esteModulo = pathToFileURL(fileURLToPath(import.meta.url)).href;
  class HiloCerrado extends Original {
    constructor(archivo, opciones = {}) {
      const previos = opciones.execArgv ?? process.execArgv;
      super(archivo, { ...opciones, execArgv: [...previos, '--import', esteModulo] });
      if (alCrearHilo) alCrearHilo(this);
    }
  }
  workerThreads.Worker = HiloCerrado;
  puertas += 1;

  syncBuiltinESMExports();
  apartarSalida();
  return puertas;
}

// Loaded first in a worker (see `HiloCerrado`): closed before the worker's code runs.
if (!isMainThread) cerrarRed();
