// Test helpers: launch a daemon the way the back end does, and a small client
// speaking the request protocol (greeting, proofs, one reply) on 127.0.0.1.
import { spawn } from 'node:child_process';
import crypto from 'node:crypto';
import fs from 'node:fs';
import net from 'node:net';
import os from 'node:os';
import path from 'node:path';
import { after } from 'node:test';
import { fileURLToPath, pathToFileURL } from 'node:url';

import { ETIQUETA_CLIENTE, ETIQUETA_SERVIDOR, firmar } from '../canal-protocolo.mjs';

export const SIDECAR = path.dirname(path.dirname(fileURLToPath(import.meta.url)));

// Every folder a test file makes goes when its tests are done, once the daemons that
// wrote in it have exited.
const carpetas = new Set();
export function carpetaTemporal() {
  const c = fs.mkdtempSync(path.join(os.tmpdir(), 'tl-canal-'));
  carpetas.add(c);
  return c;
}
function borrarCarpetas() {
  for (const c of carpetas) fs.rmSync(c, { recursive: true, force: true });
  carpetas.clear();
}

const hex = (n) => crypto.randomBytes(n).toString('hex');

// Every daemon a test starts is killed when the test process ends, whatever failed;
// each maps to the promise of its exit.
const vivos = new Map();
function matarVivos() {
  for (const h of vivos.keys()) if (h.exitCode === null) h.kill('SIGKILL');
}
process.on('exit', () => { matarVivos(); borrarCarpetas(); });
after(async () => {
  matarVivos();
  await Promise.all(vivos.values());
  borrarCarpetas();
});

// Starts `script` with the five variables and the stdin line (and, given `importar`,
// with that module loaded first); resolves with the child, its exit promise and the
// published port (or null when none came within `espera` ms).
export async function lanzar(script, { carpeta, env = {}, puerto = 0, espera = 10000, linea, importar } = {}) {
  const token = hex(32);
  const clave = hex(32);
  const nonce = `g1-p${process.pid}-t${Date.now()}`;
  const canal = path.join(carpeta ?? carpetaTemporal(), 'canal');
  const previos = importar ? [`--import=${pathToFileURL(importar).href}`] : [];
  const hijo = spawn(process.execPath, [...previos, path.join(SIDECAR, script), canal], {
    env: {
      ...process.env,
      TL_CANAL_GEN: '1',
      TL_CANAL_LATIDO_MS: '120',
      TL_CANAL_NONCE: nonce,
      TL_CANAL_PADRE: String(process.pid),
      TL_CANAL_PUERTO: String(puerto),
      ...env,
    },
    stdio: ['pipe', 'ignore', 'pipe'],
  });
  let stderr = '';
  hijo.stderr.on('data', (t) => { stderr += t; });
  const fin = new Promise((r) => hijo.on('exit', (code, signal) => { vivos.delete(hijo); r({ code, signal }); }));
  vivos.set(hijo, fin);
  hijo.stdin.end(linea ?? `{"token":"${token}","clave_sesion":"${clave}"}\n`);
  const inicio = Date.now();
  let hs = null;
  let salida = null;
  fin.then((s) => { salida = s; });
  while (Date.now() - inicio < espera && !salida) {
    try {
      const d = JSON.parse(fs.readFileSync(path.join(canal, 'canal.hs.json'), 'utf8'));
      if (d.nonce === nonce) { hs = d; break; }
    } catch { /* not yet */ }
    await new Promise((r) => setTimeout(r, 20));
  }
  return {
    hijo, fin, canal, token, clave, nonce, ms: Date.now() - inicio,
    puerto: hs?.puerto ?? null, get stderr() { return stderr; },
    parar: () => { if (hijo.exitCode === null) hijo.kill('SIGKILL'); return fin; },
  };
}

// One exchange. Resolves {respuesta, texto, pruebaValida, bytes} (`texto`: the reply
// line as it came, decoded) or {error}; 'tiempo' when
// no reply came within `espera` ms (only so a silent daemon fails instead of hanging).
export function pedir(puerto, token, op, parametros = {}, { pruebaCliente, espera = 3000 } = {}) {
  return new Promise((resolver) => {
    const s = net.connect({ host: '127.0.0.1', port: puerto });
    let buffer = Buffer.alloc(0);
    let retoDaemon = null;
    const retoBackend = hex(16);
    let total = 0;
    const temporizador = setTimeout(() => { s.destroy(); resolver({ error: 'tiempo' }); }, espera);
    s.on('data', (t) => {
      total += t.length;
      buffer = Buffer.concat([buffer, t]);
      if (retoDaemon === null) {
        const fin = buffer.indexOf(0x0a);
        if (fin < 0) return;
        retoDaemon = JSON.parse(buffer.subarray(0, fin).toString()).reto;
        buffer = buffer.subarray(fin + 1);
        const prueba = pruebaCliente ?? firmar(token, ETIQUETA_CLIENTE, retoDaemon, retoBackend, op);
        const pet = Object.fromEntries(Object.entries({ ...parametros, op, prueba, reto: retoBackend }).sort(([a], [b]) => (a < b ? -1 : 1)));
        s.write(JSON.stringify(pet) + '\n');
      }
    });
    s.on('end', () => {
      clearTimeout(temporizador);
      const texto = buffer.toString('utf8');
      if (!texto.endsWith('\n')) return resolver({ error: 'sin respuesta', total });
      const respuesta = JSON.parse(texto);
      const esperada = firmar(token, ETIQUETA_SERVIDOR, retoDaemon, retoBackend, op);
      resolver({ respuesta, texto, pruebaValida: respuesta.prueba === esperada, bytes: Buffer.byteLength(texto), total });
    });
    s.on('error', (e) => { clearTimeout(temporizador); resolver({ error: e.code ?? String(e) }); });
  });
}
