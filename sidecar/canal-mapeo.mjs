// Mapping of the WhatsApp library's events into journal records.
//
// A message event keeps what the application reads (key with its Alt fields,
// message body, time stamp, push name), with binary fields as base64 text and the
// bulky fields the application never reads dropped. Pure functions, no I/O.

const BULTO = new Set([
  'jpegThumbnail', 'thumbnail', 'pngThumbnail', 'imageThumbnail', 'streamingSidecar', 'scansSidecar',
  'scanLengths', 'waveform', 'midQualityFileSha256', 'midQualityFileEncSha256', 'firstFrameSidecar',
  'thumbnailDirectPath', 'thumbnailSha256', 'thumbnailEncSha256',
]);

function esLong(v) {
  return v && typeof v === 'object' && typeof v.low === 'number' && typeof v.high === 'number' &&
    typeof v.toNumber === 'function';
}

// JSON-safe copy: bytes → base64, Long → number, bigint → decimal text, undefined
// and functions dropped, bulky fields dropped.
export function aJson(v) {
  if (v === null || v === undefined) return v ?? null;
  if (Buffer.isBuffer(v) || v instanceof Uint8Array) return Buffer.from(v).toString('base64');
  if (typeof v === 'bigint') return v.toString();
  if (esLong(v)) {
    const n = v.toNumber();
    return Number.isSafeInteger(n) ? n : v.toString();
  }
  if (Array.isArray(v)) return v.map(aJson);
  if (typeof v === 'object') {
    if (v.type === 'Buffer' && Array.isArray(v.data)) return Buffer.from(v.data).toString('base64');
    const salida = {};
    for (const [k, x] of Object.entries(v)) {
      if (x === undefined || typeof x === 'function' || BULTO.has(k)) continue;
      salida[k] = aJson(x);
    }
    return salida;
  }
  return v;
}

function textoONull(v) {
  return typeof v === 'string' ? v : null;
}

export function mapearClave(key = {}) {
  return {
    remoteJid: textoONull(key.remoteJid),
    remoteJidAlt: textoONull(key.remoteJidAlt),
    participant: textoONull(key.participant),
    participantAlt: textoONull(key.participantAlt),
    fromMe: key.fromMe === true,
    id: textoONull(key.id),
  };
}

// One message of messages.upsert → the journal's message event.
export function mapearMensaje(m) {
  const record = {
    key: mapearClave(m.key),
    message: aJson(m.message ?? null),
    messageTimestamp: aJson(m.messageTimestamp ?? null),
  };
  if (typeof m.pushName === 'string') record.pushName = m.pushName;
  return record;
}

// The library's message wrappers, unwrapped to reach a body.
const ENVOLTORIOS = [
  'ephemeralMessage', 'viewOnceMessage', 'viewOnceMessageV2', 'viewOnceMessageV2Extension',
  'documentWithCaptionMessage', 'editedMessage',
];

// The library's protocol message type of an edit, as a number or by name.
const TIPO_EDICION = 14;
const esEdicion = (pm) => pm?.type === TIPO_EDICION || pm?.type === 'MESSAGE_EDIT';

// The new body of an edited message, whatever nesting the library delivered it in
// (editedMessage → message, protocolMessage → editedMessage, and the two stacked in
// either order under the other wrappers), or null when the message is no edit.
export function cuerpoEditado(message) {
  let m = message;
  let edicion = false;
  for (let i = 0; i < 12 && m && typeof m === 'object'; i++) {
    const pm = m.protocolMessage;
    if (pm?.editedMessage && typeof pm.editedMessage === 'object') {
      m = pm.editedMessage;
      edicion = true;
      continue;
    }
    const envoltorio = ENVOLTORIOS.find((k) => m[k]?.message);
    if (!envoltorio) break;
    if (envoltorio === 'editedMessage') edicion = true;
    m = m[envoltorio].message;
  }
  return edicion && m && typeof m === 'object' ? m : null;
}

// An update's message: an edit in the one form the back end reads
// (editedMessage → message → the new body), anything else as it came.
function mensajeDeActualizacion(message) {
  const cuerpo = cuerpoEditado(message);
  return cuerpo ? { editedMessage: { message: aJson(cuerpo) } } : aJson(message);
}

// messages.update → the "update" records, one per usable update (a status, an edit),
// each journaled on its own so that no batch of receipts outgrows a reply.
export function mapearActualizaciones(lista) {
  const salida = [];
  for (const u of lista ?? []) {
    const o = { key: mapearClave(u.key) };
    const up = u.update ?? {};
    const cuerpo = {};
    if (up.status !== undefined && up.status !== null) cuerpo.status = aJson(up.status);
    if (up.message) cuerpo.message = mensajeDeActualizacion(up.message);
    if (Object.keys(cuerpo).length === 0) continue;
    o.update = cuerpo;
    salida.push(o);
  }
  return salida;
}

// An upserted message that is a customer's edit (a protocol message of the edit type,
// possibly wrapped) → the "update" record that carries the new body to the edited
// message's id; null for any other message.
export function edicionDeMensaje(m) {
  let c = m?.message;
  for (let i = 0; i < 8 && c && !c.protocolMessage; i++) {
    const envoltorio = ENVOLTORIOS.find((k) => c[k]?.message);
    if (!envoltorio) break;
    c = c[envoltorio].message;
  }
  const pm = c?.protocolMessage;
  if (!esEdicion(pm) || typeof pm.key?.id !== 'string' || !pm.editedMessage) return null;
  const cuerpo = cuerpoEditado({ protocolMessage: pm });
  if (!cuerpo) return null;
  return {
    key: mapearClave({ ...m.key, id: pm.key.id }),
    update: { message: { editedMessage: { message: aJson(cuerpo) } } },
  };
}

// The journal records of one library event, in the order they are journaled.
export function registrosDeEvento(evento, datos) {
  if (evento === 'messages.update') return mapearActualizaciones(datos).map((record) => ({ tipo: 'update', record }));
  if (evento !== 'messages.upsert') return [];
  const salida = [];
  for (const m of datos?.messages ?? []) {
    salida.push({ tipo: datos.type === 'append' ? 'append' : 'notify', record: mapearMensaje(m) });
    const edicion = edicionDeMensaje(m);
    if (edicion) salida.push({ tipo: 'update', record: edicion });
  }
  return salida;
}

const MEDIOS = ['imageMessage', 'videoMessage', 'audioMessage', 'documentMessage', 'stickerMessage'];

// The media part of a message, unwrapped: {clase, mime, bytes} or null.
export function medioDe(message) {
  let m = message;
  for (let i = 0; i < 8 && m; i++) {
    const envoltorio = ENVOLTORIOS.find((k) => m[k]?.message);
    if (!envoltorio) break;
    m = m[envoltorio].message;
  }
  if (!m) return null;
  for (const clase of MEDIOS) {
    const x = m[clase];
    if (x) {
      const largo = esLong(x.fileLength) ? x.fileLength.toNumber() : Number(x.fileLength ?? NaN);
      return { clase, mime: typeof x.mimetype === 'string' ? x.mimetype : 'application/octet-stream', bytes: largo };
    }
  }
  return null;
}
