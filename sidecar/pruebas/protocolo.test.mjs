import assert from 'node:assert/strict';
import crypto from 'node:crypto';
import fs from 'node:fs';
import net from 'node:net';
import path from 'node:path';
import { test } from 'node:test';

import {
  Diario, ETIQUETA_CLIENTE, ETIQUETA_SERVIDOR, MARCA_RECORTE, TOPE_RESPUESTA, abrirSobre, aparcarMedio,
  TOPE_TEMPORIZADOR_MS, armarLote, cerrarSobre, encoger, extensionDe, firmar, leerContrato, leerLineaArranque,
  jsonBienFormado, mensajePrueba, operacionesDiario, servir, vigilarPadre,
} from '../canal-protocolo.mjs';
import { carpetaTemporal, lanzar, pedir } from './ayuda.mjs';

test('proof vectors shared with the back end', () => {
  const token = 'a'.repeat(64);
  const rd = '0123456789abcdef0123456789abcdef';
  const rb = 'fedcba9876543210fedcba9876543210';
  assert.equal(ETIQUETA_CLIENTE.length, 13);
  assert.equal(ETIQUETA_SERVIDOR.length, 14);
  assert.equal(
    mensajePrueba(ETIQUETA_CLIENTE, rd, rb, 'eventos').toString('latin1'),
    `13\x1Ftl-canal-pide32\x1F${rd}32\x1F${rb}7\x1Feventos`,
  );
  assert.equal(firmar(token, ETIQUETA_CLIENTE, rd, rb, 'eventos'),
    '75e586cb8fa7802b7aae1ee3928068c50105b47f6a452486a868d4a451706052');
  assert.equal(firmar(token, ETIQUETA_SERVIDOR, rd, rb, 'eventos'),
    'af07ea86aae8079274cc3a095dbdfdfe08d8650a961e1548a79dabf7a51ac297');
});

test('envelope: layout, round trip and every refusal', () => {
  const clave = crypto.randomBytes(32).toString('hex');
  const vacio = cerrarSobre(clave, 'medio:a.jpg', Buffer.alloc(0));
  assert.equal(vacio.length, 36);
  assert.deepEqual([...vacio.subarray(0, 8)], [0x8b, 0x54, 0x4c, 0x52, 0x50, 0x00, 0x1a, 0x01]);
  const datos = Buffer.from('hola mundo');
  const a = cerrarSobre(clave, 'medio:a.jpg', datos);
  const b = cerrarSobre(clave, 'medio:a.jpg', datos);
  assert.notDeepEqual(a, b, 'fresh nonce per sealing');
  assert.deepEqual(abrirSobre(clave, 'medio:a.jpg', a), datos);
  const noAbre = /el sobre de reposo no abre/;
  const volteado = Buffer.from(a); volteado[7] ^= 1;
  const cola = Buffer.from(a); cola[cola.length - 1] ^= 1;
  for (const [nombre, f] of [
    ['other context', () => abrirSobre(clave, 'medio:b.jpg', a)],
    ['other key', () => abrirSobre(crypto.randomBytes(32).toString('hex'), 'medio:a.jpg', a)],
    ['eighth byte', () => abrirSobre(clave, 'medio:a.jpg', volteado)],
    ['tag', () => abrirSobre(clave, 'medio:a.jpg', cola)],
  ]) assert.throws(f, noAbre, nombre);
  assert.throws(() => abrirSobre(clave, 'x', a.subarray(0, 35)), /sin sobre/);
  assert.throws(() => abrirSobre(clave, 'x', Buffer.from('%PDF-1.7 '.repeat(8))), /sin sobre/);
  assert.throws(() => cerrarSobre('ab'.repeat(31), 'x', datos), /no mide 32 bytes/);
});

