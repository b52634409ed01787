import type { DefinicionMigracion } from './tipos';

// One conversation per contact and agent.
export const migracion: DefinicionMigracion = {
  id: 7,
  name: '007_conversaciones',
  sube: [
    `CREATE TABLE lunvare_conversaciones (
  id TEXT PRIMARY KEY CHECK (length(id) > 0),
  contacto_id TEXT NOT NULL REFERENCES lunvare_contactos(id) ON DELETE CASCADE,
  agente_id TEXT NOT NULL REFERENCES lunvare_agentes(id) ON DELETE CASCADE,
  canal TEXT NOT NULL DEFAULT 'whatsapp' CHECK (canal IN ('whatsapp')),
  status TEXT NOT NULL DEFAULT 'active' CHECK (length(status) > 0),
  automatic INTEGER NOT NULL DEFAULT 1 CHECK (automatic IN (0, 1)),
  seen INTEGER NOT NULL DEFAULT 0 CHECK (seen IN (0, 1)),
  last_interaction_at TEXT,
  created_at TEXT NOT NULL,
  updated_at TEXT NOT NULL,
  UNIQUE (contacto_id, agente_id)
)`,
  ],
  baja: ['DROP TABLE lunvare_conversaciones'],
};
