// The channel daemon's protocol, shared by the real daemon (canal.mjs) and the
// simulated one (canal-sim.mjs), so the tests exercise the code that ships.
//
// Map of this module:
//   1. start contract: argv, the five TL_CANAL_* variables, the one stdin line
//   2. proofs: HMAC-SHA256 over length-prefixed fields, constant-time comparison
//   3. at-rest envelope (AES-256-GCM) and atomic file writes
//   4. the journal store: append-only, sealed, torn tail dropped on recovery
//   5. reply budget: every reply line fits what the back end reads; every line
//      written is well-formed Unicode
//   6. the TCP server: greeting, request line, proof check, one reply, close
//   7. handshake file, parent watch and the common start sequence
//
// Nothing here logs personal data or secrets; the token and session key live in
// memory only.
import crypto from 'node:crypto';
import fs from 'node:fs';
import net from 'node:net';
import path from 'node:path';

import { medioDe } from './canal-mapeo.mjs';

// ---------------------------------------------------------------------------
// 1. Start contract

const HEX64 = /^[0-9a-f]{64}$/;
const HEX32 = /^[0-9a-f]{32}$/;

export class ErrorArranque extends Error {}

// Reads standard input to its end (the back end writes one line then closes).
export function leerEntrada(flujo = process.stdin, limite = 4096) {
  return new Promise((resolver, rechazar) => {
    const trozos = [];
    let total = 0;
    flujo.on('data', (t) => {
      total += t.length;
      if (total > limite) {
        rechazar(new ErrorArranque('la entrada estándar es demasiado larga'));
        flujo.destroy();
        return;
      }
      trozos.push(t);
    });
    flujo.on('end', () => resolver(Buffer.concat(trozos).toString('utf8')));
    flujo.on('error', rechazar);
  });
}

function enteroDecimal(texto, nombre) {
  if (typeof texto !== 'string' || !/^[0-9]+$/.test(texto)) {
    throw new ErrorArranque(`falta ${nombre} o no es un número decimal`);
  }
  return Number(texto);
}

// The stdin line: {"token":"<64 hex>","clave_sesion":"<64 hex>"} and a newline.
export function leerLineaArranque(texto) {
  const fin = texto.indexOf('\n');
  if (fin < 0) throw new ErrorArranque('la línea de arranque no termina en salto de línea');
  let obj;
  try {
    obj = JSON.parse(texto.slice(0, fin));
  } catch {
    throw new ErrorArranque('la línea de arranque no es JSON');
  }
  if (!obj || typeof obj !== 'object' || Array.isArray(obj)) {
    throw new ErrorArranque('la línea de arranque no es un objeto');
  }
  if (typeof obj.token !== 'string' || !HEX64.test(obj.token)) {
    throw new ErrorArranque('la línea de arranque no trae `token`');
  }
  if (typeof obj.clave_sesion !== 'string' || !HEX64.test(obj.clave_sesion)) {
    throw new ErrorArranque('la línea de arranque no trae `clave_sesion`');
  }
  return { token: obj.token, claveSesion: obj.clave_sesion };
}

// Everything the back end hands over at launch, checked.
export function leerContrato(argv, env, lineaEntrada) {
  const carpeta = argv[2];
  if (typeof carpeta !== 'string' || carpeta === '') {
    throw new ErrorArranque('falta la carpeta del canal');
  }
  if (typeof env.TL_CANAL_NONCE !== 'string' || env.TL_CANAL_NONCE === '') {
    throw new ErrorArranque('falta TL_CANAL_NONCE');
  }
  const puerto = enteroDecimal(env.TL_CANAL_PUERTO, 'TL_CANAL_PUERTO');
  if (puerto > 65535) throw new ErrorArranque('TL_CANAL_PUERTO fuera de rango');
  return {
    carpeta,
    nonce: env.TL_CANAL_NONCE,
    gen: enteroDecimal(env.TL_CANAL_GEN, 'TL_CANAL_GEN'),
    latidoMs: enteroDecimal(env.TL_CANAL_LATIDO_MS, 'TL_CANAL_LATIDO_MS'),
    padre: enteroDecimal(env.TL_CANAL_PADRE, 'TL_CANAL_PADRE'),
    puerto,
    ...leerLineaArranque(lineaEntrada),
  };
}

// ---------------------------------------------------------------------------
// 2. Proofs

export const ETIQUETA_CLIENTE = 'tl-canal-pide'; // 13 characters
export const ETIQUETA_SERVIDOR = 'tl-canal-firma'; // 14 characters

function campo(texto) {
  const b = Buffer.from(texto, 'utf8');
  return Buffer.concat([Buffer.from(String(b.length), 'ascii'), Buffer.from([0x1f]), b]);
}

// The message each proof covers: F(label) F(daemon reto) F(back-end reto) F(op),
// where F(x) is the decimal byte length, 0x1F, then the bytes.
export function mensajePrueba(etiqueta, retoDaemon, retoBackend, op) {
  return Buffer.concat([campo(etiqueta), campo(retoDaemon), campo(retoBackend), campo(op)]);
}