test('start line and contract checks', () => {
  const t = 'a'.repeat(64);
  assert.deepEqual(leerLineaArranque(`{"token":"${t}","clave_sesion":"${t}"}\n`), { token: t, claveSesion: t });
  for (const malo of ['', `{"token":"${t}","clave_sesion":"${t}"}`, 'no json\n', `{"token":"${t.toUpperCase()}","clave_sesion":"${t}"}\n`,
    `{"token":"${t}"}\n`, '[]\n']) {
    assert.throws(() => leerLineaArranque(malo), undefined, JSON.stringify(malo));
  }
  const env = { TL_CANAL_GEN: '3', TL_CANAL_LATIDO_MS: '0', TL_CANAL_NONCE: 'g3-p1-t2', TL_CANAL_PADRE: '42', TL_CANAL_PUERTO: '0' };
  const c = leerContrato(['node', 'canal.mjs', '/tmp/c'], env, `{"token":"${t}","clave_sesion":"${t}"}\n`);
  assert.equal(c.gen, 3); assert.equal(c.latidoMs, 0); assert.equal(c.padre, 42); assert.equal(c.carpeta, '/tmp/c');
  assert.throws(() => leerContrato(['node', 'canal.mjs'], env, ''));
  assert.throws(() => leerContrato(['node', 'c', '/x'], { ...env, TL_CANAL_PUERTO: '70000' }, `{"token":"${t}","clave_sesion":"${t}"}\n`));
});

test('journal: seq from 1, survives restart, acknowledgement sticks, torn tail dropped', async () => {
  const dir = carpetaTemporal();
  const clave = crypto.randomBytes(32).toString('hex');
  let d = new Diario(dir, clave);
  assert.equal(d.agregar('notify', { a: 1 }), 1);
  assert.equal(d.agregar('update', [{ id: 'x', status: 3 }]), 2);
  assert.equal(d.agregar('notify', { a: 3 }), 3);
  assert.equal(d.duradero, 0, 'nothing is handed out before it is on disk');
  await d.volcado();
  assert.equal(d.duradero, 3);
  await d.confirmar(2);
  d = new Diario(dir, clave);
  assert.deepEqual(d.pendientes.map((p) => p.seq), [3]);
  // The log holds no clear text of the records.
  assert.ok(!fs.readFileSync(path.join(dir, 'diario', 'registros.log'), 'utf8').includes('"a"'));
  // A kill in the middle of an append leaves a torn line: it is cut, not reported.
  fs.appendFileSync(path.join(dir, 'diario', 'registros.log'), '{"c":"AAAA","s":4');
  d = new Diario(dir, clave);
  assert.deepEqual(d.pendientes.map((p) => p.seq), [3]);
  assert.equal(d.agregar('notify', { a: 4 }), 4);
  await d.confirmar(4);
  d = new Diario(dir, clave);
  assert.deepEqual(d.pendientes, []);
  assert.equal(d.agregar('notify', {}), 5, 'seq never reused after everything was acknowledged');
  await d.volcado();
  // A line written twice (an exit flush racing a write) counts once.
  const log = path.join(dir, 'diario', 'registros.log');
  const ultima = fs.readFileSync(log, 'utf8').trim().split('\n').at(-1);
  fs.appendFileSync(log, ultima + '\n');
  d = new Diario(dir, clave);
  assert.deepEqual(d.pendientes.map((p) => p.seq), [5]);
  // Under another key nothing opens: the lines are set aside, never handed out.
  d = new Diario(dir, crypto.randomBytes(32).toString('hex'));
  assert.deepEqual(d.pendientes, []);
  assert.ok(fs.existsSync(path.join(dir, 'diario', 'ilegibles.log')));
});

test('journal: acknowledgement appends a marker; compaction keeps what is pending, sealed as it was', async () => {
  const dir = carpetaTemporal();
  const clave = crypto.randomBytes(32).toString('hex');
  const log = path.join(dir, 'diario', 'registros.log');
  let d = new Diario(dir, clave);
  for (let i = 1; i <= 5000; i++) d.agregar('notify', { key: { id: `3EB0${String(i).padStart(18, '0')}` } });
  await d.volcado();
  const lineasAntes = fs.readFileSync(log, 'utf8').split('\n');
  await d.confirmar(10);
  // Below the compaction floor: one marker line more, nothing rewritten.
  const lineasDespues = fs.readFileSync(log, 'utf8').split('\n');
  assert.equal(lineasDespues.length, lineasAntes.length + 1);
  assert.equal(lineasDespues.at(-2), '{"h":10}');
  await d.confirmar(4000);
  await d.volcado();
  // Past it: the log holds the marker and the 1000 pending lines, byte for byte the old ones.
  const compacto = fs.readFileSync(log, 'utf8').trim().split('\n');
  assert.equal(compacto[0], '{"h":4000}');
  assert.deepEqual(compacto.slice(1), lineasAntes.slice(4000, 5000));
  d.agregar('notify', { key: { id: 'TRAS' } });
  await d.volcado();
  d = new Diario(dir, clave);
  assert.equal(d.pendientes.length, 1001);
  assert.deepEqual([d.pendientes[0].seq, d.pendientes.at(-1).seq], [4001, 5001]);
});

