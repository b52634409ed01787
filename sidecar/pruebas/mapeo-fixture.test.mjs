// The mapper's output for a set of library events is kept in registros-mapeados.json,
// which the back end's parser suite reads too, so the two sides cannot drift apart.
// TL_REGENERAR=1 rewrites the file from the mapper.
import assert from 'node:assert/strict';
import fs from 'node:fs';
import path from 'node:path';
import { test } from 'node:test';
import { fileURLToPath } from 'node:url';

import { mapearMensaje, registrosDeEvento } from '../canal-mapeo.mjs';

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

// Receipts and edits in the shapes the library delivers them, each with what the back
// end's update reader must take from every record it gives (id, status, edit text).
const JID = '34600000002@s.whatsapp.net';
const EDITADO = '3EB0C767D26A1D8E0B2F0A91';
const actualizaciones = [
  {
    nombre: 'read receipt of an own send',
    evento: 'messages.update',
    datos: [{ key: { remoteJid: '34600000001@s.whatsapp.net', fromMe: true, id: '3EB0BBB1' }, update: { status: 4 } }],
    espera: [{ id: '3EB0BBB1', estado: 'read' }],
  },
  {
    nombre: 'edit as the library reports it: editedMessage, message, the new body',
    evento: 'messages.update',
    datos: [{ key: { remoteJid: JID, fromMe: false, id: EDITADO },
      update: { message: { editedMessage: { message: { extendedTextMessage: { text: 'corregido a las 10' } } } }, messageTimestamp: 1700000100 } }],
    espera: [{ id: EDITADO, edicion: 'corregido a las 10' }],
  },
  {
    nombre: 'edit nested editedMessage, message, protocolMessage, editedMessage',
    evento: 'messages.update',
    datos: [{ key: { remoteJid: JID, fromMe: false, id: '3EB0AAA2' },
      update: { message: { editedMessage: { message: { protocolMessage: { type: 14, key: { id: '3EB0AAA2' }, editedMessage: { conversation: 'corregido' } } } } } } }],
    espera: [{ id: '3EB0AAA2', edicion: 'corregido' }],
  },
  {
    nombre: 'upserted edit: a protocol message of the edit type inside editedMessage',
    evento: 'messages.upsert',
    datos: { type: 'notify', messages: [{
      key: { remoteJid: JID, fromMe: false, id: '3A5F0C1E9B7D2A64F0E1' },
      message: { editedMessage: { message: { protocolMessage: { type: 14, key: { remoteJid: JID, fromMe: false, id: EDITADO },
        editedMessage: { conversation: 'mejor el jueves' }, timestampMs: largo(1700000200000) } } } },
      messageTimestamp: 1700000200,
    }] },
    espera: [null, { id: EDITADO, edicion: 'mejor el jueves' }],
  },
  {
    nombre: 'upserted edit: a bare protocol message with the type by name',
    evento: 'messages.upsert',
    datos: { type: 'notify', messages: [{
      key: { remoteJid: JID, fromMe: false, id: '3AF4D0A1B2C3D4E5F60718293A4B5C6D' },
      message: { protocolMessage: { type: 'MESSAGE_EDIT', key: { id: EDITADO }, editedMessage: { extendedTextMessage: { text: 'mejor el viernes' } } } },
      messageTimestamp: 1700000300,
    }] },
    espera: [null, { id: EDITADO, edicion: 'mejor el viernes' }],
  },
  {
    nombre: 'a deleted message is no edit',
    evento: 'messages.upsert',
    datos: { type: 'notify', messages: [{
      key: { remoteJid: JID, fromMe: false, id: 'BAE5F1E2A3B4C5D6E7F80912' },
      message: { protocolMessage: { type: 0, key: { id: EDITADO } } },
      messageTimestamp: 1700000400,
    }] },
    espera: [null],
  },
];

function generar() {
  return {
    mensajes: casos.map((c) => ({ nombre: c.nombre, tipo: c.tipo, record: mapearMensaje(c.evento), espera: c.espera })),
    actualizaciones: actualizaciones.map((c) => ({
      nombre: c.nombre,
      registros: registrosDeEvento(c.evento, c.datos),
      espera: c.espera,
    })),
  };
}

test('mapped journal records match the shared fixture', () => {
  const actual = generar();
  if (process.env.TL_REGENERAR) fs.writeFileSync(RUTA, JSON.stringify(actual, null, 2) + '\n');
  assert.deepEqual(JSON.parse(fs.readFileSync(RUTA, 'utf8')), JSON.parse(JSON.stringify(actual)));
  for (const c of actual.actualizaciones) {
    assert.equal(c.registros.length, c.espera.length, c.nombre);
    c.registros.forEach((r, i) => assert.equal(r.tipo, c.espera[i] ? 'update' : 'notify', c.nombre));
  }
});

test('a messages.update of 30 receipts gives 30 records, each within the reply budget alone', () => {
  const lista = Array.from({ length: 30 }, (_, i) => ({
    key: { remoteJid: '34600000001@s.whatsapp.net', fromMe: true, id: `3EB0${String(i).padStart(20, '0')}` },
    update: { status: 3 },
  }));
  const registros = registrosDeEvento('messages.update', lista);
  assert.equal(registros.length, 30);
  assert.deepEqual(registros.map((r) => r.record.key.id), lista.map((u) => u.key.id));
  for (const r of registros) assert.ok(JSON.stringify(r.record).length < 400);
});
