// The WhatsApp channel daemon, run by the back end as: node canal.mjs <channel folder>
//
// The start contract, the socket protocol, the journal store and the envelopes are
// in canal-protocolo.mjs (shared with the simulator). This file is the WhatsApp
// side, on the `baileys` library:
//   - the login lives in <folder>/sesion, every file sealed under clave_sesion with
//     the context "sesion:<file>"; creds.json exists exactly while a login is saved;
//   - nothing connects until `vincular` (the back end sends it to each daemon it
//     starts while a login exists, and the link command sends it to pair);
//   - incoming messages, statuses and edits are journaled; media are parked sealed
//     in <folder>/medios and announced by a "medio" record after their message;
//   - every send journals a from-me echo carrying exactly the send id; a send
//     answered "en_vuelo" that then fails, or does not settle within the send time
//     limit, journals a late failure (an update of status error for the send id);
//   - a connection the library cannot open (an offline machine) ends in its own
//     close: the daemon then answers "no_conecta" and tries again after 2 s, the wait
//     doubling up to a minute.
// Its own log, <folder>/canal.log, holds states and codes only: no message, number
// or secret.
import crypto from 'node:crypto';
import fs from 'node:fs';
import path from 'node:path';

import {
  Diario, arrancar, cerrarSobre, abrirSobre, crearAparcador, escribirAtomico, limiteEnvioMs,
  operacionesDiario, registroFalloTardio,
} from './canal-protocolo.mjs';
import { mapearMensaje, registrosDeEvento } from './canal-mapeo.mjs';
import { esPrincipal } from './principal.mjs';

// The library takes a good second to load; it is loaded after the handshake is
// published, so a busy machine never misses the 4 s start deadline.
let biblioteca = null;
const cargarBiblioteca = () => (biblioteca ??= import('baileys'));

// A fresh send id in the library's own form: "3EB0" and 18 bytes of a digest over
// the time and 16 random bytes, upper-case hex. Needs no connection.
export function nuevoIdEnvio() {
  const datos = Buffer.alloc(24);
  datos.writeBigUInt64BE(BigInt(Date.now()));
  crypto.randomBytes(16).copy(datos, 8);
  return '3EB0' + crypto.createHash('sha256').update(datos).digest().subarray(0, 18).toString('hex').toUpperCase();
}

const VIDA_QR_MS = 40_000;
const ESPERA_ENVIO_MS = 500;

let rutaLog = null;
function anotar(texto) {
  if (!rutaLog) return;
  try {
    fs.appendFileSync(rutaLog, `${new Date().toISOString()} ${texto}\n`, { mode: 0o600 });
  } catch {
    // Logging never stops the daemon.
  }
}

const silencioso = {
  level: 'silent',
  child() { return silencioso; },
  trace() {}, debug() {}, info() {}, warn() {}, error() {},
};

