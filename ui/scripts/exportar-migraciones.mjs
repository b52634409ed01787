// Writes the schema's migrations (src/migraciones) as JSON for the back end's tests:
//   node scripts/exportar-migraciones.mjs OUT.json
// The output is an array of {id, name, sube, baja}, the statements exactly as the
// front end runs them. Vite's module runner loads the TypeScript sources, so the
// statements are read from the one place they are written.
import { exportar } from './exportar.mjs';

await exportar(
  'exportar-migraciones',
  'src/migraciones/index.ts',
  (m) => m.DEFINICIONES.map(({ id, name, sube, baja }) => ({ id, name, sube, baja })),
  { sangria: 1 },
);
