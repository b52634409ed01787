import type { DefinicionMigracion } from './tipos';

// The single row that says which agent owns the WhatsApp channel.
export const migracion: DefinicionMigracion = {
  id: 26,
  name: '026_canal',
  sube: [
    `CREATE TABLE lunvare_canal (
  id TEXT PRIMARY KEY CHECK (id = 'local'),
  agente_id TEXT NOT NULL REFERENCES lunvare_agentes(id) ON DELETE CASCADE CHECK (length(agente_id) > 0),
  created_at TEXT NOT NULL,
  updated_at TEXT NOT NULL
)`,
  ],
  baja: ['DROP TABLE lunvare_canal'],
};
