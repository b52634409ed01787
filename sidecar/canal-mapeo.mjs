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

// messages.update → one "update" record: the id, the status, an edit when present.
export function mapearActualizaciones(lista) {
  const salida = [];
  for (const u of lista ?? []) {
    const o = { key: mapearClave(u.key) };
    const up = u.update ?? {};
    const cuerpo = {};
    if (up.status !== undefined && up.status !== null) cuerpo.status = aJson(up.status);
    if (up.message) cuerpo.message = aJson(up.message);
    if (Object.keys(cuerpo).length === 0) continue;
    o.update = cuerpo;
    salida.push(o);
  }
  return salida;
}

const ENVOLTORIOS = [
  'ephemeralMessage', 'viewOnceMessage', 'viewOnceMessageV2', 'viewOnceMessageV2Extension',
  'documentWithCaptionMessage', 'editedMessage',
];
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
