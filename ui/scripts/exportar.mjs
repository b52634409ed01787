// What the two exporters share: a TypeScript module of the front end loaded through
// Vite's module runner (so its values are read from the one place they are written),
// turned into a JSON value and written to the path given as the only argument.
//   await exportar('exportar-migraciones', 'src/migraciones/index.ts', (m) => …, { sangria: 1 })
import { mkdir, rename, writeFile } from 'node:fs/promises';
import { dirname, resolve } from 'node:path';
import { fileURLToPath } from 'node:url';

const raiz = resolve(dirname(fileURLToPath(import.meta.url)), '..');

export async function exportar(nombre, fuente, convertir, { sangria } = {}) {
  const destino = process.argv[2];
  if (!destino) {
    console.error(`uso: node scripts/${nombre}.mjs SALIDA.json`);
    process.exit(2);
  }
  let vite;
  try {
    vite = await import('vite');
  } catch (e) {
    console.error(`${nombre}: no se pudo cargar vite (${e.message}); instalá las dependencias con "npm ci" en ui/`);
    process.exit(1);
  }
  const { module: modulo } = await vite.runnerImport(resolve(raiz, fuente), { root: raiz, configFile: false, logLevel: 'error' });
  const salida = resolve(destino);
  await mkdir(dirname(salida), { recursive: true });
  // Written beside the target and renamed, so a reader never sees half a file.
  const temporal = `${salida}.${process.pid}.tmp`;
  await writeFile(temporal, JSON.stringify(convertir(modulo), null, sangria) + '\n');
  await rename(temporal, salida);
}
