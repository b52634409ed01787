// Writes the schema's migrations (src/migraciones) as JSON for the back end's tests:
//   node scripts/exportar-migraciones.mjs OUT.json
// The output is an array of {id, name, sube, baja}, the statements exactly as the
// front end runs them. Vite's module runner loads the TypeScript sources, so the
// statements are read from the one place they are written.
import { mkdir, rename, writeFile } from 'node:fs/promises';
import { dirname, resolve } from 'node:path';
import { fileURLToPath } from 'node:url';

const raiz = resolve(dirname(fileURLToPath(import.meta.url)), '..');
const destino = process.argv[2];
if (!destino) {
  console.error('uso: node scripts/exportar-migraciones.mjs SALIDA.json');
  process.exit(2);
}

let vite;
try {
  vite = await import('vite');
} catch (e) {
  console.error(`exportar-migraciones: no se pudo cargar vite (${e.message}); instalá las dependencias con "npm ci" en ui/`);
  process.exit(1);
}

const { module: modulo } = await vite.runnerImport(resolve(raiz, 'src/migraciones/index.ts'), {
  root: raiz,
  configFile: false,
  logLevel: 'error',
});
const lista = modulo.DEFINICIONES.map(({ id, name, sube, baja }) => ({ id, name, sube, baja }));
const salida = resolve(destino);
await mkdir(dirname(salida), { recursive: true });
// Written beside the target and renamed, so a reader never sees half a file.
const temporal = `${salida}.${process.pid}.tmp`;
await writeFile(temporal, JSON.stringify(lista, null, 1) + '\n');
await rename(temporal, salida);