// HMAC-SHA256 keyed by the 64 ASCII characters of the token, as lowercase hex.
export function firmar(token, etiqueta, retoDaemon, retoBackend, op) {
  return crypto
    .createHmac('sha256', Buffer.from(token, 'ascii'))
    .update(mensajePrueba(etiqueta, retoDaemon, retoBackend, op))
    .digest('hex');
}

export function igualesTiempoConstante(a, b) {
  if (typeof a !== 'string' || typeof b !== 'string') return false;
  const x = Buffer.from(a, 'utf8');
  const y = Buffer.from(b, 'utf8');
  if (x.length !== y.length) return false;
  return crypto.timingSafeEqual(x, y);
}

// ---------------------------------------------------------------------------
// 3. Envelope and atomic writes

export const CABECERA = Buffer.from([0x8b, 0x54, 0x4c, 0x52, 0x50, 0x00, 0x1a, 0x01]);
const LARGO_MINIMO_SOBRE = 36;

function datosAsociados(cabecera, contexto) {
  return Buffer.concat([cabecera, Buffer.from([0x1f]), Buffer.from(contexto, 'utf8')]);
}

function claveBytes(claveHex) {
  if (typeof claveHex !== 'string' || !HEX64.test(claveHex)) {
    throw new Error('la subclave de reposo no mide 32 bytes');
  }
  return Buffer.from(claveHex, 'hex');
}

// Header, 12-byte fresh nonce, AES-256-GCM ciphertext, 16-byte tag.
export function cerrarSobre(claveHex, contexto, datos) {
  const clave = claveBytes(claveHex);
  try {
    const nonce = crypto.randomBytes(12);
    const cifra = crypto.createCipheriv('aes-256-gcm', clave, nonce);
    cifra.setAAD(datosAsociados(CABECERA, contexto));
    const cuerpo = Buffer.concat([cifra.update(datos), cifra.final()]);
    return Buffer.concat([CABECERA, nonce, cuerpo, cifra.getAuthTag()]);
  } finally {
    clave.fill(0);
  }
}

export function abrirSobre(claveHex, contexto, sobre) {
  if (sobre.length < LARGO_MINIMO_SOBRE || !sobre.subarray(0, 7).equals(CABECERA.subarray(0, 7))) {
    throw new Error('el archivo no está cifrado en reposo (7b): sin sobre');
  }
  const clave = claveBytes(claveHex);
  try {
    const descifra = crypto.createDecipheriv('aes-256-gcm', clave, sobre.subarray(8, 20));
    descifra.setAAD(datosAsociados(sobre.subarray(0, 8), contexto));
    descifra.setAuthTag(sobre.subarray(sobre.length - 16));
    return Buffer.concat([descifra.update(sobre.subarray(20, sobre.length - 16)), descifra.final()]);
  } catch {
    throw new Error('el sobre de reposo no abre: clave equivocada, alterado o de otro archivo');
  } finally {
    clave.fill(0);
  }
}

function fsyncCarpeta(carpeta) {
  let fd;
  try {
    fd = fs.openSync(carpeta, 'r');
    fs.fsyncSync(fd);
  } catch {
    // Some file systems refuse fsync on a folder; the rename stands either way.
  } finally {
    if (fd !== undefined) fs.closeSync(fd);
  }
}

// Temporary file beside the target, flushed, renamed over it, folder flushed: a
// reader (or a SIGKILL at any instant) sees the old file or the new one, whole.
export function escribirAtomico(ruta, datos) {
  const carpeta = path.dirname(ruta);
  const temporal = path.join(carpeta, `.${path.basename(ruta)}.7b-${process.pid}`);
  const fd = fs.openSync(temporal, 'w', 0o600);
  try {
    fs.writeFileSync(fd, datos);
    fs.fsyncSync(fd);
  } catch (e) {
    fs.closeSync(fd);
    fs.rmSync(temporal, { force: true });
    throw e;
  }
  fs.closeSync(fd);
  try {
    fs.renameSync(temporal, ruta);
  } catch (e) {
    fs.rmSync(temporal, { force: true });
    throw e;
  }
  fsyncCarpeta(carpeta);
}

// ---------------------------------------------------------------------------
// 4. Journal store
//
// <carpeta>/diario/registros.log holds one line per record, {"c":"<base64>","s":seq},
// the envelope sealing {"record":…,"tipo":…} under the session key with the context
// "diario:<seq>", and one line {"h":hasta} per acknowledgement.
//
// Nothing here holds up the event loop with the disk. `agregar` seals the record and
// queues its line; one write and one fsync, run by libuv's threads, take every line
// queued meanwhile (group commit). A record is handed out only once its line is on
// disk (`duradero`), so a record the back end has seen is never lost to a kill, and a
// kill loses at most what was never handed out. `confirmar` drops the records from
// memory at once and queues its marker line; the log is compacted (the pending
// records' lines, kept sealed in memory, written to a file renamed over the old one)
// only once acknowledged lines outnumber the pending ones and pass a floor, so an
// acknowledgement never re-seals what is pending.
//
// On load the highest marker (or the older marca.json) gives the acknowledgement
// point; a torn last line (a kill in the middle of an append) is cut off; a line seen
// twice counts once; a line that no longer opens (say, the session key changed) is
// moved to ilegibles.log rather than handed out, since it would stop intake for good.

