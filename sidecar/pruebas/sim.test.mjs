import assert from 'node:assert/strict';
import crypto from 'node:crypto';
import fs from 'node:fs';
import net from 'node:net';
import path from 'node:path';
import { test } from 'node:test';

import { TOPE_LECTURA, abrirSobre } from '../canal-protocolo.mjs';
import { carpetaTemporal, lanzar, pedir } from './ayuda.mjs';

function guion(datos) {
  const ruta = path.join(carpetaTemporal(), 'guion.json');
  fs.writeFileSync(ruta, JSON.stringify(datos));
  return ruta;
}

const mensaje = (id, texto) => ({ tipo: 'notify', record: { key: { remoteJid: '34600000001@s.whatsapp.net', fromMe: false, id }, message: { conversation: texto }, messageTimestamp: 1700000000, pushName: 'Ana' } });

test('simulator: the six operations round-trip with valid proofs and identity', { timeout: 30000 }, async () => {
  const imagen = path.join(carpetaTemporal(), 'foto.png');
  fs.writeFileSync(imagen, crypto.randomBytes(300));
  const d = await lanzar('canal-sim.mjs', {
    env: { TL_SIM_GUION: guion({
      eventos: [mensaje('M1', 'hola'), mensaje('M2', 'qué tal')],
      medios: [{ id: 'M2', fuente: imagen, mime: 'image/png' }],
      qr: [{ estado: 'vigente', qr: '2@a,b,c,d', vence_en_ms: 20000, qr_n: 1 }, { estado: 'vinculado' }],
    }) },
  });
  try {
    const llamar = async (op, p) => {
      const r = await pedir(d.puerto, d.token, op, p);
      assert.ok(r.respuesta, `${op}: ${r.error}`);
      assert.ok(r.pruebaValida, `${op}: server proof`);
      assert.equal(r.respuesta.nonce, d.nonce);
      assert.equal(r.respuesta.pid, d.hijo.pid);
      assert.ok(r.total <= TOPE_LECTURA);
      return r.respuesta;
    };
    let ev = (await llamar('eventos')).eventos;
    assert.deepEqual(ev.map((e) => [e.seq, e.tipo, e.corrupto]), [[1, 'notify', false], [2, 'notify', false], [3, 'medio', false]]);
    const medio = ev[2].record.medio;
    assert.equal(ev[2].record.key.id, 'M2');
    const sobre = fs.readFileSync(path.join(d.canal, 'medios', medio.archivo));
    assert.deepEqual(abrirSobre(d.clave, `medio:${medio.archivo}`, sobre), fs.readFileSync(imagen));

    await llamar('confirmar', { hasta: 2 });
    ev = (await llamar('eventos')).eventos;
    assert.deepEqual(ev.map((e) => e.seq), [3]);

    // A dropped file joins the journal on the next read.
    fs.mkdirSync(path.join(d.canal, 'sim-entrada'), { recursive: true });
    fs.writeFileSync(path.join(d.canal, 'sim-entrada', '001.json'), JSON.stringify(mensaje('M3', 'otra')));
    const id = (await llamar('id_envio')).id;
    const id2 = (await llamar('id_envio')).id;
    assert.ok(id && id2 && id !== id2);
    assert.equal((await llamar('enviar', { id, jid: '34600000001@s.whatsapp.net', texto: 'respuesta' })).resultado, 'aceptado');
    ev = (await llamar('eventos')).eventos;
    assert.deepEqual(ev.map((e) => e.record.key.id), ['M2', id, 'M3']);
    assert.equal(ev[1].record.key.fromMe, true, 'echo of the send');
    const envios = fs.readFileSync(path.join(d.canal, 'sim-envios.jsonl'), 'utf8').trim().split('\n').map(JSON.parse);
    assert.deepEqual(envios, [{ jid: '34600000001@s.whatsapp.net', texto: 'respuesta', id }]);

    const qr1 = await llamar('qr');
    assert.equal(qr1.estado, 'vigente');
    assert.equal(qr1.qr, '2@a,b,c,d');
    assert.equal((await llamar('qr')).estado, 'vinculado');
    assert.equal((await llamar('vincular')).estado, 'ninguno');
    const cuentas = JSON.parse(fs.readFileSync(path.join(d.canal, 'sim-cuentas.json'), 'utf8'));
    assert.equal(cuentas.vincular, 1);
    assert.equal(cuentas.qr, 2);
    // Per launch too, with the order its first requests came in.
    const lanzamiento = cuentas.lanzamientos[d.nonce];
    assert.equal(lanzamiento.gen, 1);
    assert.equal(lanzamiento.cuentas.vincular, 1);
    assert.deepEqual(lanzamiento.primeras.slice(0, 2), ['eventos', 'confirmar']);
  } finally {
    await d.parar();
  }
});

