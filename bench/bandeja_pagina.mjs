// The page's half of bench_bandeja: the front end's own code (its database client,
// its migration runner and the inbox's reads, loaded from ui/src by Vite's module
// runner) sending its commands through a bridge made of this process's standard
// input and output. So the benchmark times the very statements the page sends, in
// the order and with the parameters it sends them, and follows the page's own choices
// (a search's second statement only when its first found too few rows).
//
//   node bench/bandeja_pagina.mjs UI_FOLDER
//
// Each request is one line {"id", "cmd", "args": JSON text}; each answer one line
// {"id", "ok": JSON text} or {"id", "error"}. Besides the page's commands it sends
// "banco_datos" (fill the database; answers what to search and open), and
// "banco_empieza" {nombre} / "banco_termina" around each timed operation.
import { readFileSync } from 'node:fs';
import { join, resolve } from 'node:path';
import { createInterface } from 'node:readline';
import { pathToFileURL } from 'node:url';

const ui = resolve(process.argv[2] ?? '');
const repeticiones = Number(process.argv[3] ?? 5);

// Vite from the front end's own packages.
const paquete = JSON.parse(readFileSync(join(ui, 'node_modules/vite/package.json'), 'utf8'));
const entrada = typeof paquete.exports['.'] === 'string' ? paquete.exports['.'] : paquete.exports['.'].import;
const vite = await import(pathToFileURL(join(ui, 'node_modules/vite', entrada)).href);

// The bridge: the page finds it where the shell puts its own.
const pendientes = new Map();
let siguiente = 1;
const lineas = createInterface({ input: process.stdin });
lineas.on('line', (linea) => {
  const r = JSON.parse(linea);
  const p = pendientes.get(r.id);
  pendientes.delete(r.id);
  if ('error' in r) p.mal(new Error(r.error));
  else p.ok(JSON.parse(r.ok));
});
function enviar(cmd, args = {}) {
  const id = siguiente++;
  process.stdout.write(JSON.stringify({ id, cmd, args: JSON.stringify(args) }) + '\n');
  return new Promise((ok, mal) => pendientes.set(id, { ok, mal }));
}
globalThis.__TL__ = { invocar: enviar };

const cargar = async (ruta) =>
  (await vite.runnerImport(join(ui, ruta), { root: ui, configFile: false, logLevel: 'error' })).module;
const { cliente_db } = await cargar('src/datos/cliente_db.ts');
const { migrar } = await cargar('src/datos/migrar.ts');
const { MIGRACIONES } = await cargar('src/migraciones/index.ts');
const lista = await cargar('src/bandeja/lista.ts');
const mensajes = await cargar('src/bandeja/mensajes.ts');

const cliente = cliente_db();
await migrar(cliente, MIGRACIONES);
const datos = await enviar('banco_datos');

const TODAS = { pestana: 'todas', texto: '', agenteIds: null, tagIds: null };
const primera = { cursor: null, limite: 20 };
const contar = async (filtro) => {
  let desde = null;
  do desde = (await lista.contar_bandeja(cliente, filtro, desde)).siguiente;
  while (desde !== null);
};
const operaciones = [
  ['primera página', () => lista.leer_bandeja(cliente, TODAS, primera)],
  ['página siguiente', () => lista.leer_bandeja(cliente, TODAS, { cursor: datos.cursorMedio, limite: 20 })],
  ['búsqueda de un número', () => lista.leer_bandeja(cliente, { ...TODAS, texto: datos.numero }, primera)],
  ['búsqueda de un nombre', () => lista.leer_bandeja(cliente, { ...TODAS, texto: datos.nombre }, primera)],
  ['pestaña en espera', () => lista.leer_bandeja(cliente, { ...TODAS, pestana: 'en_espera' }, primera)],
  ['transcripto', () => mensajes.leer_mensajes(cliente, datos.conversacion, null, 20)],
  ['contadores', () => contar(TODAS)],
  ['contadores de la búsqueda', () => contar({ ...TODAS, texto: datos.nombre })],
];
for (let i = 0; i < repeticiones; i++) {
  for (const [nombre, operacion] of operaciones) {
    await enviar('banco_empieza', { nombre });
    await operacion();
    await enviar('banco_termina');
  }
}
lineas.close();
