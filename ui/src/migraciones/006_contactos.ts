import type { DefinicionMigracion } from './tipos';

// One row per WhatsApp contact, shared by all agents: one contact per chat id.
export const migracion: DefinicionMigracion = {
  id: 6,
  name: '006_contactos',
  sube: [
    `CREATE TABLE lunvare_contactos (
  id TEXT PRIMARY KEY CHECK (length(id) > 0),
  canal TEXT NOT NULL DEFAULT 'whatsapp' CHECK (canal IN ('whatsapp')),
  jid TEXT NOT NULL CHECK (length(jid) > 0) CHECK (jid = trim(jid)),
  name TEXT,
  phone TEXT,
  whatsapp TEXT,
  email TEXT,
  description TEXT,
  is_primary INTEGER NOT NULL DEFAULT 0 CHECK (is_primary IN (0, 1)),
  position INTEGER NOT NULL DEFAULT 0 CHECK (position >= 0),
  created_at TEXT NOT NULL,
  updated_at TEXT NOT NULL,
  UNIQUE (canal, jid)
)`,
  ],
  baja: ['DROP TABLE lunvare_contactos'],
};
