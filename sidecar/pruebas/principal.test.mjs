import assert from 'node:assert/strict';
import { spawnSync } from 'node:child_process';
import fs from 'node:fs';
import path from 'node:path';
import { test } from 'node:test';
import { pathToFileURL } from 'node:url';

import { SIDECAR, carpetaTemporal } from './ayuda.mjs';

// Each shipped script, given an input it refuses, answers the way its main does: the
// proof that main ran. Refusals keep the runs short and need no model or network.
const guiones = [
  // The daemon without its stdin line: exit 64 and the reason on standard error.
  { script: 'canal.mjs', entrada: '', codigo: 64, salida: '', errores: /^canal: / },
  { script: 'validar.mjs', entrada: '', codigo: 1, salida: /^\{"fallo":"petición ilegible: / },
  { script: 'ocr.mjs', entrada: 'no es JSON', codigo: 1, salida: /^\{"ok":false,"codigo":"PEDIDO_ILEGIBLE"/ },
  // Its first line answered "not ready"; it ends when its input ends.
  { script: 'embed.mjs', entrada: '{"dir_modelos":"/no/hay/modelos"}\n', codigo: 0, salida: /^\{"fallo":".*","listo":false\}\n$/ },
];

function correr(argumentos, entrada, cwd) {
  const r = spawnSync(process.execPath, argumentos, { input: entrada, encoding: 'utf8', timeout: 60000, cwd });
  assert.equal(r.error, undefined);
  return r;
}

function comprobar(r, { codigo, salida, errores }, que) {
  assert.equal(r.status, codigo, `${que}: exit ${r.status}, stderr ${r.stderr}`);
  if (typeof salida === 'string') assert.equal(r.stdout, salida, que);
  else assert.match(r.stdout, salida, que);
  if (errores) assert.match(r.stderr, errores, que);
}

// The layouts the back end starts a script through: the build's link to this folder
// (here under a name with a blank and a percent sign, which a file URL escapes), the
// same started from inside it by a relative path, and a link to the file alone.
function disposiciones() {
  const raiz = carpetaTemporal();
  const programa = path.join(raiz, 'build 100%', 'src');
  fs.mkdirSync(programa, { recursive: true });
  const enlace = path.join(raiz, 'build 100%', 'sidecar');
  fs.symlinkSync(SIDECAR, enlace);
  const sueltos = path.join(raiz, 'sueltos');
  fs.mkdirSync(sueltos);
  for (const { script } of guiones) fs.symlinkSync(path.join(SIDECAR, script), path.join(sueltos, script));
  return [
    { que: 'the source folder', ruta: (s) => path.join(SIDECAR, s) },
    { que: 'a linked folder', ruta: (s) => path.join(enlace, s) },
    { que: 'a relative path inside a linked folder', ruta: (s) => s, cwd: enlace },
    { que: 'a path with ".." through the link', ruta: (s) => path.join(programa, '..', 'sidecar', s) },
    { que: 'a link to the file', ruta: (s) => path.join(sueltos, s) },
  ];
}

test('every script runs its main when started, whatever link its path goes through', () => {
  for (const d of disposiciones()) {
    for (const g of guiones) comprobar(correr([d.ruta(g.script)], g.entrada, d.cwd), g, `${g.script} from ${d.que}`);
  }
});

test('importing a script never runs its main, also from a linked folder', () => {
  const enlace = path.join(carpetaTemporal(), 'sidecar');
  fs.symlinkSync(SIDECAR, enlace);
  for (const carpeta of [SIDECAR, enlace]) {
    for (const { script, entrada } of guiones) {
      const url = pathToFileURL(path.join(carpeta, script)).href;
      const r = correr(['--input-type=module', '-e', `await import(${JSON.stringify(url)});`], entrada);
      comprobar(r, { codigo: 0, salida: '' }, `import of ${script} from ${carpeta}`);
    }
  }
});
