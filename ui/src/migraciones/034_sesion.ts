import type { DefinicionMigracion } from './tipos';

// The single set of sign-in tokens of the front end's cloud features.
export const migracion: DefinicionMigracion = {
  id: 34,
  name: '034_sesion',
  sube: [
    `CREATE TABLE lunvare_sesion (
  id TEXT PRIMARY KEY CHECK (id = 'local'),
  access_token TEXT NOT NULL CHECK (length(access_token) > 0),
  refresh_token TEXT NOT NULL CHECK (length(refresh_token) > 0),
  expira_en TEXT NOT NULL,
  created_at TEXT NOT NULL,
  updated_at TEXT NOT NULL
)`,
  ],
  baja: ['DROP TABLE lunvare_sesion'],
};
