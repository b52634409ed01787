// ocr.mjs: a real recognition of pages rendered by the test (a JPEG and a BMP made with
// ImageMagick) with Debian's Spanish language data; the network closed in the main
// thread and in the engine's worker; an engine told to download that is stopped and
// reported as RED_PROHIBIDA; the refused requests; and nothing but the answer line on
// standard output, nothing written to the language folder, the working folder or HOME.
import assert from 'node:assert/strict';
import { spawn, spawnSync } from 'node:child_process';
import fs from 'node:fs';
import net from 'node:net';
import os from 'node:os';
import path from 'node:path';
import { after, before, test } from 'node:test';
import { fileURLToPath } from 'node:url';

import { leerPedido } from '../ocr.mjs';

const SIDECAR = path.dirname(path.dirname(fileURLToPath(import.meta.url)));
const CONVERT = '/usr/bin/convert';
const DEBIAN_SPA = '/usr/share/tesseract-ocr/5/tessdata/spa.traineddata';
const enCi = !['', '0', 'false'].includes(process.env.CI ?? '');

let raiz;
let modelos;
let hogar;

before(() => {
  raiz = fs.mkdtempSync(path.join(os.tmpdir(), 'tl-ocr-'));
  modelos = path.join(raiz, 'modelos', 'tessdata');
  hogar = path.join(raiz, 'h');
  fs.mkdirSync(modelos, { recursive: true });
  fs.mkdirSync(hogar);
  if (fs.existsSync(DEBIAN_SPA)) fs.copyFileSync(DEBIAN_SPA, path.join(modelos, 'spa.traineddata'));
});
after(() => fs.rmSync(raiz, { recursive: true, force: true }));

// Skips without the machine's part, except under CI, whose set-up installs it.
function requiere(t, condicion, motivo) {
  if (condicion) return true;
  if (enCi) assert.fail(`falta en CI: ${motivo}`);
  t.skip(motivo);
  return false;
}

// ocr.mjs (or another script) as the back end runs it: in the sidecar folder, the
// request on standard input, both outputs collected.
function correr(pedido, { script = 'ocr.mjs', env = {} } = {}) {
  return new Promise((resolver) => {
    const hijo = spawn(process.execPath, [path.join(SIDECAR, script)], {
      cwd: SIDECAR,
      env: { ...process.env, HOME: hogar, ...env },
      stdio: ['pipe', 'pipe', 'pipe'],
    });
    let salida = '';
    let errores = '';
    hijo.stdout.on('data', (t) => { salida += t; });
    hijo.stderr.on('data', (t) => { errores += t; });
    hijo.on('close', (codigo) => resolver({ codigo, salida, errores }));
    hijo.stdin.end(typeof pedido === 'string' ? pedido : JSON.stringify(pedido));
  });
}

// The answer, after checking it is the one line on standard output.
function respuesta({ salida }) {
  const lineas = salida.split('\n');
  assert.equal(lineas.length, 2, `una sola línea en la salida: ${JSON.stringify(salida)}`);
  assert.equal(lineas[1], '');
  return JSON.parse(lineas[0]);
}

const listado = (carpeta) => fs.readdirSync(carpeta).sort();

// A loopback TCP server that counts the connections it gets; `cerrar` ends it.
async function servidorQueCuenta() {
  const s = { conexiones: 0 };
  const servidor = net.createServer((c) => {
    s.conexiones += 1;
    c.destroy();
  });
  await new Promise((r) => servidor.listen(0, '127.0.0.1', r));
  s.puerto = servidor.address().port;
  s.cerrar = () => servidor.close();
  return s;
}

function renderizar(nombre, lineas) {
  const args = ['-size', '1000x240', 'xc:white', '-font', 'DejaVu-Sans', '-pointsize', '34', '-fill', 'black'];
  lineas.forEach((l, i) => args.push('-annotate', `+30+${70 + i * 80}`, l));
  const destino = path.join(raiz, nombre);
  const formato = nombre.endsWith('.bmp') ? ['-type', 'TrueColor', `BMP3:${destino}`] : [destino];
  const r = spawnSync(CONVERT, [...args, ...formato]);
  assert.equal(r.status, 0, String(r.stderr));
  return fs.readFileSync(destino).toString('base64');
}

test('reads a JPEG page and a BMP page with the Debian language data, writing nothing', async (t) => {
  if (!requiere(t, fs.existsSync(CONVERT), 'sin ImageMagick')) return;
  if (!requiere(t, fs.existsSync(DEBIAN_SPA), 'sin tesseract-ocr-spa')) return;
  const antesSidecar = listado(SIDECAR);
  const pedido = {
    idioma: 'spa',
    imagenes: [
      { b64: renderizar('p1.jpg', ['Factura número 4721 del almacén', 'Total a pagar: doscientos pesos']), pagina: 1 },
      { b64: renderizar('p3.bmp', ['Recibo de entrega en mostrador', 'Firma del cliente conforme']), pagina: 3 },
    ],
    modelos,
  };
  const corrida = await correr(pedido);
  const r = respuesta(corrida);
  assert.equal(r.ok, true, corrida.errores);
  assert.equal(corrida.codigo, 0);
  assert.equal(r.idioma, 'spa');
  assert.deepEqual(r.paginas.map((p) => p.pagina), [1, 3]);
  for (const palabra of ['Factura', '4721', 'almacén', 'doscientos']) assert.match(r.paginas[0].texto, new RegExp(palabra));
  for (const palabra of ['Recibo', 'entrega', 'mostrador', 'cliente']) assert.match(r.paginas[1].texto, new RegExp(palabra));
  for (const p of r.paginas) assert.ok(p.confianza > 60 && p.confianza <= 100, `confianza ${p.confianza}`);
  assert.ok(r.puertas_cerradas > 40, `puertas ${r.puertas_cerradas}`);
  assert.ok(Number.isInteger(r.ms));
  assert.doesNotMatch(corrida.errores, /RED_PROHIBIDA/);
  // No cache, no download: the folders are as they were.
  assert.deepEqual(listado(modelos), ['spa.traineddata']);
  assert.deepEqual(listado(SIDECAR), antesSidecar);
  assert.deepEqual(listado(hogar), []);
});