const MINIMO_COMPACTAR = 2048;
const REINTENTO_DISCO_MS = 1000;

export class Diario {
  // `disco.sincronizar(handle)` flushes a file to disk (a seam for tests of a slow disk).
  constructor(carpetaCanal, claveSesion, { disco = {} } = {}) {
    this.carpeta = path.join(carpetaCanal, 'diario');
    this.rutaLog = path.join(this.carpeta, 'registros.log');
    this.rutaMarca = path.join(this.carpeta, 'marca.json');
    this.rutaIlegibles = path.join(this.carpeta, 'ilegibles.log');
    this.clave = claveSesion;
    this.sincronizar = disco.sincronizar ?? ((h) => h.sync());
    this.pendientes = []; // [{seq, tipo, record, linea}], ascending seq
    this.hasta = 0;
    this.ultimo = 0;
    this.duradero = 0; // every record up to this seq is on disk
    this.muertas = 0; // lines in the file that nothing needs any more
    this.cola = []; // lines waiting for the disk
    this.colaSeq = 0; // highest record seq among them
    this.esperan = []; // resolvers of the lines in `cola`
    this.cadena = Promise.resolve(); // disk work, one step at a time
    this.volcadoPedido = false;
    this.compactacionPedida = false;
    this.archivo = null; // open append handle of the log
    fs.mkdirSync(this.carpeta, { recursive: true, mode: 0o700 });
    this.#cargar();
    this.duradero = this.ultimo;
  }

  #cargar() {
    try {
      const m = JSON.parse(fs.readFileSync(this.rutaMarca, 'utf8'));
      if (Number.isSafeInteger(m.hasta) && m.hasta >= 0) this.hasta = m.hasta;
    } catch {
      // No acknowledgement file (markers in the log hold it).
    }
    let bruto;
    try {
      bruto = fs.readFileSync(this.rutaLog);
    } catch {
      this.ultimo = this.hasta;
      return;
    }
    const finSano = bruto.lastIndexOf(0x0a) + 1;
    if (finSano < bruto.length) fs.truncateSync(this.rutaLog, finSano);
    const ilegibles = [];
    const registros = [];
    for (const linea of bruto.subarray(0, finSano).toString('utf8').split('\n')) {
      if (linea === '') continue;
      let entrada;
      try {
        entrada = JSON.parse(linea);
      } catch {
        ilegibles.push(linea);
        continue;
      }
      if (entrada && Number.isSafeInteger(entrada.h) && entrada.h >= 0 && entrada.c === undefined) {
        this.hasta = Math.max(this.hasta, entrada.h);
        continue;
      }
      if (!entrada || !Number.isSafeInteger(entrada.s) || entrada.s <= 0 || typeof entrada.c !== 'string') {
        ilegibles.push(linea);
        continue;
      }
      registros.push({ entrada, linea });
    }
    this.ultimo = this.hasta;
    const vistos = new Set();
    for (const { entrada, linea } of registros) {
      this.ultimo = Math.max(this.ultimo, entrada.s);
      if (entrada.s <= this.hasta || vistos.has(entrada.s)) continue;
      try {
        const claro = abrirSobre(this.clave, `diario:${entrada.s}`, Buffer.from(entrada.c, 'base64'));
        const { tipo, record } = JSON.parse(claro.toString('utf8'));
        this.pendientes.push({ seq: entrada.s, tipo, record, linea: linea + '\n' });
        vistos.add(entrada.s);
      } catch {
        ilegibles.push(linea);
      }
    }
    this.pendientes.sort((a, b) => a.seq - b.seq);
    this.muertas = registros.length - this.pendientes.length;
    if (ilegibles.length > 0) {
      fs.appendFileSync(this.rutaIlegibles, ilegibles.join('\n') + '\n', { mode: 0o600 });
      escribirAtomico(this.rutaLog, this.#contenidoCompacto());
      this.muertas = 0;
    }
  }

