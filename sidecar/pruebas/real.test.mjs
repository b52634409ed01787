import assert from 'node:assert/strict';
import { spawnSync } from 'node:child_process';
import crypto from 'node:crypto';
import fs from 'node:fs';
import path from 'node:path';
import { test } from 'node:test';
import { fileURLToPath } from 'node:url';

import { Diario, abrirSobre, crearAparcador } from '../canal-protocolo.mjs';
import { estadoSellado, nuevoIdEnvio } from '../canal.mjs';
import { aJson, mapearActualizaciones, mapearMensaje, medioDe } from '../canal-mapeo.mjs';
import { SIDECAR, carpetaTemporal, lanzar, pedir } from './ayuda.mjs';

// The back end gives a daemon 4 s to publish its handshake. What the daemon controls
// is the work it does before that; the wall time also counts how much of a processor
// the machine gives it.
const CPU_AL_HANDSHAKE = path.join(SIDECAR, 'pruebas', 'cpu-al-handshake.mjs');

// Runs a command in a network namespace of its own with the loopback interface only
// (the wrapper ctest uses too); where it cannot make one, TL_SIN_RED_MOTIVO in the
// command's environment says why.
const SIN_RED = path.join(SIDECAR, '..', 'tests', 'herramientas', 'sin_red.sh');
const enCi = !['', '0', 'false'].includes(process.env.CI ?? '');

// The interfaces of this process's network namespace.
const interfaces = () => fs.readFileSync('/proc/net/dev', 'utf8').split('\n').slice(2)
  .map((l) => l.split(':')[0].trim()).filter(Boolean);

// The daemon's log: its library's closes ("cerrado: <code>", one for each failed
// attempt) and every line besides those and its start's.
function registro(canal) {
  const lineas = fs.readFileSync(path.join(canal, 'canal.log'), 'utf8').split('\n').filter(Boolean);
  return {
    cierres: lineas.filter((l) => /^\S+ cerrado: \d+$/.test(l)).length,
    otras: lineas.filter((l) => !/^\S+ (cerrado: \d+|arranque gen \d+)$/.test(l)),
  };
}

