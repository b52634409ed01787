// Simulated channel daemon for tests: the real daemon's protocol module with a
// scripted WhatsApp side in place of the library.
//
// Run exactly like canal.mjs (node canal-sim.mjs <channel folder>, the five
// TL_CANAL_* variables, the one stdin line). The scripted side:
//   TL_SIM_GUION      a JSON scenario file, read when the journal is new:
//                       {"eventos":[{"tipo":"notify","record":{…}}, …],
//                        "qr":[{"estado":"vigente","qr":"…","vence_en_ms":20000,"qr_n":1}, …],
//                        "vincular":{"estado":"ninguno"},
//                        "medios":[{"id":"<message id>","fuente":"<file>","mime":"image/png"}]}
//                     `qr` states are answered in turn, the last one repeating.
//   <folder>/sim-entrada/*.json   dropped records ({tipo, record} or an array of
//                     them), appended in name order on the next `eventos`. An entry
//                     {"biblioteca":"messages.update"|"messages.upsert","datos":…}
//                     is a library event, journaled through the real daemon's mapping;
//                     with "descargas":{"<message id>":"<file>"} beside it, the media of
//                     its messages are parked and announced by the real daemon's
//                     parking, each right after its message, the file standing in for
//                     the download; with "demoras":{"<message id>":<ms>} that download
//                     takes so long and runs on its own, as the real daemon's does:
//                     the message goes out at once, its medium once the time is up.
//   <folder>/sim-envios.jsonl     every `enviar`, one JSON line each; its echo is
//                     journaled unless TL_SIM_SIN_ECO is set.
//   <folder>/sim-cuentas.json     requests counted per op, over every launch; and
//                     per launch, under "lanzamientos" keyed by TL_CANAL_NONCE:
//                     {"gen":<TL_CANAL_GEN>,"cuentas":{op:n},"primeras":[first 16 ops]}.
//   <folder>/sim-sustitutos-crudos   while it exists, replies keep lone surrogates
//                     as the JSON escapes JSON.stringify writes (\ud800), as a daemon
//                     without the protocol module's guard would.
//   <folder>/sim-escaneado        the phone scanned the code: from then on `qr`
//                     answers "vinculado", and the login is saved (sesion/creds.json).
//   <folder>/sim-rechaza-confirmar   the next `confirmar` is refused (ok:false) and
//                     not applied; the file is removed.
//   <folder>/sim-mata-al-confirmar   the next `confirmar` kills the application
//                     (TL_CANAL_PADRE, SIGKILL) before it is applied; the file is
//                     removed.
// Fault switches (environment):
//   TL_SIM_SIN_HANDSHAKE=1   never publish the handshake file
//   TL_SIM_NONCE_AJENO=1     publish a handshake with another nonce
//   TL_SIM_SALIDA=<code>     exit with that code right after reading the start line
//   TL_SIM_PRUEBA_MALA=1     wrong server proof
//   TL_SIM_OTRO=nonce|pid    reply with another daemon's nonce or pid
//   TL_SIM_DEMORA_MS=<ms>    wait that long before each reply
//   TL_SIM_ENORME=1          replies past the 4096-byte read budget
//   TL_SIM_RECHAZA=<op>      refuse that op with ok:false and no motivo
//   TL_SIM_CORRUPTO=1|2      flag the first or second record of a batch corrupto
//   TL_SIM_ENVIO=aceptado|en_vuelo|rechazado|sin   the `enviar` outcome
//   TL_SIM_SIN_ECO=1         journal no echo for sends
//   TL_SIM_ECO_TARDE_MS=<ms> journal each echo that long after its send
//   TL_SIM_FALLO_TARDE_MS=<ms>  journal a late failure of each send that long after
//                     it (as the real daemon does for a send answered "en_vuelo")
import crypto from 'node:crypto';
import fs from 'node:fs';
import path from 'node:path';

import {
  Diario, aparcarMedio, arrancar, crearAparcador, escribirAtomico, leerEntrada, leerContrato, operacionesDiario,
  publicarHandshake, registroFalloTardio,
} from './canal-protocolo.mjs';
import { registrosDeEvento } from './canal-mapeo.mjs';

const env = process.env;

function leerJson(ruta, defecto) {
  try {
    return JSON.parse(fs.readFileSync(ruta, 'utf8'));
  } catch {
    return defecto;
  }
}

