// embed.mjs on a tiny model the tests make (modelo-diminuto.mjs): the start line, the
// answers' order and norms, padding that changes nothing, the failures it reports, and
// its end when its input ends. A test on the real model runs only when
// TL_MODELO_BGE_M3 names a folder holding its three files.
import assert from 'node:assert/strict';
import { spawn } from 'node:child_process';
import fs from 'node:fs';
import os from 'node:os';
import path from 'node:path';
import readline from 'node:readline';
import { after, before, test } from 'node:test';
import { fileURLToPath } from 'node:url';

import { cargarMotor } from '../embed.mjs';
import { escribirModelo, filaDeTabla, vocabulario } from './modelo-diminuto.mjs';

const script = path.join(path.dirname(fileURLToPath(import.meta.url)), '..', 'embed.mjs');
let raiz;
let carpeta;

before(() => {
  raiz = fs.mkdtempSync(path.join(os.tmpdir(), 'tl-embed-'));
  carpeta = path.join(raiz, 'bge-m3');
  escribirModelo(carpeta);
});
after(() => fs.rmSync(raiz, { recursive: true, force: true }));

// embed.mjs as the back end runs it: lines in, lines out.
function lanzar() {
  const hijo = spawn(process.execPath, [script], { cwd: path.dirname(script), stdio: ['pipe', 'pipe', 'ignore'] });
  const lineas = [];
  const esperando = [];
  readline.createInterface({ input: hijo.stdout }).on('line', (l) => {
    if (esperando.length) esperando.shift()(l);
    else lineas.push(l);
  });
  const fin = new Promise((resolver) => hijo.on('exit', (codigo, senal) => resolver({ codigo, senal })));
  return {
    hijo,
    fin,
    enviar: (objeto) => hijo.stdin.write(`${typeof objeto === 'string' ? objeto : JSON.stringify(objeto)}\n`),
    linea: () =>
      new Promise((resolver, rechazar) => {
        if (lineas.length) return resolver(lineas.shift());
        const t = setTimeout(() => rechazar(new Error('sin línea a tiempo')), 20000);
        esperando.push((l) => {
          clearTimeout(t);
          resolver(l);
        });
      }),
  };
}

async function arrancado(dir = carpeta) {
  const s = lanzar();
  s.enviar({ dir_modelos: dir });
  return { ...s, inicio: await s.linea() };
}

const norma = (v) => Math.sqrt(v.reduce((a, x) => a + x * x, 0));
const cerca = (a, b, tolerancia = 1e-5) => a.length === b.length && a.every((x, i) => Math.abs(x - b[i]) <= tolerancia);

test('the start line, then 32 texts give 32 unit vectors in order, each as it is alone', async () => {
  const s = await arrancado();
  try {
    assert.equal(s.inicio, '{"dim":1024,"listo":true}');
    const textos = Array.from({ length: 32 }, (_, i) => `hola ${'mundo '.repeat(i)}pedido ${i}`);
    s.enviar({ id: 'a'.repeat(32), textos });
    const linea = await s.linea();
    assert.ok(linea.startsWith('{"id":'), 'keys in byte order');
    const { id, vectores } = JSON.parse(linea);
    assert.equal(id, 'a'.repeat(32));
    assert.equal(vectores.length, 32);
    for (const v of vectores) {
      assert.equal(v.length, 1024);
      assert.ok(Math.abs(norma(v) - 1) < 1e-6, `norm ${norma(v)}`);
    }
    // Order, and padding that changes nothing: a text alone gives its vector in the batch.
    for (const i of [0, 13, 31]) {
      s.enviar({ id: `solo${i}`, textos: [textos[i]] });
      const solo = JSON.parse(await s.linea());
      assert.equal(solo.id, `solo${i}`);
      assert.ok(cerca(solo.vectores[0], vectores[i]), `text ${i}`);
    }
    s.enviar({ id: 'dos', textos: ['el precio del envío', 'el precio del envío', 'el horario'] });
    const dos = JSON.parse(await s.linea()).vectores;
    assert.deepEqual(dos[0], dos[1]);
    assert.ok(!cerca(dos[0], dos[2]));
  } finally {
    s.hijo.kill();
  }
});

