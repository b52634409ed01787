import type { DefinicionMigracion } from './tipos';

// The ledger of applied migrations: the runner writes one row per migration.
export const migracion: DefinicionMigracion = {
  id: 1,
  name: '001_bitacora',
  sube: [
    `CREATE TABLE lunvare_schema_migrations (
  id INTEGER PRIMARY KEY CHECK (id > 0),
  name TEXT NOT NULL UNIQUE CHECK (length(name) > 0),
  applied_at TEXT NOT NULL
)`,
  ],
  baja: ['DROP TABLE lunvare_schema_migrations'],
};