const claves = { nonce: 'g1-p4242-t1826106789', ok: true, pid: 4242, prueba: 'f'.repeat(64) };
const largoRespuesta = (lote) => Buffer.byteLength(JSON.stringify({ ...claves, eventos: lote })) + 1;

test('batches stay within the reply budget; a huge head record is shrunk, never stalls', () => {
  const pequeno = (seq) => ({ seq, tipo: 'notify', record: { key: { id: `ID${seq}` }, message: { conversation: 'hola' } } });
  const muchos = Array.from({ length: 200 }, (_, i) => pequeno(i + 1));
  const lote = armarLote(muchos, claves);
  assert.ok(lote.length > 5 && lote.length < 200);
  assert.ok(largoRespuesta(lote) <= TOPE_RESPUESTA);
  assert.deepEqual(lote.map((e) => e.seq), muchos.slice(0, lote.length).map((e) => e.seq));

  for (const [nombre, record] of [
    ['long text', { key: { id: 'LARGO', remoteJid: '34600000000@s.whatsapp.net' }, message: { conversation: 'ñ'.repeat(20000) }, pushName: 'Ana' }],
    ['thumbnail', { key: { id: 'FOTO' }, message: { imageMessage: { caption: 'mira', jpegThumbnail: 'A'.repeat(9000), mimetype: 'image/jpeg' } } }],
    ['many texts', { key: { id: 'VARIOS' }, message: { extendedTextMessage: { text: 'x'.repeat(3000), matchedText: 'y'.repeat(3000), title: 'z'.repeat(3000) } } }],
  ]) {
    const l = armarLote([{ seq: 9, tipo: 'notify', record }, pequeno(10)], claves);
    assert.equal(l.length, 1, nombre);
    assert.ok(largoRespuesta(l) <= TOPE_RESPUESTA, nombre);
    assert.equal(l[0].record.key.id, record.key.id, `${nombre}: the id survives`);
  }
  const texto = armarLote([{ seq: 1, tipo: 'notify', record: { key: { id: 'L' }, message: { conversation: 'ñ'.repeat(20000) } } }], claves)[0].record.message.conversation;
  assert.ok(texto.endsWith(MARCA_RECORTE) && texto.startsWith('ññ'));
  const foto = armarLote([{ seq: 1, tipo: 'notify', record: { key: { id: 'F' }, message: { imageMessage: { caption: 'mira', jpegThumbnail: 'A'.repeat(9000) } } } }], claves)[0].record;
  assert.equal(foto.message.imageMessage.caption, 'mira', 'bulky fields go before any text is cut');
  assert.deepEqual(encoger({ a: 1 }, () => true), { a: 1 });
});

test('the parent watch: a period past the timer ceiling is clamped, never run every millisecond', async () => {
  let salidas = 0;
  const original = globalThis.setInterval;
  const periodos = [];
  globalThis.setInterval = (f, ms) => { periodos.push(ms); return original(f, ms); };
  try {
    for (const ms of [3_000_000_000, 120]) clearInterval(vigilarPadre(-1, ms, () => { salidas++; }));
  } finally {
    globalThis.setInterval = original;
  }
  assert.deepEqual(periodos, [TOPE_TEMPORIZADOR_MS, 120]);
  assert.equal(vigilarPadre(-1, 0), null);
  // A clamped watch does not fire at once.
  const t = vigilarPadre(-1, 3_000_000_000, () => { salidas++; });
  await new Promise((r) => setTimeout(r, 50));
  clearInterval(t);
  assert.equal(salidas, 0);
});