const SIN_RED_REAL = 'real daemon offline in a network of its own: handshake after little work, its library fails to connect, it says no_conecta and stays up';
test(SIN_RED_REAL, { timeout: 120000 }, async (t) => {
  if (interfaces().join() !== 'lo') {
    // Not offline for sure here: this test once more, alone, in a network of its own.
    assert.equal(process.env.TL_PRUEBA_SIN_RED, undefined, `still a network inside the wrapper: ${interfaces()}`);
    const motivo = spawnSync(SIN_RED, ['sh', '-c', 'printf %s "${TL_SIN_RED_MOTIVO-}"'], { encoding: 'utf8' }).stdout;
    if (motivo) {
      if (enCi) assert.fail(`falta en CI: ${motivo}`);
      t.skip(motivo);
      return;
    }
    const env = { ...process.env, TL_PRUEBA_SIN_RED: '1' };
    delete env.NODE_TEST_CONTEXT; // its own run, reporting in TAP, not as a file of this one
    const r = spawnSync(SIN_RED, [process.execPath, '--test', `--test-name-pattern=^${SIN_RED_REAL}$`, fileURLToPath(import.meta.url)],
      { env, encoding: 'utf8', timeout: 110000 });
    const salida = `${r.stdout}${r.stderr}`;
    assert.equal(r.status, 0, salida);
    assert.match(salida, /^# pass 1$/m, salida);
    return;
  }
  const d = await lanzar('canal.mjs', { espera: 20000, importar: CPU_AL_HANDSHAKE });
  try {
    assert.ok(d.puerto, `no handshake: ${d.stderr}`);
    // Node's own start is about 0.3 s of it and the library (about 1 s more) loads
    // after the handshake. Under a quarter of the 4 s, a machine that gives the daemon
    // a quarter of one processor still sees it in time.
    const cpu = Number(fs.readFileSync(path.join(d.canal, 'canal.hs.cpu'), 'utf8'));
    assert.ok(cpu > 0 && cpu < 1000, `${cpu} ms of processor time before the handshake`);
    // Right after the handshake the daemon evaluates the library, and its loop answers
    // nothing until that is done: on a busy machine, seconds. The exchanges are
    // checked for what they carry; how fast the journal answers is diario-carga's.
    const pedirReal = (op, parametros) => pedir(d.puerto, d.token, op, parametros, { espera: 15000 });
    for (const op of ['qr', 'id_envio', 'eventos']) {
      const r = await pedirReal(op);
      assert.ok(r.pruebaValida, op);
      assert.equal(r.respuesta.nonce, d.nonce);
      assert.equal(r.respuesta.pid, d.hijo.pid);
      if (op === 'qr') assert.equal(r.respuesta.estado, 'ninguno', 'nothing connects before it is asked to');
      if (op === 'id_envio') assert.match(r.respuesta.id, /^\S+$/);
      if (op === 'eventos') assert.deepEqual(r.respuesta.eventos, []);
    }
    const envio = await pedirReal('enviar', { id: 'ABC', jid: '1@s.whatsapp.net', texto: 'x' });
    assert.equal(envio.respuesta.resultado, 'rechazado', 'not linked: a send it knows it did not make');
    assert.ok(!fs.existsSync(path.join(d.canal, 'sesion', 'creds.json')));
    // Asked to pair with no network, it answers at once; its library then tries, fails,
    // and it reports that it cannot connect.
    assert.equal((await pedirReal('vincular')).respuesta.estado, 'ninguno');
    let estado;
    for (const hasta = Date.now() + 15000; estado !== 'no_conecta' && Date.now() < hasta;) {
      await new Promise((r) => setTimeout(r, 100));
      estado = (await pedirReal('qr')).respuesta?.estado;
    }
    assert.equal(estado, 'no_conecta');
    // The library's own close, not a failure before it; then its retry 2 s later
    // fails the same way, and the daemon is still there to say so.
    assert.ok(registro(d.canal).cierres >= 1, fs.readFileSync(path.join(d.canal, 'canal.log'), 'utf8'));
    for (const hasta = Date.now() + 15000; registro(d.canal).cierres < 2 && Date.now() < hasta;) {
      await new Promise((r) => setTimeout(r, 100));
    }
    assert.equal(registro(d.canal).cierres, 2, fs.readFileSync(path.join(d.canal, 'canal.log'), 'utf8'));
    assert.deepEqual(registro(d.canal).otras, []);
    assert.equal((await pedirReal('qr')).respuesta.estado, 'no_conecta');
    assert.equal(d.hijo.exitCode, null);
  } finally {
    await d.parar();
  }
});

test('sealed login state: creds.json only once a login exists, every file sealed', async () => {
  const dir = path.join(carpetaTemporal(), 'sesion');
  const clave = crypto.randomBytes(32).toString('hex');
  const a = await estadoSellado(dir, clave);
  await a.guardarCreds();
  assert.ok(!fs.existsSync(path.join(dir, 'creds.json')), 'no login yet');
  await a.state.keys.set({ 'pre-key': { 1: { public: Buffer.from([1, 2, 3]) } } });
  a.state.creds.me = { id: '34600000000:1@s.whatsapp.net' };
  await a.guardarCreds();
  const crudo = fs.readFileSync(path.join(dir, 'creds.json'));
  assert.equal(crudo[0], 0x8b);
  assert.ok(JSON.parse(abrirSobre(clave, 'sesion:creds.json', crudo).toString()).me);
  const b = await estadoSellado(dir, clave);
  assert.equal(b.state.creds.me.id, '34600000000:1@s.whatsapp.net');
  assert.deepEqual([...(await b.state.keys.get('pre-key', ['1']))['1'].public], [1, 2, 3]);
  b.borrar();
  assert.deepEqual(fs.readdirSync(dir), []);
});

test('library events map to journal records', () => {
  const largo = { low: 1700000000, high: 0, unsigned: true, toNumber: () => 1700000000 };
  const r = mapearMensaje({
    key: { remoteJid: '123@lid', remoteJidAlt: '34600000000@s.whatsapp.net', fromMe: false, id: 'ID1', participant: undefined },
    message: { imageMessage: { caption: 'hola', mimetype: 'image/jpeg', fileSha256: Buffer.from([0xde, 0xad]), jpegThumbnail: Buffer.alloc(5000), fileLength: largo } },
    messageTimestamp: largo,
    pushName: 'Ana',
  });
  assert.deepEqual(r, {
    key: { remoteJid: '123@lid', remoteJidAlt: '34600000000@s.whatsapp.net', participant: null, participantAlt: null, fromMe: false, id: 'ID1' },
    message: { imageMessage: { caption: 'hola', mimetype: 'image/jpeg', fileSha256: '3q0=', fileLength: 1700000000 } },
    messageTimestamp: 1700000000,
    pushName: 'Ana',
  });
  assert.deepEqual(mapearActualizaciones([
    { key: { id: 'A', fromMe: true, remoteJid: 'j' }, update: { status: 3 } },
    { key: { id: 'B' }, update: { message: { editedMessage: { message: { conversation: 'nuevo' } } } } },
    { key: { id: 'C' }, update: { starred: true } },
  ]).map((u) => [u.key.id, u.update]), [
    ['A', { status: 3 }],
    ['B', { message: { editedMessage: { message: { conversation: 'nuevo' } } } }],
  ]);
  assert.deepEqual(medioDe({ ephemeralMessage: { message: { viewOnceMessageV2: { message: { imageMessage: { mimetype: 'image/png', fileLength: 10 } } } } } }),
    { clase: 'imageMessage', mime: 'image/png', bytes: 10 });
  assert.equal(medioDe({ conversation: 'hola' }), null);
  assert.equal(aJson(10n), '10');
});

test('send ids are fresh, trimmed and in the library form', () => {
  const ids = new Set(Array.from({ length: 1000 }, nuevoIdEnvio));
  assert.equal(ids.size, 1000);
  for (const id of ids) assert.match(id, /^3EB0[0-9A-F]{36}$/);
});

test('incoming media: parked sealed and announced after the message; oversized or failed ones skipped', async () => {
  const carpeta = carpetaTemporal();
  const clave = crypto.randomBytes(32).toString('hex');
  const diario = new Diario(carpeta, clave);
  const foto = crypto.randomBytes(2048);
  let descargas = 0;
  const aparcar = crearAparcador({
    carpeta, clave, diario, anotar: () => {},
    descargar: async (m) => {
      descargas++;
      if (m.key.id === 'ROTO') throw new Error('sin red');
      return m.key.id === 'GRANDE-REAL' ? Buffer.alloc(5_242_881) : foto;
    },
  });
  const msg = (id, fileLength, mimetype = 'image/jpeg') => ({ key: { id }, message: { imageMessage: { mimetype, fileLength } } });
  diario.agregar('notify', mapearMensaje(msg('F1', 2048)));
  assert.equal(await aparcar(msg('F1', 2048)), true);
  assert.equal(await aparcar(msg('GRANDE', 5_242_881)), false);
  assert.equal(descargas, 1, 'a declared oversize is never downloaded');
  assert.equal(await aparcar(msg('GRANDE-REAL', undefined)), false);
  assert.equal(await aparcar(msg('ROTO', 10)), false);
  assert.equal(await aparcar({ key: { id: 'T' }, message: { conversation: 'hola' } }), false);
  assert.deepEqual(diario.pendientes.map((p) => [p.seq, p.tipo]), [[1, 'notify'], [2, 'medio']]);
  const { medio, key } = diario.pendientes[1].record;
  assert.equal(key.id, 'F1');
  assert.ok(medio.archivo.endsWith('.jpg'));
  assert.equal(medio.bytes, 2048);
  assert.equal(medio.sha256, crypto.createHash('sha256').update(foto).digest('hex'));
  assert.deepEqual(abrirSobre(clave, `medio:${medio.archivo}`, fs.readFileSync(path.join(carpeta, 'medios', medio.archivo))), foto);
  assert.deepEqual(fs.readdirSync(path.join(carpeta, 'medios')), [medio.archivo]);
});

test('a medium is announced under its own sender: the media record carries the message key\'s chat, participant and direction', async () => {
  const carpeta = carpetaTemporal();
  const clave = crypto.randomBytes(32).toString('hex');
  const diario = new Diario(carpeta, clave);
  const aparcar = crearAparcador({ carpeta, clave, diario, anotar: () => {}, descargar: async () => crypto.randomBytes(64) });
  const claves = [
    { remoteJid: '50688776655@s.whatsapp.net', fromMe: false, id: '3EB0AA' },
    { remoteJid: '120363025246125486@g.us', participant: '1234567890@lid', participantAlt: '50611112222@s.whatsapp.net', fromMe: false, id: '3EB0AA' },
    { remoteJid: '99887766554433@lid', remoteJidAlt: '50633334444@s.whatsapp.net', fromMe: true, participant: null, id: '3EB0BB' },
  ];
  for (const key of claves) assert.equal(await aparcar({ key, message: { imageMessage: { mimetype: 'image/png' } } }), true);
  const llaves = diario.pendientes.map((p) => p.record.key);
  assert.deepEqual(llaves, [
    { remoteJid: '50688776655@s.whatsapp.net', fromMe: false, id: '3EB0AA' },
    { remoteJid: '120363025246125486@g.us', participant: '1234567890@lid', participantAlt: '50611112222@s.whatsapp.net', fromMe: false, id: '3EB0AA' },
    { remoteJid: '99887766554433@lid', remoteJidAlt: '50633334444@s.whatsapp.net', fromMe: true, id: '3EB0BB' },
  ]);
});
