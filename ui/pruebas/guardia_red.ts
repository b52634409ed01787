// The network guard of every front-end test: a connection to anything but this
// computer (a loopback address or a local socket) is refused before it opens, and the
// test that tried it fails, naming the host. The outside services are reached only
// through the loopback doubles (pruebas/dobles), whatever the build settings say.
import net from 'node:net';
import { afterEach, expect } from 'vitest';

const LOCALES = new Set(['127.0.0.1', 'localhost', '::1', '[::1]', '::ffff:127.0.0.1']);
const intentos: string[] = [];

function destino(args: unknown[]): { host: string | null; local: boolean } {
  const a = args[0];
  const o = Array.isArray(a) ? a[0] : a;
  if (typeof o === 'string' && !/^\d+$/.test(o)) return { host: null, local: true }; // a socket path
  if (o && typeof o === 'object') {
    const op = o as { path?: unknown; host?: unknown };
    if (typeof op.path === 'string') return { host: null, local: true };
    return { host: typeof op.host === 'string' ? op.host : 'localhost', local: false };
  }
  // connect(port[, host])
  const host = Array.isArray(a) ? a[1] : args[1];
  return { host: typeof host === 'string' ? host : 'localhost', local: false };
}

const conectar = net.Socket.prototype.connect;
net.Socket.prototype.connect = function (this: net.Socket, ...args: unknown[]) {
  const d = destino(args);
  if (!d.local && d.host !== null && !LOCALES.has(d.host) && !d.host.startsWith('127.')) {
    intentos.push(d.host);
    process.nextTick(() => this.destroy(new Error(`conexión fuera de esta computadora rechazada en las pruebas: ${d.host}`)));
    return this;
  }
  return (conectar as (...a: unknown[]) => net.Socket).apply(this, args);
} as typeof net.Socket.prototype.connect;

/** Takes the refused hosts out of the record (for the guard's own test). */
export function tomar_intentos(): string[] {
  return intentos.splice(0);
}

afterEach(() => {
  const vistos = intentos.splice(0);
  expect(vistos, 'una prueba intentó salir de esta computadora').toEqual([]);
});
