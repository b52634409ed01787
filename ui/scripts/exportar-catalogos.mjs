// Writes the six translation catalogues (src/i18n/catalogos) as JSON for the window's
// end-to-end runs, which read what the page shows against the chosen language:
//   node scripts/exportar-catalogos.mjs OUT.json
// The output is {code: {dotted key: text}}, one entry per language of the selector.
// Vite's module runner loads the TypeScript sources, so the texts are read from the
// one place they are written.
import { mkdir, rename, writeFile } from 'node:fs/promises';
import { dirname, resolve } from 'node:path';
import { fileURLToPath } from 'node:url';

const raiz = resolve(dirname(fileURLToPath(import.meta.url)), '..');
const destino = process.argv[2];
if (!destino) {
  console.error('uso: node scripts/exportar-catalogos.mjs SALIDA.json');
  process.exit(2);
}

let vite;
try {
  vite = await import('vite');
} catch (e) {
  console.error(`exportar-catalogos: no se pudo cargar vite (${e.message}); instalá las dependencias con "npm ci" en ui/`);
  process.exit(1);
}

const { module: modulo } = await vite.runnerImport(resolve(raiz, 'src/i18n/traducciones.ts'), {
  root: raiz,
  configFile: false,
  logLevel: 'error',
});

function aplanar(arbol, prefijo, salida) {
  for (const [clave, valor] of Object.entries(arbol)) {
    if (typeof valor === 'string') salida[prefijo + clave] = valor;
    else aplanar(valor, `${prefijo}${clave}.`, salida);
  }
  return salida;
}

const planos = Object.fromEntries(Object.entries(modulo.CATALOGOS).map(([codigo, arbol]) => [codigo, aplanar(arbol, '', {})]));
const salida = resolve(destino);
await mkdir(dirname(salida), { recursive: true });
// Written beside the target and renamed, so a reader never sees half a file.
const temporal = `${salida}.${process.pid}.tmp`;
await writeFile(temporal, JSON.stringify(planos) + '\n');
await rename(temporal, salida);