test('requests it cannot serve are answered with fallo and the same id, and it goes on', async () => {
  const s = await arrancado();
  try {
    const casos = [
      [{ id: 'x1', textos: [] }, '{"fallo":"textos: de 1 a 32 textos","id":"x1"}'],
      [{ id: 'x2', textos: Array(33).fill('a') }, '{"fallo":"textos: de 1 a 32 textos","id":"x2"}'],
      [{ id: 'x3', textos: ['a', 7] }, '{"fallo":"textos: de 1 a 32 textos","id":"x3"}'],
      [{ id: 'x4' }, '{"fallo":"textos: de 1 a 32 textos","id":"x4"}'],
    ];
    for (const [pedido, esperado] of casos) {
      s.enviar(pedido);
      assert.equal(await s.linea(), esperado);
    }
    s.enviar('{no es json');
    const ilegible = JSON.parse(await s.linea());
    assert.equal(ilegible.id, null);
    assert.match(ilegible.fallo, /^pedido ilegible: /);
    s.enviar({ id: 'bien', textos: ['hola'] });
    assert.equal(JSON.parse(await s.linea()).vectores.length, 1);
  } finally {
    s.hijo.kill();
  }
});

test('a folder without the model, or a configuration line that is not one, is not ready and says why', async () => {
  const vacia = path.join(raiz, 'vacia');
  fs.mkdirSync(vacia);
  const sin = await arrancado(vacia);
  const r = JSON.parse(sin.inicio);
  assert.equal(r.listo, false);
  assert.match(r.fallo, /tokenizer_config\.json/);
  assert.ok(sin.inicio.startsWith('{"fallo":'));
  sin.hijo.stdin.end();
  assert.deepEqual(await sin.fin, { codigo: 0, senal: null });

  const otra = lanzar();
  otra.enviar({ carpeta: carpeta });
  assert.deepEqual(JSON.parse(await otra.linea()), { fallo: 'configuración: dir_modelos no es un texto', listo: false });
  otra.hijo.stdin.end();
  await otra.fin;
});

test('it ends within a second of its input ending, ready or still loading', async () => {
  let antes = Date.now();
  const listo = await arrancado();
  // What Node takes here to start the script and load the tiny model, under this
  // machine's load: a process whose input ends while it starts may spend that first.
  const arranque = Date.now() - antes;
  antes = Date.now();
  listo.hijo.stdin.end();
  assert.deepEqual(await listo.fin, { codigo: 0, senal: null });
  assert.ok(Date.now() - antes < 1000, `${Date.now() - antes} ms`);

  const cargando = lanzar();
  cargando.enviar({ dir_modelos: carpeta });
  antes = Date.now();
  cargando.hijo.stdin.end();
  assert.deepEqual(await cargando.fin, { codigo: 0, senal: null });
  assert.ok(Date.now() - antes < arranque + 1000, `${Date.now() - antes} ms, ${arranque} ms to start`);
});

test('a model without a pooled output gives the first token’s row, normalised', async () => {
  const tokens = path.join(raiz, 'solo-tokens');
  escribirModelo(tokens, { soloTokens: true });
  const motor = await cargarMotor(tokens);
  assert.equal(motor.salida, 'token_embeddings');
  assert.equal(motor.dimension, 1024);
  const [v] = await motor.vectorizar(['hola mundo']);
  const inicio = vocabulario.findIndex(([t]) => t === '<s>');
  const fila = Array.from(filaDeTabla(inicio));
  assert.ok(cerca(v, fila.map((x) => x / norma(fila))));
});

test('another dimension is declared as it is', async () => {
  const chica = path.join(raiz, 'dim-8');
  escribirModelo(chica, { dimension: 8 });
  const s = await arrancado(chica);
  assert.equal(s.inicio, '{"dim":8,"listo":true}');
  s.hijo.stdin.end();
  await s.fin;
});

const real = process.env.TL_MODELO_BGE_M3;
test('the real model: 1024 dimensions from its pooled output', { skip: !real && 'TL_MODELO_BGE_M3 no nombra la carpeta del modelo' }, async () => {
  const motor = await cargarMotor(real);
  assert.equal(motor.salida, 'sentence_embedding');
  assert.equal(motor.dimension, 1024);
  const [a, b, c] = await motor.vectorizar(['¿Cuál es el horario de la tienda?', '¿A qué hora abren?', 'El gato duerme.']);
  const producto = (x, y) => x.reduce((s, v, i) => s + v * y[i], 0);
  assert.ok(Math.abs(norma(a) - 1) < 1e-5);
  assert.ok(producto(a, b) > producto(a, c), 'two questions about opening hours are nearer than an unrelated line');
});
