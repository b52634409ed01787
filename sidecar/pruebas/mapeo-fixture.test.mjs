// The mapper's output for a set of library events is kept in registros-mapeados.json,
// which the back end's parser suite reads too, so the two sides cannot drift apart.
// TL_REGENERAR=1 rewrites the file from the mapper.
import assert from 'node:assert/strict';
import fs from 'node:fs';
import path from 'node:path';
import { test } from 'node:test';
import { fileURLToPath } from 'node:url';

import { mapearActualizaciones, mapearMensaje } from '../canal-mapeo.mjs';

const RUTA = path.join(path.dirname(fileURLToPath(import.meta.url)), 'registros-mapeados.json');
const largo = (n) => ({ low: n, high: 0, unsigned: true, toNumber: () => n });

const casos = [
  {
    nombre: 'text from a hidden-number chat with its phone address',
    tipo: 'notify',
    evento: {
      key: { remoteJid: '123456789012345@lid', remoteJidAlt: '34600000001@s.whatsapp.net', fromMe: false, id: '3EB0AAA1' },
      message: { conversation: 'hola, ¿abrís el sábado?' },
      messageTimestamp: largo(1700000000),
      pushName: 'Ana',
    },
    espera: { tipo: 'text', texto: 'hola, ¿abrís el sábado?', message_id: '3EB0AAA1', from_me: false, timestamp: 1700000000 },
  },
  {
    nombre: 'extended text inside an ephemeral wrapper',
    tipo: 'notify',
    evento: {
      key: { remoteJid: '34600000002@s.whatsapp.net', fromMe: false, id: '3EB0AAA2' },
      message: { ephemeralMessage: { message: { extendedTextMessage: { text: 'mensaje temporal', contextInfo: { expiration: 86400 } } } } },
      messageTimestamp: 1700000001,
    },
    espera: { tipo: 'text', texto: 'mensaje temporal', message_id: '3EB0AAA2', from_me: false, timestamp: 1700000001 },
  },
  {
    nombre: 'image with caption, binary fields as base64, thumbnail dropped',
    tipo: 'notify',
    evento: {
      key: { remoteJid: '34600000003@s.whatsapp.net', fromMe: false, id: '3EB0AAA3' },
      message: { imageMessage: { caption: 'mira esto', mimetype: 'image/jpeg', fileLength: largo(48213),
        fileSha256: Buffer.alloc(32, 7), jpegThumbnail: Buffer.alloc(4000, 1), width: 800, height: 600 } },
      messageTimestamp: 1700000002,
      pushName: 'Luis',
    },
    espera: { tipo: 'image', texto: 'mira esto', message_id: '3EB0AAA3', from_me: false, timestamp: 1700000002 },
  },
  {
    nombre: 'voice note',
    tipo: 'notify',
    evento: {
      key: { remoteJid: '34600000004@s.whatsapp.net', fromMe: false, id: '3EB0AAA4' },
      message: { audioMessage: { ptt: true, seconds: 7, mimetype: 'audio/ogg; codecs=opus', fileLength: 9000, waveform: Buffer.alloc(64, 3) } },
      messageTimestamp: 1700000003,
    },
    espera: { tipo: 'voice', message_id: '3EB0AAA4', from_me: false, timestamp: 1700000003 },
  },
  {
    nombre: 'group message with participant addresses',
    tipo: 'notify',
    evento: {
      key: { remoteJid: '120363000000000000@g.us', participant: '987654321098765@lid', participantAlt: '34600000005@s.whatsapp.net', fromMe: false, id: '3EB0AAA5' },
      message: { conversation: 'hola grupo' },
      messageTimestamp: 1700000004,
    },
    espera: { tipo: 'text', texto: 'hola grupo', message_id: '3EB0AAA5', from_me: false, timestamp: 1700000004 },
  },
  {
    nombre: 'echo of an own send',
    tipo: 'append',
    evento: {
      key: { remoteJid: '34600000001@s.whatsapp.net', fromMe: true, id: '3EB0BBB1' },
      message: { extendedTextMessage: { text: 'Sí, de 10 a 14.' } },
      messageTimestamp: 1700000005,
    },
    espera: { tipo: 'text', texto: 'Sí, de 10 a 14.', message_id: '3EB0BBB1', from_me: true, timestamp: 1700000005 },
  },
];

const actualizaciones = [
  { key: { remoteJid: '34600000001@s.whatsapp.net', fromMe: true, id: '3EB0BBB1' }, update: { status: 4 } },
  { key: { remoteJid: '34600000002@s.whatsapp.net', fromMe: false, id: '3EB0AAA2' },
    update: { message: { editedMessage: { message: { protocolMessage: { editedMessage: { conversation: 'corregido' } } } } } } },
];

function generar() {
  return {
    mensajes: casos.map((c) => ({ nombre: c.nombre, tipo: c.tipo, record: mapearMensaje(c.evento), espera: c.espera })),
    update: mapearActualizaciones(actualizaciones),
  };
}

test('mapped journal records match the shared fixture', () => {
  const actual = generar();
  if (process.env.TL_REGENERAR) fs.writeFileSync(RUTA, JSON.stringify(actual, null, 2) + '\n');
  assert.deepEqual(JSON.parse(fs.readFileSync(RUTA, 'utf8')), JSON.parse(JSON.stringify(actual)));
});