test('every network entry point is closed in the main thread and in a worker', async () => {
  const servidor = await servidorQueCuenta();
  const port = servidor.puerto;
  try {
    const corrida = await correr('', { script: 'pruebas/ocr-red-intentos.mjs', env: { TL_OCR_RED_PUERTO: String(port) } });
    const r = respuesta(corrida);
    const nombres = Object.keys(r.principal);
    assert.ok(nombres.length >= 19);
    for (const donde of ['principal', 'hilo']) {
      for (const nombre of nombres) assert.equal(r[donde][nombre], 'parada', `${donde}: ${nombre}`);
    }
    assert.equal(corrida.errores.match(/^RED_PROHIBIDA: /gm).length, 2 * nombres.length);
    // Console output of both threads went to standard error.
    assert.match(corrida.errores, /ruido del principal\nmás ruido/);
    assert.match(corrida.errores, /ruido del hilo/);
    // The server does count connections: ours is the only one.
    await new Promise((r) => net.connect(port, '127.0.0.1').on('close', r).on('error', r));
    assert.equal(servidor.conexiones, 1);
  } finally {
    servidor.cerrar();
  }
});

test('an engine that tries to download its language is stopped and reported', async (t) => {
  if (!requiere(t, fs.existsSync(DEBIAN_SPA), 'sin tesseract-ocr-spa')) return;
  const servidor = await servidorQueCuenta();
  const port = servidor.puerto;
  try {
    const pedido = { idioma: 'spa', imagenes: [{ b64: 'AAAA', pagina: 1 }], modelos };
    const corrida = await correr(pedido, { script: 'pruebas/ocr-con-red.mjs', env: { TL_OCR_RED_PUERTO: String(port) } });
    const r = respuesta(corrida);
    assert.equal(r.ok, false);
    assert.equal(r.codigo, 'RED_PROHIBIDA');
    assert.match(r.motivo, new RegExp(`fetch https://127\\.0\\.0\\.1:${port}/tessdata/spa\\.traineddata`));
    assert.match(corrida.errores, /^RED_PROHIBIDA: fetch /m);
    assert.equal(corrida.codigo, 1);
    assert.equal(servidor.conexiones, 0);
  } finally {
    servidor.cerrar();
  }
});

test('refused requests answer with their code', async () => {
  const b64 = 'AAAA';
  const malos = [
    ['{no', /no es JSON/],
    [{ idioma: 'fra', imagenes: [{ b64, pagina: 1 }], modelos: '/m' }, /idioma/],
    [{ idioma: 'spa', imagenes: [{ b64, pagina: 1 }], modelos: 'relativa' }, /modelos/],
    [{ idioma: 'spa', imagenes: [{ b64, pagina: 1 }], modelos: 'https://ejemplo.invalid/tessdata' }, /modelos/],
    [{ idioma: 'spa', imagenes: [], modelos: '/m' }, /imagenes/],
    [{ idioma: 'spa', imagenes: [{ b64, pagina: -1 }], modelos: '/m' }, /imagenes/],
    [{ idioma: 'spa', imagenes: [{ pagina: 1 }], modelos: '/m' }, /imagenes/],
    [null, /idioma/],
  ];
  for (const [pedido, motivo] of malos) {
    const texto = typeof pedido === 'string' ? pedido : JSON.stringify(pedido);
    assert.throws(() => leerPedido(texto), (e) => e.codigo === 'PEDIDO_ILEGIBLE' && motivo.test(e.message), texto);
  }
  // Through the program: the answer line, and no engine started.
  let r = respuesta(await correr('{no'));
  assert.deepEqual([r.ok, r.codigo], [false, 'PEDIDO_ILEGIBLE']);
  r = respuesta(await correr({ idioma: 'eng', imagenes: [{ b64, pagina: 1 }], modelos }));
  assert.deepEqual([r.ok, r.codigo], [false, 'SIN_IDIOMA']);
  assert.match(r.motivo, /eng\.traineddata/);
});

test('an image the engine cannot read fails the run as MOTOR', async (t) => {
  if (!requiere(t, fs.existsSync(DEBIAN_SPA), 'sin tesseract-ocr-spa')) return;
  const b64 = Buffer.from('no es una imagen').toString('base64');
  const corrida = await correr({ idioma: 'spa', imagenes: [{ b64, pagina: 1 }], modelos });
  const r = respuesta(corrida);
  assert.deepEqual([r.ok, r.codigo], [false, 'MOTOR']);
  assert.equal(corrida.codigo, 1);
  assert.deepEqual(listado(modelos), ['spa.traineddata']);
});
