// The journal under load, through the protocol server both daemons use: a large
// backlog, a burst of arrivals and a slow disk must not make any `eventos` or
// `confirmar` answer miss the back end's 800 ms read limit. What the daemon decides
// of an answer's time is the work it does for it on its one thread and what it waits
// for; the rest is how much processor the machine gives it. So the test bounds each
// answer's processor time, and shows with a disk that stops answering that no
// exchange waits for the disk beyond `confirmar`'s own short wait.
import assert from 'node:assert/strict';
import crypto from 'node:crypto';
import { test } from 'node:test';

import { Diario, operacionesDiario, servir } from '../canal-protocolo.mjs';
import { carpetaTemporal, pedir } from './ayuda.mjs';

// Answers cost some milliseconds each (the largest, a compaction's, about 50); a
// re-sealing of the 10,000 pending records would cost more than 300.
const TOPE_CPU_MS = 200;
const dormir = (ms) => new Promise((r) => setTimeout(r, ms));
const registro = (n) => ({
  key: { remoteJid: '34600111222@s.whatsapp.net', fromMe: false, id: `3EB0${String(n).padStart(20, '0')}` },
  message: { conversation: `mensaje número ${n} de la cola` },
  messageTimestamp: 1765832400 + n,
});

test('10,000 pending, 200 arriving, a slow disk, then a stuck one: every eventos and confirmar answers, with little work', { timeout: 120000 }, async () => {
  const dir = carpetaTemporal();
  const clave = crypto.randomBytes(32).toString('hex');
  let d = new Diario(dir, clave);
  for (let i = 1; i <= 10000; i++) d.agregar('notify', registro(i));
  await d.volcado();

  // Every flush to disk takes 150 ms more: one fsync per append would hold the
  // records up far past the limit. While `atasco` is pending, flushes never end.
  let flushes = 0;
  let atasco = Promise.resolve();
  d = new Diario(dir, clave, { disco: { sincronizar: async (h) => { flushes++; await h.sync(); await dormir(150); await atasco; } } });
  assert.equal(d.pendientes.length, 10000);
  const ops = operacionesDiario(d);
  const token = crypto.randomBytes(32).toString('hex');
  const { servidor, puerto } = await servir({
    token, nonce: 'g1-p1-t1', manejar: (op, pet, { claves }) => (op === 'eventos' ? ops.eventos(claves) : ops.confirmar(pet)),
  });
  try {
    let llegadas = 0;
    const rafagas = (async () => {
      for (let r = 0; r < 20; r++) {
        for (let k = 0; k < 10; k++) d.agregar('notify', registro(10000 + ++llegadas));
        await dormir(20);
      }
    })();
    // The processor time of this whole process across the exchange: the client's and
    // the arrivals' share is small. The wait only keeps a lost answer from hanging.
    const costosas = [];
    const medir = async (op, parametros) => {
      const antes = process.cpuUsage();
      const r = await pedir(puerto, token, op, parametros, { espera: 15000 });
      const { user, system } = process.cpuUsage(antes);
      assert.ok(r.respuesta && r.pruebaValida, `${op}: ${r.error}`);
      const ms = (user + system) / 1000;
      if (ms > TOPE_CPU_MS) costosas.push(`${op} ${ms.toFixed(0)} ms`);
      return r.respuesta;
    };
    let siguiente = 1;
    for (let vuelta = 0; vuelta < 40; vuelta++) {
      const { eventos } = await medir('eventos');
      assert.ok(eventos.length > 0);
      assert.deepEqual(eventos.map((e) => e.seq), eventos.map((_, i) => siguiente + i), 'in order, nothing skipped');
      siguiente += eventos.length;
      // Half way, a large acknowledgement: the log is compacted meanwhile.
      const hasta = vuelta === 20 ? 9000 : eventos.at(-1).seq;
      if (vuelta === 20) siguiente = 9001;
      await medir('confirmar', { hasta });
    }
    await rafagas;
    await d.volcado();
    assert.deepEqual(costosas, []);
    assert.equal(llegadas, 200);
    assert.ok(flushes < 200, `appends are flushed in groups (${flushes} flushes)`);

    // The disk stops answering with a record on its way to it: both operations still
    // answer (`confirmar` after its own wait for its marker), and the record that is
    // not on disk is not handed out.
    let soltarDisco;
    atasco = new Promise((r) => { soltarDisco = r; });
    const antes = flushes;
    d.agregar('notify', registro(10201));
    while (flushes === antes) await dormir(5);
    const { eventos } = await medir('eventos');
    assert.equal(eventos[0].seq, siguiente);
    assert.ok(eventos.at(-1).seq <= 10200, 'record 10201 is not on disk yet');
    const hasta = eventos.at(-1).seq;
    assert.equal((await medir('confirmar', { hasta })).ok, true);
    assert.deepEqual(costosas, []);
    soltarDisco();
    await d.volcado();
    // Everything that arrived is on disk, after the acknowledged point.
    const otra = new Diario(dir, clave);
    assert.equal(otra.pendientes[0].seq, hasta + 1);
    assert.equal(otra.pendientes.at(-1).seq, 10201);
  } finally {
    servidor.close();
  }
});