test('simulator: a wrong client proof gets no reply at all; an idle peer holds up no one', async () => {
  const d = await lanzar('canal-sim.mjs');
  try {
    const ocioso = net.connect({ host: '127.0.0.1', port: d.puerto });
    await new Promise((r) => ocioso.once('data', r));
    const [a, b] = await Promise.all([pedir(d.puerto, d.token, 'qr'), pedir(d.puerto, d.token, 'eventos')]);
    assert.ok(a.pruebaValida && b.pruebaValida);
    ocioso.destroy();
    const r = await pedir(d.puerto, d.token, 'eventos', {}, { pruebaCliente: '0'.repeat(64) });
    assert.equal(r.error, 'sin respuesta');
    assert.equal(r.total, 44, 'only the greeting was sent');
  } finally {
    await d.parar();
  }
});

test('simulator: fault switches', { timeout: 30000 }, async () => {
  const casos = [
    ['wrong server proof', { TL_SIM_PRUEBA_MALA: '1' }, 'eventos', (r) => assert.equal(r.pruebaValida, false)],
    ['other nonce', { TL_SIM_OTRO: 'nonce' }, 'eventos', (r, d) => assert.notEqual(r.respuesta.nonce, d.nonce)],
    ['other pid', { TL_SIM_OTRO: 'pid' }, 'eventos', (r, d) => assert.notEqual(r.respuesta.pid, d.hijo.pid)],
    ['oversized', { TL_SIM_ENORME: '1' }, 'qr', (r) => assert.ok(r.total > TOPE_LECTURA)],
    ['refusal', { TL_SIM_RECHAZA: 'eventos' }, 'eventos', (r) => { assert.equal(r.respuesta.ok, false); assert.equal(r.respuesta.motivo, undefined); }],
    ['corrupt second', { TL_SIM_CORRUPTO: '2', TL_SIM_GUION: guion({ eventos: [mensaje('A', '1'), mensaje('B', '2')] }) }, 'eventos',
      (r) => assert.deepEqual(r.respuesta.eventos.map((e) => e.corrupto), [false, true])],
    ['send rejected', { TL_SIM_ENVIO: 'rechazado' }, 'enviar', (r) => assert.equal(r.respuesta.resultado, 'rechazado')],
    ['send in flight', { TL_SIM_ENVIO: 'en_vuelo' }, 'enviar', (r) => assert.equal(r.respuesta.resultado, 'en_vuelo')],
    ['send without outcome', { TL_SIM_ENVIO: 'sin' }, 'enviar', (r) => assert.equal(r.respuesta.resultado, undefined)],
  ];
  await Promise.all(casos.map(async ([nombre, env, op, comprobar]) => {
    const d = await lanzar('canal-sim.mjs', { env });
    try {
      assert.ok(d.puerto, nombre);
      const r = await pedir(d.puerto, d.token, op, op === 'enviar' ? { id: 'X1', jid: 'j', texto: 't' } : {});
      comprobar(r, d);
    } finally {
      await d.parar();
    }
  }));
  const sinHs = await lanzar('canal-sim.mjs', { env: { TL_SIM_SIN_HANDSHAKE: '1' }, espera: 800 });
  await sinHs.parar();
  assert.equal(sinHs.puerto, null);
  const ajeno = await lanzar('canal-sim.mjs', { env: { TL_SIM_NONCE_AJENO: '1' }, espera: 800 });
  try {
    assert.equal(ajeno.puerto, null);
    const hs = path.join(ajeno.canal, 'canal.hs.json');
    for (let i = 0; i < 500 && !fs.existsSync(hs); i++) await new Promise((r) => setTimeout(r, 20));
    assert.notEqual(JSON.parse(fs.readFileSync(hs, 'utf8')).nonce, ajeno.nonce);
  } finally {
    await ajeno.parar();
  }
  const muere = await lanzar('canal-sim.mjs', { env: { TL_SIM_SALIDA: '3' } });
  assert.equal((await muere.fin).code, 3);
});

test('simulator: slow replies start late', async () => {
  const d = await lanzar('canal-sim.mjs', { env: { TL_SIM_DEMORA_MS: '1000' } });
  try {
    const t = Date.now();
    const r = await pedir(d.puerto, d.token, 'qr');
    assert.ok(r.pruebaValida);
    assert.ok(Date.now() - t >= 1000);
  } finally {
    await d.parar();
  }
});

test('simulator: lone surrogates go out as U+FFFD, or as escapes while its switch is on', async () => {
  const d = await lanzar('canal-sim.mjs', { env: { TL_SIM_GUION: guion({ eventos: [mensaje('S1', 'hola \ud800')] }) } });
  try {
    const bien = await pedir(d.puerto, d.token, 'eventos');
    assert.ok(bien.texto.isWellFormed() && !bien.texto.includes('\\ud800'), bien.texto);
    assert.equal(bien.respuesta.eventos[0].record.message.conversation, 'hola \ufffd');
    fs.writeFileSync(path.join(d.canal, 'sim-sustitutos-crudos'), '');
    const crudo = await pedir(d.puerto, d.token, 'eventos');
    assert.ok(crudo.texto.includes('hola \\ud800'), crudo.texto);
    assert.ok(crudo.pruebaValida);
  } finally {
    await d.parar();
  }
});