  #linea(seq, tipo, record) {
    const claro = Buffer.from(jsonBienFormado({ record, tipo }), 'utf8');
    const sobre = cerrarSobre(this.clave, `diario:${seq}`, claro);
    return JSON.stringify({ c: sobre.toString('base64'), s: seq }) + '\n';
  }

  #contenidoCompacto() {
    return JSON.stringify({ h: this.hasta }) + '\n' + this.pendientes.map((p) => p.linea).join('');
  }

  // Queues a line; the promise settles once it is on disk.
  #encolar(linea, seq = 0) {
    this.cola.push(linea);
    this.colaSeq = Math.max(this.colaSeq, seq);
    const hecho = new Promise((resolver) => this.esperan.push(resolver));
    if (!this.volcadoPedido) {
      this.volcadoPedido = true;
      this.cadena = this.cadena.then(() => this.#volcar());
    }
    return hecho;
  }

  async #abierto() {
    this.archivo ??= await fs.promises.open(this.rutaLog, 'a', 0o600);
    return this.archivo;
  }

  async #volcar() {
    this.volcadoPedido = false;
    if (this.cola.length === 0) return;
    const lineas = this.cola;
    const seq = this.colaSeq;
    const esperan = this.esperan;
    this.cola = [];
    this.esperan = [];
    try {
      const h = await this.#abierto();
      await h.write(lineas.join(''));
      await this.sincronizar(h);
    } catch {
      // A full or failing disk: the lines wait and are tried again; nothing unwritten
      // is handed out meanwhile.
      await this.#cerrarArchivo();
      this.cola = lineas.concat(this.cola);
      this.esperan = esperan.concat(this.esperan);
      setTimeout(() => {
        if (this.volcadoPedido || this.cola.length === 0) return;
        this.volcadoPedido = true;
        this.cadena = this.cadena.then(() => this.#volcar());
      }, REINTENTO_DISCO_MS).unref();
      return;
    }
    this.duradero = Math.max(this.duradero, seq);
    for (const r of esperan) r();
  }

  async #cerrarArchivo() {
    const h = this.archivo;
    this.archivo = null;
    try {
      await h?.close();
    } catch {
      // Closing a handle that failed changes nothing.
    }
  }

  // The log rewritten with the pending records only: temporary file, fsync, rename,
  // fsync of the folder, all off the event loop. Lines queued before it go with it.
  async #compactar() {
    this.compactacionPedida = false;
    const texto = this.#contenidoCompacto();
    const seq = this.ultimo;
    const esperan = this.esperan;
    const muertasAntes = this.muertas;
    this.cola = [];
    this.esperan = [];
    const temporal = path.join(this.carpeta, `.registros.log.7b-${process.pid}`);
    try {
      const h = await fs.promises.open(temporal, 'w', 0o600);
      try {
        await h.write(texto);
        await this.sincronizar(h);
      } finally {
        await h.close();
      }
      await this.#cerrarArchivo();
      await fs.promises.rename(temporal, this.rutaLog);
      const carpeta = await fs.promises.open(this.carpeta, 'r');
      try {
        await carpeta.sync();
      } catch {
        // Some file systems refuse fsync on a folder; the rename stands either way.
      } finally {
        await carpeta.close();
      }
    } catch {
      // The old log still holds everything: the queued lines go to it as usual.
      await fs.promises.rm(temporal, { force: true });
      this.cola = this.pendientes.filter((p) => p.seq > this.duradero).map((p) => p.linea).concat(
        [JSON.stringify({ h: this.hasta }) + '\n'], this.cola);
      this.esperan = esperan.concat(this.esperan);
      if (!this.volcadoPedido) {
        this.volcadoPedido = true;
        this.cadena = this.cadena.then(() => this.#volcar());
      }
      return;
    }
    this.muertas = Math.max(0, this.muertas - muertasAntes);
    this.duradero = Math.max(this.duradero, seq);
    for (const r of esperan) r();
  }

  // Appends one record and returns its seq (1, 2, …, never reused). The record is
  // handed out once it is on disk; `volcado()` waits for that.
  agregar(tipo, record) {
    if (record === undefined) record = null;
    const seq = this.ultimo + 1;
    const linea = this.#linea(seq, tipo, record);
    this.ultimo = seq;
    this.pendientes.push({ seq, tipo, record, linea });
    this.#encolar(linea, seq);
    return seq;
  }

  // The records that may be handed out: the pending ones already on disk.
  entregables() {
    return this.pendientes;
  }

  // Settles once everything queued so far is on disk.
  volcado() {
    if (this.cola.length === 0) return this.cadena;
    return new Promise((resolver) => {
      this.esperan.push(resolver);
    });
  }

  // Drops every record with seq ≤ hasta, for good. The promise settles once the
  // acknowledgement is on disk.
  confirmar(hasta) {
    if (hasta <= this.hasta) return Promise.resolve();
    this.hasta = hasta;
    let quitar = 0;
    while (quitar < this.pendientes.length && this.pendientes[quitar].seq <= hasta) quitar++;
    if (quitar > 0) this.pendientes = this.pendientes.slice(quitar);
    this.ultimo = Math.max(this.ultimo, hasta);
    this.muertas += quitar + 1;
    const hecho = this.#encolar(JSON.stringify({ h: hasta }) + '\n');
    if (!this.compactacionPedida && this.muertas >= MINIMO_COMPACTAR && this.muertas > this.pendientes.length) {
      this.compactacionPedida = true;
      this.cadena = this.cadena.then(() => this.#compactar());
    }
    return hecho;
  }

  // At exit: what is still queued is written and flushed before the process ends.
  vaciarSincrono() {
    if (this.cola.length === 0) return;
    const fd = fs.openSync(this.rutaLog, 'a', 0o600);
    try {
      fs.writeSync(fd, this.cola.join(''));
      fs.fsyncSync(fd);
    } finally {
      fs.closeSync(fd);
    }
    this.cola = [];
  }
}