// Regression: an update record of 25 receipts (as journaled before one record per
// receipt) did not fit a reply and shrank to a bare {"recortado":true}: every receipt
// was lost. Shrinking may cut texts, never drop a receipt.
test('shrinking an update keeps every receipt and its status', () => {
  const recibos = Array.from({ length: 40 }, (_, i) => ({
    key: { remoteJid: '34600000001@s.whatsapp.net', remoteJidAlt: null, participant: null, participantAlt: null,
      fromMe: true, id: `3EB0${String(i).padStart(20, '0')}` },
    update: { status: 3, message: { editedMessage: { message: { conversation: 'ñ'.repeat(300) } } } },
  }));
  const [elemento] = armarLote([{ seq: 1, tipo: 'update', record: recibos }], claves);
  assert.ok(largoRespuesta([elemento]) <= TOPE_RESPUESTA);
  assert.equal(elemento.record.length, 40);
  elemento.record.forEach((r, i) => {
    assert.equal(r.key.id, recibos[i].key.id);
    assert.equal(r.update.status, 3);
  });
  const uno = encoger({ key: { id: 'X' }, update: { status: 4, message: { conversation: 'x'.repeat(9000) } } },
    (r) => JSON.stringify(r).length < 200);
  assert.deepEqual([uno.key.id, uno.update.status], ['X', 4]);
});

test('parked media: sealed under the session key, named by type, capped', () => {
  const dir = carpetaTemporal();
  const clave = crypto.randomBytes(32).toString('hex');
  const datos = crypto.randomBytes(1000);
  const m = aparcarMedio(dir, clave, 'MSGID1', datos, 'image/jpeg; q=1');
  assert.ok(m.archivo.endsWith('.jpg'));
  assert.equal(m.bytes, 1000);
  assert.equal(m.sha256, crypto.createHash('sha256').update(datos).digest('hex'));
  const sobre = fs.readFileSync(path.join(dir, 'medios', m.archivo));
  assert.deepEqual(abrirSobre(clave, `medio:${m.archivo}`, sobre), datos);
  assert.equal(aparcarMedio(dir, clave, 'X', Buffer.alloc(5_242_881), 'image/png'), null);
  assert.equal(aparcarMedio(dir, clave, 'X', Buffer.alloc(0), 'image/png'), null);
  assert.ok(aparcarMedio(dir, clave, 'X', Buffer.alloc(5_242_880, 1), 'image/png'));
  assert.deepEqual(['image/png', 'image/gif', 'image/webp', 'audio/ogg; codecs=opus', undefined].map(extensionDe),
    ['.png', '.gif', '.webp', '.bin', '.bin']);
});

test('daemon start: handshake written whole, exit 69 on a taken port, bad stdin exits non-zero', async () => {
  const ocupado = net.createServer();
  await new Promise((r) => ocupado.listen(0, '127.0.0.1', r));
  try {
    const d = await lanzar('canal-sim.mjs', { puerto: ocupado.address().port });
    assert.equal((await d.fin).code, 69);
    assert.ok(!fs.existsSync(path.join(d.canal, 'canal.hs.json')));
  } finally {
    ocupado.close();
  }
  const d = await lanzar('canal-sim.mjs', {});
  try {
    assert.ok(d.puerto > 0);
    const hs = JSON.parse(fs.readFileSync(path.join(d.canal, 'canal.hs.json'), 'utf8'));
    assert.deepEqual(Object.keys(hs).sort(), ['nonce', 'pid', 'puerto']);
    assert.equal(hs.pid, d.hijo.pid, 'the process we spawned, no wrapper');
    // Written through a temporary file and a rename: nothing else is left behind.
    assert.deepEqual(fs.readdirSync(d.canal).filter((n) => n.includes('.7b-')), []);
  } finally {
    await d.parar();
  }
  for (const linea of ['', 'basura\n', '{"token":"x","clave_sesion":"y"}\n']) {
    const m = await lanzar('canal-sim.mjs', { linea, espera: 2000 });
    const s = await m.fin;
    assert.notEqual(s.code, 0, JSON.stringify(linea));
    assert.equal(m.puerto, null);
  }
});

