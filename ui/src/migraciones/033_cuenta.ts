import type { DefinicionMigracion } from './tipos';

// The single account row of the business, filled by the front end's sign-in. The
// e-mail is stored trimmed and in lower case; `pasos_vistos` is a JSON array.
export const migracion: DefinicionMigracion = {
  id: 33,
  name: '033_cuenta',
  sube: [
    `CREATE TABLE lunvare_cuenta (
  id TEXT PRIMARY KEY CHECK (id = 'local'),
  nombre TEXT NOT NULL CHECK (length(nombre) > 0),
  email TEXT NOT NULL CHECK (length(email) > 0) CHECK (email = trim(email)) CHECK (email = lower(email)),
  empresa TEXT NOT NULL CHECK (length(empresa) > 0),
  sitio TEXT NOT NULL DEFAULT '',
  verificado_en TEXT,
  remoto_id TEXT,
  pasos_vistos TEXT NOT NULL DEFAULT '[]' CHECK (json_valid(pasos_vistos)),
  created_at TEXT NOT NULL,
  updated_at TEXT NOT NULL
)`,
  ],
  baja: ['DROP TABLE lunvare_cuenta'],
};