// How long `confirmar` waits for its marker to reach the disk before it answers
// anyway: a slow disk must not make the answer miss the back end's 800 ms read. A
// kill in that window at worst hands the acknowledged records out again, which the
// back end's journal pass takes as repeats.
export const ESPERA_CONFIRMAR_MS = 300;

// The journal's two operations, as both daemons answer them.
export function operacionesDiario(diario) {
  return {
    eventos: (claves) => ({ eventos: armarLote(diario.entregables(), claves, TOPE_RESPUESTA, diario.duradero) }),
    confirmar: async (pet) => {
      if (!Number.isSafeInteger(pet.hasta) || pet.hasta < 0) return { ok: false, motivo: '`hasta` no es un entero' };
      let reloj;
      const tope = new Promise((r) => { reloj = setTimeout(r, ESPERA_CONFIRMAR_MS); });
      await Promise.race([diario.confirmar(pet.hasta), tope]);
      clearTimeout(reloj);
      return {};
    },
  };
}

// The time limit of one send, in ms: TL_CANAL_ENVIO_MS when it is a whole number from
// 1 to the timer ceiling, else 60 s. The back end reads the same variable: a row
// 'sending' for longer than this plus its margin is reported 'ambiguous'.
export const LIMITE_ENVIO_MS = 60_000;
export function limiteEnvioMs(env = process.env) {
  const v = env.TL_CANAL_ENVIO_MS;
  if (typeof v !== 'string' || !/^[0-9]+$/.test(v)) return LIMITE_ENVIO_MS;
  const n = Number(v);
  return n >= 1 && n <= 2 ** 31 - 1 ? n : LIMITE_ENVIO_MS;
}

// The journal record of a send that failed after it was answered "en_vuelo": an
// update of status error (0) for the send id, with the reason.
export function registroFalloTardio(id, jid, motivo) {
  return { key: { fromMe: true, id, remoteJid: jid }, motivo: String(motivo), update: { status: 0 } };
}

// ---------------------------------------------------------------------------
// 5. Reply budget
//
// The back end reads at most 4096 bytes per exchange, greeting included; the
// greeting {"reto":"<32 hex>"} and its newline take 44, so a reply line with its
// newline may take 4052.

export const TOPE_LECTURA = 4096;
export const LARGO_SALUDO = 44;
export const TOPE_RESPUESTA = TOPE_LECTURA - LARGO_SALUDO;
export const MARCA_RECORTE = '…[recortado]';

// A WhatsApp client can send bytes that the library decodes into a lone UTF-16
// surrogate (ED A0 80 becomes U+D800), in a text, a push name, a file name, a key or
// a member's name. JSON.stringify writes such a code unit as the escape \ud800, which
// is no Unicode character, and a strict reader refuses the whole line. Every line the
// daemon writes goes through here: each lone surrogate becomes U+FFFD, as the back end
// reads one it meets. JSON.stringify never escapes a valid pair (it writes the
// character itself), so every surrogate escape in its output is a lone one; the
// pattern takes each escape whole, so an escaped backslash before "ud800" is left as
// text.
const ESCAPE_JSON = /\\(?:u(d[89a-f][0-9a-f]{2})|.)/g;
export function jsonBienFormado(valor) {
  const texto = JSON.stringify(valor);
  if (texto === undefined || !texto.includes('\\ud')) return texto;
  return texto.replace(ESCAPE_JSON, (escape, sustituto) => (sustituto ? '\uFFFD' : escape));
}

const bytesJson = (v) => Buffer.byteLength(jsonBienFormado(v), 'utf8');

// Fields the application never reads and that can be large.
const CAMPOS_PESADOS = new Set([
  'jpegThumbnail', 'thumbnail', 'thumbnailDirectPath', 'thumbnailSha256', 'thumbnailEncSha256',
  'streamingSidecar', 'scansSidecar', 'scanLengths', 'waveform', 'midQualityFileSha256',
  'midQualityFileEncSha256', 'pngThumbnail', 'imageThumbnail', 'contextInfo', 'messageContextInfo',
  'userReceipt', 'reactions', 'pollUpdates', 'labels', 'messageStubParameters', 'interactiveAnnotations',
  'annotations', 'firstFrameSidecar', 'firstFrameLength', 'staticUrl', 'mediaKey', 'directPath', 'url',
]);

function sinPesados(v) {
  if (Array.isArray(v)) return v.map(sinPesados);
  if (v && typeof v === 'object') {
    const salida = {};
    for (const [k, x] of Object.entries(v)) {
      if (!CAMPOS_PESADOS.has(k)) salida[k] = sinPesados(x);
    }
    return salida;
  }
  return v;
}

