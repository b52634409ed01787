import assert from 'node:assert/strict';
import { spawnSync } from 'node:child_process';
import path from 'node:path';
import { test } from 'node:test';
import { fileURLToPath } from 'node:url';

const script = path.join(path.dirname(fileURLToPath(import.meta.url)), '..', 'validar.mjs');
const correr = (entrada) => spawnSync(process.execPath, [script], { input: entrada, encoding: 'utf8', timeout: 20000 });

const ctx = {
  agente: { context: '', customer_journey: '', name: 'Ana' },
  apagados: [],
  canal: 'whatsapp',
  contacto: '',
  corpus: '',
  historia: [{ content: 'hola, soy Marta', role: 'user' }],
  mensajeUsuario: 'hola, soy Marta',
};

test('a request is answered with one JSON line and exit 0', () => {
  const r = correr(JSON.stringify({ ctx, texto: 'Hola, Marta. Hola, Zodaz. Te aviso cuando llegue.' }));
  assert.equal(r.status, 0, r.stderr);
  assert.ok(r.stdout.endsWith('\n'));
  assert.equal(r.stdout.split('\n').length, 2);
  const respuesta = JSON.parse(r.stdout);
  assert.equal(respuesta.texto, 'Hola, Marta. Hola.');
  assert.deepEqual(respuesta.acciones.map((a) => a.guard), ['nombre_no_confirmado', 'promesa_infactible']);

  const apagado = JSON.parse(correr(JSON.stringify({ ctx: { ...ctx, apagados: ['promesa_infactible'] }, texto: 'Listo. Te aviso cuando llegue.' })).stdout);
  assert.deepEqual(apagado, { texto: 'Listo. Te aviso cuando llegue.', acciones: [] });
});

test('an unreadable request is a fallo line and a non-zero exit', () => {
  for (const entrada of ['', '{"ctx":', '[1,2]', 'null', '{"ctx":{}}', '{"texto":5}']) {
    const r = correr(entrada);
    assert.notEqual(r.status, 0, entrada);
    const lineas = r.stdout.split('\n');
    assert.equal(lineas.length, 2, entrada);
    const respuesta = JSON.parse(lineas[0]);
    assert.equal(typeof respuesta.fallo, 'string', entrada);
    assert.ok(respuesta.fallo.length > 0);
    assert.equal(respuesta.texto, undefined);
  }
});

test('a large request is read to its end', () => {
  const corpus = 'x'.repeat(20000);
  const texto = `${'palabra '.repeat(30000)}Listo. Te aviso cuando llegue.`;
  const r = correr(JSON.stringify({ ctx: { ...ctx, corpus }, texto }));
  assert.equal(r.status, 0, r.stderr);
  assert.ok(JSON.parse(r.stdout).texto.endsWith('Listo.'));
});