async function principal() {
  if (env.TL_SIM_SALIDA) {
    // Read the start line first, like a daemon that dies while starting.
    try {
      leerContrato(process.argv, env, await leerEntrada());
    } catch {
      // Exit with the requested code regardless.
    }
    process.exit(Number(env.TL_SIM_SALIDA));
  }

  let diario;
  let carpeta;
  let idsEnviados = 0;
  const cuentas = {};
  let qrVuelta = 0;
  let guion = {};
  let operaciones;
  let aparcar;
  let padre;

  const preparar = (contrato) => {
    carpeta = contrato.carpeta;
    const nuevo = !fs.existsSync(path.join(carpeta, 'diario', 'registros.log')) &&
      !fs.existsSync(path.join(carpeta, 'diario', 'marca.json'));
    diario = new Diario(carpeta, contrato.claveSesion);
    process.on('exit', () => diario.vaciarSincrono());
    operaciones = operacionesDiario(diario);
    padre = contrato.padre;
    aparcar = crearAparcador({
      carpeta, clave: contrato.claveSesion, diario,
      descargar: async (m) => fs.readFileSync(m.descarga),
    });
    guion = env.TL_SIM_GUION ? leerJson(env.TL_SIM_GUION, {}) : {};
    Object.assign(cuentas, leerJson(path.join(carpeta, 'sim-cuentas.json'), {}));
    cuentas.lanzamientos ??= {};
    const lanzamiento = cuentas.lanzamientos[contrato.nonce] = { gen: contrato.gen, cuentas: {}, primeras: [] };
    if (nuevo) {
      for (const e of guion.eventos ?? []) diario.agregar(e.tipo ?? 'notify', e.record);
      for (const m of guion.medios ?? []) {
        const medio = aparcarMedio(carpeta, contrato.claveSesion, m.id, fs.readFileSync(m.fuente), m.mime);
        if (medio) diario.agregar('medio', { key: { id: m.id }, medio });
      }
    }
    return (op, pet, { claves }) => {
      cuentas[op] = (cuentas[op] ?? 0) + 1;
      lanzamiento.cuentas[op] = (lanzamiento.cuentas[op] ?? 0) + 1;
      if (lanzamiento.primeras.length < 16) lanzamiento.primeras.push(op);
      escribirAtomico(path.join(carpeta, 'sim-cuentas.json'), JSON.stringify(cuentas));
      if (env.TL_SIM_RECHAZA === op) return { ok: false };
      switch (op) {
        case 'eventos': return eventos(claves);
        case 'confirmar': return confirmar(pet);
        case 'id_envio': return { id: `SIM${process.pid}${Date.now()}${++idsEnviados}${crypto.randomBytes(3).toString('hex')}` };
        case 'enviar': return enviar(pet);
        case 'qr': return qr();
        case 'vincular': return guion.vincular ?? { estado: 'ninguno' };
        default: return { ok: false, motivo: `operación desconocida: ${op}` };
      }
    };
  };

  // A one-shot switch: true (and gone) when the file was there.
  function unaVez(nombre) {
    try {
      fs.rmSync(path.join(carpeta, nombre));
      return true;
    } catch {
      return false;
    }
  }

  function confirmar(pet) {
    if (unaVez('sim-mata-al-confirmar')) {
      process.kill(padre, 'SIGKILL');
      return { ok: false, motivo: 'simulado: la aplicación murió' };
    }
    if (unaVez('sim-rechaza-confirmar')) return { ok: false, motivo: 'simulado: confirmar rechazado' };
    return operaciones.confirmar(pet);
  }

  // A library event through the real daemon's mapping, message by message as the
  // daemon journals them, each medium parked right after its message.
  async function recogerBiblioteca({ biblioteca, datos, descargas = {}, demoras = {} }) {
    if (biblioteca !== 'messages.upsert') {
      for (const r of registrosDeEvento(biblioteca, datos)) diario.agregar(r.tipo, r.record);
      return;
    }
    for (const m of datos?.messages ?? []) {
      for (const r of registrosDeEvento(biblioteca, { ...datos, messages: [m] })) diario.agregar(r.tipo, r.record);
      const fuente = descargas[m?.key?.id];
      if (typeof fuente !== 'string') continue;
      const demora = Number(demoras[m.key.id] ?? 0);
      if (demora > 0) setTimeout(() => aparcar({ ...m, descarga: fuente }), demora);
      else await aparcar({ ...m, descarga: fuente });
    }
  }

  async function recogerEntradas() {
    const dir = path.join(carpeta, 'sim-entrada');
    let nombres;
    try {
      nombres = fs.readdirSync(dir).filter((n) => n.endsWith('.json')).sort();
    } catch {
      return;
    }
    for (const n of nombres) {
      const ruta = path.join(dir, n);
      const dato = leerJson(ruta, null);
      if (dato === null) continue; // still being written; next time
      fs.rmSync(ruta, { force: true });
      for (const e of Array.isArray(dato) ? dato : [dato]) {
        if (typeof e?.biblioteca === 'string') await recogerBiblioteca(e);
        else diario.agregar(e.tipo ?? 'notify', e.record);
      }
    }
  }

  // What was dropped goes out in this same batch: the simulator waits for its disk.
  async function eventos(claves) {
    await recogerEntradas();
    await diario.volcado();
    const lote = operaciones.eventos(claves).eventos;
    const corrupto = Number(env.TL_SIM_CORRUPTO ?? 0);
    if (corrupto >= 1 && lote.length >= corrupto) {
      lote[corrupto - 1] = { ...lote[corrupto - 1], corrupto: true, record: null };
    }
    return { eventos: lote };
  }

  function enviar(pet) {
    if (typeof pet.jid !== 'string' || typeof pet.texto !== 'string' || typeof pet.id !== 'string') {
      return { resultado: 'rechazado', motivo: 'faltan jid, texto o id' };
    }
    const registro = { jid: pet.jid, texto: pet.texto, id: pet.id };
    if (typeof pet.medio_ruta === 'string') {
      const datos = fs.readFileSync(pet.medio_ruta);
      registro.medio_mime = pet.medio_mime;
      registro.medio_bytes = datos.length;
      registro.medio_sha256 = crypto.createHash('sha256').update(datos).digest('hex');
    }
    fs.appendFileSync(path.join(carpeta, 'sim-envios.jsonl'), JSON.stringify(registro) + '\n');
    const resultado = env.TL_SIM_ENVIO ?? 'aceptado';
    if (resultado === 'rechazado') return { resultado, motivo: 'simulado: rechazado' };
    if (!env.TL_SIM_SIN_ECO) {
      const message = registro.medio_mime
        ? { imageMessage: { caption: pet.texto, mimetype: registro.medio_mime } }
        : { conversation: pet.texto };
      const eco = () => diario.agregar('notify', {
        key: { remoteJid: pet.jid, fromMe: true, id: pet.id },
        message,
        messageTimestamp: Math.floor(Date.now() / 1000),
      });
      if (env.TL_SIM_ECO_TARDE_MS) setTimeout(eco, Number(env.TL_SIM_ECO_TARDE_MS));
      else eco();
    }
    if (env.TL_SIM_FALLO_TARDE_MS) {
      setTimeout(() => diario.agregar('update', registroFalloTardio(pet.id, pet.jid, 'simulado: falló tarde')),
        Number(env.TL_SIM_FALLO_TARDE_MS));
    }
    if (resultado === 'sin') return {};
    return resultado === 'en_vuelo' ? { resultado, motivo: 'simulado: en vuelo' } : { resultado };
  }

  function qr() {
    if (fs.existsSync(path.join(carpeta, 'sim-escaneado'))) {
      const creds = path.join(carpeta, 'sesion', 'creds.json');
      if (!fs.existsSync(creds)) {
        fs.mkdirSync(path.dirname(creds), { recursive: true });
        escribirAtomico(creds, '{}');
      }
      return { estado: 'vinculado' };
    }
    const estados = guion.qr ?? [{ estado: 'ninguno' }];
    const e = estados[Math.min(qrVuelta, estados.length - 1)];
    qrVuelta++;
    return e;
  }

  const alterar = {
    pruebaMala: !!env.TL_SIM_PRUEBA_MALA,
    nonceAjeno: env.TL_SIM_OTRO === 'nonce',
    pidAjeno: env.TL_SIM_OTRO === 'pid',
    demoraMs: Number(env.TL_SIM_DEMORA_MS ?? 0),
    enorme: !!env.TL_SIM_ENORME,
    sustitutosCrudos: () => carpeta !== undefined && fs.existsSync(path.join(carpeta, 'sim-sustitutos-crudos')),
  };
  await arrancar(preparar, {
    alterar,
    handshake: (contrato, datos) => {
      if (env.TL_SIM_SIN_HANDSHAKE) return;
      if (env.TL_SIM_NONCE_AJENO) datos = { ...datos, nonce: `${datos.nonce}-ajeno` };
      publicarHandshake(contrato.carpeta, datos);
    },
  });
}

principal().catch((e) => {
  process.stderr.write(`canal-sim: ${e?.stack ?? e}\n`);
  process.exit(70);
});