// The longest text leaf outside `key` (ids are never cut), as [holder, name].
function textoMasLargo(v, enClave = false) {
  let mejor = null;
  const visitar = (nodo, dentroClave) => {
    if (!nodo || typeof nodo !== 'object') return;
    for (const [k, x] of Object.entries(nodo)) {
      const proteger = dentroClave || k === 'key';
      if (typeof x === 'string' && !proteger) {
        const n = Buffer.byteLength(x, 'utf8');
        if (!mejor || n > mejor.n) mejor = { nodo, k, n };
      } else if (x && typeof x === 'object') {
        visitar(x, proteger);
      }
    }
  };
  visitar(v, enClave);
  return mejor;
}

function cortarUtf8(texto, bytes) {
  let b = Buffer.from(texto, 'utf8').subarray(0, Math.max(0, bytes));
  // Back off to a character boundary.
  let s = b.toString('utf8');
  while (s.endsWith('\uFFFD') && b.length > 0) {
    b = b.subarray(0, b.length - 1);
    s = b.toString('utf8');
  }
  return s;
}

// Shrinks one record until `cabe(record)`: bulky fields first, then the longest
// texts cut with a visible marker, and as a last resort a stand-in that keeps the
// message's identity. Returns the record unchanged when it already fits.
export function encoger(record, cabe) {
  if (cabe(record)) return record;
  let r = sinPesados(record);
  for (let vuelta = 0; vuelta < 64 && !cabe(r); vuelta++) {
    const largo = textoMasLargo(r);
    if (!largo || largo.n <= Buffer.byteLength(MARCA_RECORTE) + 8) break;
    const texto = largo.nodo[largo.k];
    // Aim at half, or at what the excess allows, whichever cuts less.
    const exceso = bytesJson(r) - TOPE_RESPUESTA;
    const meta = Math.max(Math.floor(largo.n / 2), largo.n - Math.max(exceso, 0) * 2 - 64);
    largo.nodo[largo.k] = cortarUtf8(texto.endsWith(MARCA_RECORTE) ? texto.slice(0, -MARCA_RECORTE.length) : texto, meta) + MARCA_RECORTE;
  }
  if (cabe(r)) return r;
  // Last resort: each message or update keeps what identifies it and a receipt's
  // status, so shrinking may cut a text but never drops a receipt.
  for (const minimo of [false, true]) {
    const sustituto = Array.isArray(record) ? record.map((x) => sustitutoDe(x, minimo)) : sustitutoDe(record, minimo);
    if (cabe(sustituto)) return sustituto;
  }
  return { recortado: true };
}

// `minimo`: an update keeps only its message id and status (all the back end needs).
function sustitutoDe(record, minimo) {
  const sustituto = { recortado: true };
  if (!record || typeof record !== 'object' || Array.isArray(record)) return sustituto;
  for (const k of ['key', 'keyId', 'messageId', 'id', 'status', 'code', 'messageTimestamp', 'pushName']) {
    if (k in record) sustituto[k] = record[k];
  }
  if (sustituto.key && typeof sustituto.key === 'object') {
    const esActualizacion = 'update' in record && !('message' in record);
    sustituto.key = Object.fromEntries(Object.entries(sustituto.key).filter(
      ([k, v]) => v !== null && v !== undefined && (!minimo || !esActualizacion || k === 'id')));
  }
  if (record.update && typeof record.update === 'object') {
    sustituto.update = {};
    for (const k of ['status', 'code']) if (k in record.update) sustituto.update[k] = record.update[k];
  }
  if ('message' in record || !('update' in record)) sustituto.message = { conversation: MARCA_RECORTE };
  return sustituto;
}

// Builds the `eventos` batch: records in order while the whole reply fits; the head
// record always goes, shrunk when needed, so one long message never stalls intake.
// Records past `hastaSeq` (not yet on disk) wait for a later batch.
export function armarLote(pendientes, clavesRespuesta, tope = TOPE_RESPUESTA, hastaSeq = Infinity) {
  const base = bytesJson({ ...clavesRespuesta, eventos: [] }) + 1; // + newline
  const lote = [];
  let usado = base;
  for (const p of pendientes) {
    if (p.seq > hastaSeq) break;
    const elemento = { seq: p.seq, tipo: p.tipo, record: p.record, corrupto: false };
    const coste = bytesJson(elemento) + (lote.length > 0 ? 1 : 0);
    if (usado + coste <= tope) {
      lote.push(elemento);
      usado += coste;
      continue;
    }
    if (lote.length === 0) {
      const envoltura = bytesJson({ seq: p.seq, tipo: p.tipo, record: null, corrupto: false }) - 4;
      const record = encoger(p.record, (r) => base + envoltura + bytesJson(r) <= tope);
      lote.push({ seq: p.seq, tipo: p.tipo, record, corrupto: false });
    }
    break;
  }
  return lote;
}

// ---------------------------------------------------------------------------
// 6. The TCP server

const TOPE_PETICION = 1 << 20; // an `enviar` text can be long, but not unbounded
const INACTIVIDAD_MS = 10_000;

export function nuevoReto() {
  return crypto.randomBytes(16).toString('hex');
}