// A WhatsApp client can send bytes that the library decodes into a lone surrogate
// (ED A0 80 becomes U+D800), anywhere in a message: JSON.stringify writes it as the
// escape \ud800, which the back end's reader would refuse.
test('lone surrogates: each becomes U+FFFD in every line written, valid pairs stay', () => {
  const casos = [
    ['high half', 'a\ud800b', 'a\ufffdb'],
    ['low half', '\udc00', '\ufffd'],
    ['two high halves', '\ud800\udbff', '\ufffd\ufffd'],
    ['a low half, then a high half', '\udc00\ud800', '\ufffd\ufffd'],
    ['a valid pair', '\ud83d\ude00', '\ud83d\ude00'],
    ['a high half, then a pair', '\ud800\ud83d\ude00', '\ufffd\ud83d\ude00'],
    ['a backslash before ud800 is text', '\\ud800', '\\ud800'],
    ['a backslash, then a high half', '\\\ud800', '\\\ufffd'],
    ['nothing to mend', 'hola ñandú', 'hola ñandú'],
  ];
  for (const [nombre, crudo, esperado] of casos) {
    const texto = jsonBienFormado({ [`k${crudo}`]: crudo, lista: [crudo, { [crudo]: 1 }] });
    assert.ok(texto.isWellFormed(), nombre);
    assert.deepEqual(JSON.parse(texto), { [`k${esperado}`]: esperado, lista: [esperado, { [esperado]: 1 }] }, nombre);
  }
  assert.equal(jsonBienFormado(undefined), undefined);
});

test('lone surrogates: the journal keeps and hands out well-formed records, the same across a restart', async () => {
  const dir = carpetaTemporal();
  const clave = crypto.randomBytes(32).toString('hex');
  const S = '\ud800', B = '\udc00', R = '\ufffd';
  const record = {
    key: { remoteJid: '34600111222@s.whatsapp.net', fromMe: false, id: `3EB0C767D26A1D2B5F8A${B}` },
    message: {
      extendedTextMessage: { text: `hola ${S}`, contextInfo: { quotedMessage: { conversation: `cita ${B}` } } },
      documentMessage: { fileName: `pedido${S}.pdf`, caption: `${S} pie` },
    },
    pushName: `Ana ${S}`,
    [`raro${B}`]: 1,
  };
  // 1200 lone halves: 3600 bytes written, 7200 as escapes (more than a reply holds).
  const largo = { key: { id: 'LARGO' }, message: { conversation: S.repeat(1200) } };
  const d = new Diario(dir, clave);
  d.agregar('notify', record);
  d.agregar('notify', largo);
  await d.volcado();
  // What is sealed on disk is well-formed already.
  const linea = JSON.parse(fs.readFileSync(path.join(dir, 'diario', 'registros.log'), 'utf8').split('\n')[0]);
  const claro = abrirSobre(clave, `diario:${linea.s}`, Buffer.from(linea.c, 'base64')).toString('utf8');
  assert.ok(!claro.includes('\\ud') && claro.includes(`hola ${R}`), claro);

  const token = crypto.randomBytes(32).toString('hex');
  const leerLote = async (diario) => {
    const ops = operacionesDiario(diario);
    const { servidor, puerto } = await servir({ token, nonce: 'g1-p1-t1', manejar: (op, pet, { claves }) => ops.eventos(claves) });
    try {
      const r = await pedir(puerto, token, 'eventos');
      assert.ok(r.respuesta && r.pruebaValida, r.error);
      assert.ok(r.texto.isWellFormed() && !r.texto.includes('\\ud'), r.texto);
      assert.ok(r.bytes <= TOPE_RESPUESTA);
      return r.respuesta.eventos;
    } finally {
      servidor.close();
    }
  };
  const primero = await leerLote(d);
  assert.deepEqual(primero.map((e) => e.seq), [1]);
  const leido = primero[0].record;
  assert.equal(leido.key.id, `3EB0C767D26A1D2B5F8A${R}`);
  assert.equal(leido.message.extendedTextMessage.text, `hola ${R}`);
  assert.equal(leido.message.extendedTextMessage.contextInfo.quotedMessage.conversation, `cita ${R}`);
  assert.equal(leido.message.documentMessage.fileName, `pedido${R}.pdf`);
  assert.equal(leido.message.documentMessage.caption, `${R} pie`);
  assert.equal(leido.pushName, `Ana ${R}`);
  assert.equal(leido[`raro${R}`], 1);
  // Started again, the daemon hands out the very same record.
  const otra = new Diario(dir, clave);
  assert.deepEqual(await leerLote(otra), primero);
  // A record of lone halves is measured as it is written: it goes whole.
  await otra.confirmar(1);
  const segundo = await leerLote(otra);
  assert.deepEqual(segundo.map((e) => e.seq), [2]);
  assert.equal(segundo[0].record.message.conversation, R.repeat(1200));
});
