// The journal under load, through the protocol server both daemons use: a large
// backlog, a burst of arrivals and a slow disk must not make any `eventos` or
// `confirmar` answer miss the back end's 800 ms read limit.
import assert from 'node:assert/strict';
import crypto from 'node:crypto';
import { performance } from 'node:perf_hooks';
import { test } from 'node:test';

import { Diario, operacionesDiario, servir } from '../canal-protocolo.mjs';
import { carpetaTemporal, pedir } from './ayuda.mjs';

const LIMITE_LECTURA_MS = 800;
const dormir = (ms) => new Promise((r) => setTimeout(r, ms));
const registro = (n) => ({
  key: { remoteJid: '34600111222@s.whatsapp.net', fromMe: false, id: `3EB0${String(n).padStart(20, '0')}` },
  message: { conversation: `mensaje número ${n} de la cola` },
  messageTimestamp: 1765832400 + n,
});

test('10,000 pending, 200 arriving, a slow disk: every eventos and confirmar answers in time', { timeout: 120000 }, async () => {
  const dir = carpetaTemporal();
  const clave = crypto.randomBytes(32).toString('hex');
  let d = new Diario(dir, clave);
  for (let i = 1; i <= 10000; i++) d.agregar('notify', registro(i));
  await d.volcado();

  // Every flush to disk takes 150 ms more: one fsync per append, or a re-sealing
  // rewrite per acknowledgement, would hold the answers up far past the limit.
  let flushes = 0;
  d = new Diario(dir, clave, { disco: { sincronizar: async (h) => { flushes++; await h.sync(); await dormir(150); } } });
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
    const lentas = [];
    const medir = async (op, parametros) => {
      const t0 = performance.now();
      const r = await pedir(puerto, token, op, parametros);
      const ms = performance.now() - t0;
      assert.ok(r.respuesta && r.pruebaValida, `${op}: ${r.error}`);
      if (ms > LIMITE_LECTURA_MS) lentas.push(`${op} ${ms.toFixed(0)} ms`);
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
    assert.deepEqual(lentas, []);
    assert.equal(llegadas, 200);
    assert.ok(flushes < 200, `appends are flushed in groups (${flushes} flushes)`);
    // Everything that arrived is on disk, after the acknowledged point.
    const otra = new Diario(dir, clave);
    assert.equal(otra.pendientes[0].seq, siguiente);
    assert.equal(otra.pendientes.at(-1).seq, 10200);
  } finally {
    servidor.close();
  }
});