// Orders an object's keys ascending (the back end does not need it; it keeps
// replies easy to read and compare).
function ordenado(obj) {
  return Object.fromEntries(Object.entries(obj).sort(([a], [b]) => (a < b ? -1 : a > b ? 1 : 0)));
}

// Listens on 127.0.0.1. `manejar(op, peticion, {claves})` returns the operation's
// reply keys (an object; `ok:false` with `motivo` to refuse). `claves` are the
// identity keys the reply will carry, for handlers that size their answer.
// `alterar` holds test switches: pruebaMala, nonceAjeno, pidAjeno, demoraMs, enorme,
// sustitutosCrudos (a function, asked at each reply).
export function servir({ token, nonce, pid = process.pid, puerto = 0, manejar, alterar = {} }) {
  const servidor = net.createServer({ allowHalfOpen: false }, (socket) => {
    socket.setTimeout(INACTIVIDAD_MS, () => socket.destroy());
    socket.on('error', () => socket.destroy());
    const retoDaemon = nuevoReto();
    socket.write(JSON.stringify({ reto: retoDaemon }) + '\n');
    let buffer = Buffer.alloc(0);
    let atendido = false;
    socket.on('data', (trozo) => {
      if (atendido) return;
      buffer = Buffer.concat([buffer, trozo]);
      const fin = buffer.indexOf(0x0a);
      if (fin < 0) {
        if (buffer.length > TOPE_PETICION) socket.destroy();
        return;
      }
      atendido = true;
      atender(socket, retoDaemon, buffer.subarray(0, fin).toString('utf8')).catch(() => socket.destroy());
    });
  });

  async function atender(socket, retoDaemon, linea) {
    let pet;
    try {
      pet = JSON.parse(linea);
    } catch {
      socket.destroy();
      return;
    }
    if (!pet || typeof pet !== 'object' || typeof pet.op !== 'string' ||
        typeof pet.reto !== 'string' || !HEX32.test(pet.reto) || typeof pet.prueba !== 'string') {
      socket.destroy();
      return;
    }
    const esperada = firmar(token, ETIQUETA_CLIENTE, retoDaemon, pet.reto, pet.op);
    if (!igualesTiempoConstante(pet.prueba, esperada)) {
      // An unauthenticated peer gets no reply and no server proof.
      socket.destroy();
      return;
    }
    let prueba = firmar(token, ETIQUETA_SERVIDOR, retoDaemon, pet.reto, pet.op);
    if (alterar.pruebaMala) prueba = prueba.replace(/^./, (c) => (c === '0' ? '1' : '0'));
    const claves = {
      nonce: alterar.nonceAjeno ? `${nonce}-otro` : nonce,
      ok: true,
      pid: alterar.pidAjeno ? pid + 1 : pid,
      prueba,
    };
    let resultado;
    try {
      resultado = (await manejar(pet.op, pet, { claves })) ?? {};
    } catch (e) {
      resultado = { ok: false, motivo: `fallo interno: ${e?.message ?? e}` };
    }
    // The simulator's switch writes lone surrogates as JSON.stringify does, the way a
    // daemon without this guard would.
    const escribir = alterar.sustitutosCrudos?.() ? JSON.stringify : jsonBienFormado;
    let respuesta = ordenado({ ...claves, ...resultado });
    let texto = escribir(respuesta) + '\n';
    if (alterar.enorme) {
      texto = escribir(ordenado({ ...respuesta, relleno: 'x'.repeat(TOPE_LECTURA) })) + '\n';
    } else if (Buffer.byteLength(texto, 'utf8') > TOPE_RESPUESTA) {
      // No operation but `eventos` can grow past the budget; shrink whatever did.
      const extra = { ...resultado };
      respuesta = ordenado({ ...claves, ...encoger(extra, (r) => bytesJson({ ...claves, ...r }) + 1 <= TOPE_RESPUESTA) });
      texto = escribir(respuesta) + '\n';
    }
    if (alterar.demoraMs) await new Promise((r) => setTimeout(r, alterar.demoraMs));
    if (!socket.destroyed) socket.end(texto);
  }

  return new Promise((resolver, rechazar) => {
    servidor.once('error', rechazar);
    servidor.listen({ host: '127.0.0.1', port: puerto, exclusive: true }, () => {
      servidor.off('error', rechazar);
      resolver({ servidor, puerto: servidor.address().port });
    });
  });
}

// ---------------------------------------------------------------------------
// 7. Handshake, parent watch, start sequence

export const NOMBRE_HANDSHAKE = 'canal.hs.json';
export const SALIDA_PUERTO_OCUPADO = 69;

export function publicarHandshake(carpeta, datos) {
  escribirAtomico(path.join(carpeta, NOMBRE_HANDSHAKE), JSON.stringify(datos));
}

// Ends the daemon when the application that launched it is gone, so a crashed
// application does not leave WhatsApp connected. A period of 0 turns it off.
// Node runs a timer of more than 2^31 - 1 ms after 1 ms instead, so a longer period
// is clamped to that ceiling (about 24.8 days).
export const TOPE_TEMPORIZADOR_MS = 2 ** 31 - 1;
export function vigilarPadre(padre, periodoMs, alSalir = () => process.exit(0)) {
  if (!periodoMs) return null;
  const t = setInterval(() => {
    if (process.ppid !== padre) alSalir();
  }, Math.min(periodoMs, TOPE_TEMPORIZADOR_MS));
  t.unref();
  return t;
}