// The library's auth state, each file sealed. creds.json is written only once the
// login exists (creds.me set), so its presence means "a login is saved".
export async function estadoSellado(carpeta, clave) {
  const { BufferJSON, initAuthCreds, proto } = await cargarBiblioteca();
  fs.mkdirSync(carpeta, { recursive: true, mode: 0o700 });
  const nombre = (f) => f.replace(/\//g, '__').replace(/:/g, '-');
  const leer = (f) => {
    try {
      const n = nombre(f);
      const claro = abrirSobre(clave, `sesion:${n}`, fs.readFileSync(path.join(carpeta, n)));
      return JSON.parse(claro.toString('utf8'), BufferJSON.reviver);
    } catch {
      return null;
    }
  };
  const escribir = (dato, f) => {
    const n = nombre(f);
    const claro = Buffer.from(JSON.stringify(dato, BufferJSON.replacer), 'utf8');
    escribirAtomico(path.join(carpeta, n), cerrarSobre(clave, `sesion:${n}`, claro));
  };
  const quitar = (f) => fs.rmSync(path.join(carpeta, nombre(f)), { force: true });
  const creds = leer('creds.json') || initAuthCreds();
  return {
    state: {
      creds,
      keys: {
        get: async (tipo, ids) => {
          const datos = {};
          for (const id of ids) {
            let v = leer(`${tipo}-${id}.json`);
            if (tipo === 'app-state-sync-key' && v) v = proto.Message.AppStateSyncKeyData.fromObject(v);
            datos[id] = v;
          }
          return datos;
        },
        set: async (datos) => {
          for (const tipo in datos) {
            for (const id in datos[tipo]) {
              const v = datos[tipo][id];
              if (v) escribir(v, `${tipo}-${id}.json`);
              else quitar(`${tipo}-${id}.json`);
            }
          }
        },
      },
    },
    guardarCreds: async () => {
      if (creds.me?.id) escribir(creds, 'creds.json');
    },
    borrar: () => {
      for (const n of fs.readdirSync(carpeta)) fs.rmSync(path.join(carpeta, n), { force: true, recursive: true });
    },
  };
}

function principal() {
  let carpeta;
  let clave;
  let diario;
  let sock = null;
  let conectando = false;
  let estado = { estado: 'ninguno' };
  let qrN = 0;
  let venceQr = 0;
  let reintento = null;
  let esperaMs = 2000;
  const ecos = new Set(); // send ids whose echo we journal ourselves
  let aparcar = async () => false;

  function echo(id, jid, enviado, texto) {
    const record = enviado?.key ? mapearMensaje(enviado) : {
      key: { remoteJid: jid, fromMe: true, id },
      message: { conversation: texto },
      messageTimestamp: Math.floor(Date.now() / 1000),
    };
    record.key = { ...record.key, fromMe: true, id };
    diario.agregar('notify', record);
  }

  function programarReintento() {
    if (reintento) return;
    reintento = setTimeout(() => {
      reintento = null;
      conectar();
    }, esperaMs);
    esperaMs = Math.min(esperaMs * 2, 60_000);
  }

  async function conectar() {
    if (sock || conectando) return;
    conectando = true;
    try {
      const auth = await estadoSellado(path.join(carpeta, 'sesion'), clave);
      const { default: makeWASocket, Browsers, DisconnectReason } = await cargarBiblioteca();
      const s = makeWASocket({
        auth: auth.state,
        logger: silencioso,
        browser: Browsers.ubuntu('Tovik Lunvare'),
        markOnlineOnConnect: false,
        syncFullHistory: false,
        qrTimeout: VIDA_QR_MS,
        printQRInTerminal: false,
      });
      sock = s;
      s.ev.on('creds.update', () => auth.guardarCreds().catch((e) => anotar(`creds: ${e?.message}`)));
      s.ev.on('connection.update', (u) => {
        if (sock !== s) return;
        if (u.qr) {
          qrN += 1;
          venceQr = Date.now() + VIDA_QR_MS;
          estado = { estado: 'vigente', qr: u.qr };
        }
        if (u.connection === 'open') {
          estado = { estado: 'vinculado' };
          esperaMs = 2000;
          auth.guardarCreds().catch(() => {});
          anotar('conectado');
        }
        if (u.connection === 'close') {
          const codigo = u.lastDisconnect?.error?.output?.statusCode;
          anotar(`cerrado: ${codigo ?? 'sin código'}`);
          sock = null;
          if (codigo === DisconnectReason.restartRequired) {
            // The close that follows a successful scan: reconnect at once.
            setImmediate(conectar);
          } else if (codigo === DisconnectReason.loggedOut) {
            auth.borrar();
            estado = { estado: 'ninguno', motivo: codigo };
          } else if (estado.estado === 'vigente' && codigo === DisconnectReason.timedOut) {
            estado = { estado: 'expirado' };
          } else {
            estado = { estado: 'no_conecta' };
            programarReintento();
          }
        }
      });
      s.ev.on('messages.upsert', ({ messages, type }) => {
        for (const m of messages ?? []) {
          if (m.key?.fromMe && ecos.has(m.key.id)) continue;
          for (const r of registrosDeEvento('messages.upsert', { messages: [m], type })) diario.agregar(r.tipo, r.record);
          aparcar(m);
        }
      });
      // One record per receipt or edit: a batch of them in one event never outgrows a reply.
      s.ev.on('messages.update', (lista) => {
        for (const r of registrosDeEvento('messages.update', lista)) diario.agregar(r.tipo, r.record);
      });
    } catch (e) {
      anotar(`no conecta: ${e?.message ?? e}`);
      sock = null;
      estado = { estado: 'no_conecta' };
      programarReintento();
    } finally {
      conectando = false;
    }
  }

  function estadoQr() {
    if (estado.estado === 'vigente') {
      const resto = venceQr - Date.now();
      if (resto <= 0) return { estado: 'expirado', qr_n: qrN };
      return { estado: 'vigente', qr: estado.qr, qr_n: qrN, vence_en_ms: Math.min(60_000, Math.max(1, resto)) };
    }
    if (estado.estado === 'expirado') return { estado: 'expirado', qr_n: qrN };
    return { ...estado };
  }

  async function enviar(pet) {
    if (typeof pet.jid !== 'string' || typeof pet.texto !== 'string' || typeof pet.id !== 'string' || pet.id.trim() === '') {
      return { resultado: 'rechazado', motivo: 'faltan jid, texto o id' };
    }
    let medio = null;
    if (typeof pet.medio_ruta === 'string') {
      // The application deletes the loaned copy as soon as this request returns.
      try {
        medio = fs.readFileSync(pet.medio_ruta);
      } catch (e) {
        return { resultado: 'rechazado', motivo: `no se pudo leer el medio: ${e.code ?? e.message}` };
      }
    }
    if (!sock || estado.estado !== 'vinculado') return { resultado: 'rechazado', motivo: 'no conectado a WhatsApp' };
    const contenido = medio
      ? { image: medio, caption: pet.texto, mimetype: typeof pet.medio_mime === 'string' ? pet.medio_mime : undefined }
      : { text: pet.texto };
    ecos.add(pet.id);
    // Settled within ESPERA_ENVIO_MS: the answer says how. Otherwise the answer is
    // "en_vuelo", and what comes later is journaled: the echo on success, a late
    // failure when the library fails or the send outlives its time limit (an echo
    // after that still confirms the row).
    return new Promise((responder) => {
      let contestado = false;
      let asentado = false;
      const fallarTarde = (motivo) => {
        if (asentado) return;
        asentado = true;
        diario.agregar('update', registroFalloTardio(pet.id, pet.jid, motivo));
      };
      const enVuelo = setTimeout(() => {
        contestado = true;
        responder({ resultado: 'en_vuelo', motivo: 'envío en curso' });
      }, ESPERA_ENVIO_MS);
      const tope = setTimeout(() => fallarTarde('el envío no terminó a tiempo'), limiteEnvioMs());
      sock.sendMessage(pet.jid, contenido, { messageId: pet.id }).then(
        (r) => {
          asentado = true;
          clearTimeout(tope);
          echo(pet.id, pet.jid, r, pet.texto);
          if (!contestado) {
            clearTimeout(enVuelo);
            contestado = true;
            responder({ resultado: 'aceptado' });
          }
        },
        (e) => {
          ecos.delete(pet.id);
          clearTimeout(tope);
          const motivo = String(e?.message ?? e);
          if (!contestado) {
            asentado = true;
            clearTimeout(enVuelo);
            contestado = true;
            responder({ resultado: 'rechazado', motivo });
          } else {
            fallarTarde(motivo);
          }
        },
      );
    });
  }

  const preparar = (contrato) => {
    carpeta = contrato.carpeta;
    clave = contrato.claveSesion;
    rutaLog = path.join(carpeta, 'canal.log');
    diario = new Diario(carpeta, clave);
    process.on('exit', () => diario.vaciarSincrono());
    const operaciones = operacionesDiario(diario);
    aparcar = crearAparcador({
      carpeta, clave, diario, anotar,
      descargar: async (m) => {
        const { downloadMediaMessage } = await cargarBiblioteca();
        return downloadMediaMessage(m, 'buffer', {}, { logger: silencioso, reuploadRequest: sock?.updateMediaMessage });
      },
    });
    anotar(`arranque gen ${contrato.gen}`);
    return async (op, pet, { claves }) => {
      switch (op) {
        case 'eventos': return operaciones.eventos(claves);
        case 'confirmar': return operaciones.confirmar(pet);
        case 'id_envio': return { id: nuevoIdEnvio() };
        case 'enviar': return enviar(pet);
        case 'qr': return estadoQr();
        case 'vincular':
          conectar();
          return estadoQr();
        default: return { ok: false, motivo: `operación desconocida: ${op}` };
      }
    };
  };

  process.on('unhandledRejection', (e) => anotar(`promesa sin atender: ${e?.message ?? e}`));
  arrancar(preparar).then(() => cargarBiblioteca().catch((e) => anotar(`biblioteca: ${e?.message ?? e}`))).catch((e) => {
    anotar(`arranque fallido: ${e?.message ?? e}`);
    process.exit(70);
  });
}

if (esPrincipal(import.meta.url)) principal();