// The common start: read the contract, listen, publish the handshake. `preparar`
// receives the contract and returns the request handler. Exits non-zero on a bad
// start and 69 when the requested port is taken. `opciones.alterar` and
// `opciones.handshake(datos)` let the simulator inject faults.
export async function arrancar(preparar, opciones = {}) {
  let contrato;
  try {
    contrato = leerContrato(process.argv, process.env, await leerEntrada());
  } catch (e) {
    process.stderr.write(`canal: ${e.message}\n`);
    process.exit(64);
  }
  fs.mkdirSync(contrato.carpeta, { recursive: true, mode: 0o700 });
  const manejar = await preparar(contrato);
  let escucha;
  try {
    escucha = await servir({
      token: contrato.token,
      nonce: contrato.nonce,
      puerto: contrato.puerto,
      manejar,
      alterar: opciones.alterar,
    });
  } catch (e) {
    if (e?.code === 'EADDRINUSE') process.exit(SALIDA_PUERTO_OCUPADO);
    throw e;
  }
  const datos = { nonce: contrato.nonce, pid: process.pid, puerto: escucha.puerto };
  if (opciones.handshake) opciones.handshake(contrato, datos);
  else publicarHandshake(contrato.carpeta, datos);
  vigilarPadre(contrato.padre, contrato.latidoMs);
  return { contrato, ...escucha };
}

// ---------------------------------------------------------------------------
// Parked media

export const TOPE_MEDIO = 5_242_880;

const EXTENSIONES = { 'image/jpeg': '.jpg', 'image/png': '.png', 'image/gif': '.gif', 'image/webp': '.webp' };

export function extensionDe(mime) {
  const tipo = String(mime ?? '').split(';')[0].trim();
  return EXTENSIONES[tipo] ?? '.bin';
}

export function nombreValido(nombre) {
  return typeof nombre === 'string' && nombre !== '' && nombre !== '.' && nombre !== '..' &&
    !/[/\\\0]/.test(nombre);
}

// Seals a medium into <carpeta>/medios/<archivo> and returns the `medio` object of
// its journal record, or null when it is empty or above the ceiling (such a medium
// is neither parked nor announced: the application would refuse it and the refusal
// would block the journal).
export function aparcarMedio(carpeta, claveSesion, idMensaje, datos, mime) {
  if (datos.length < 1 || datos.length > TOPE_MEDIO) return null;
  const huella = crypto.createHash('sha256').update(String(idMensaje)).digest('hex').slice(0, 24);
  const archivo = `m-${huella}-${crypto.randomBytes(4).toString('hex')}${extensionDe(mime)}`;
  const dir = path.join(carpeta, 'medios');
  fs.mkdirSync(dir, { recursive: true, mode: 0o700 });
  escribirAtomico(path.join(dir, archivo), cerrarSobre(claveSesion, `medio:${archivo}`, datos));
  return {
    archivo,
    bytes: datos.length,
    mime: String(mime ?? 'application/octet-stream'),
    sha256: crypto.createHash('sha256').update(datos).digest('hex'),
  };
}

// The key a "medio" record carries: its message's id with the sender's part of the
// message's own key (chat, participant, direction), since message ids are chosen by the
// sending client and two senders can use one: the application gives the medium only to
// its own sender's message.
export function claveDeMedio(clave) {
  const salida = {};
  for (const campo of ['remoteJid', 'remoteJidAlt', 'participant', 'participantAlt', 'fromMe']) {
    if (clave?.[campo] !== undefined && clave[campo] !== null) salida[campo] = clave[campo];
  }
  salida.id = clave.id;
  return salida;
}

// Media of incoming messages (the real daemon's and the simulator's): downloaded by
// `descargar`, parked sealed, and announced by a "medio" record journaled after the
// message's own record. A medium declared (or found) empty or above the ceiling is
// neither parked nor announced.
export function crearAparcador({ carpeta, clave, diario, descargar, anotar: nota = () => {} }) {
  return async (m) => {
    const info = medioDe(m.message);
    if (!info || !m.key?.id) return false;
    if (Number.isFinite(info.bytes) && (info.bytes < 1 || info.bytes > TOPE_MEDIO)) {
      nota(`medio omitido: ${info.clase} fuera de tamaño`);
      return false;
    }
    try {
      const datos = await descargar(m);
      const medio = aparcarMedio(carpeta, clave, m.key.id, datos, info.mime);
      if (!medio) {
        nota(`medio omitido: ${info.clase} fuera de tamaño`);
        return false;
      }
      diario.agregar('medio', { key: claveDeMedio(m.key), medio });
      return true;
    } catch (e) {
      nota(`medio no descargado: ${info.clase}: ${e?.message ?? e}`);
      return false;
    }
  };
}
