import type { DefinicionMigracion } from './tipos';

// The agent's persona blocks.
export const migracion: DefinicionMigracion = {
  id: 3,
  name: '003_persona',
  sube: [
    `CREATE TABLE lunvare_persona (
  id TEXT PRIMARY KEY CHECK (length(id) > 0),
  agente_id TEXT NOT NULL REFERENCES lunvare_agentes(id) ON DELETE CASCADE,
  kind TEXT NOT NULL CHECK (length(kind) > 0),
  category TEXT,
  title TEXT,
  content TEXT NOT NULL,
  is_active INTEGER NOT NULL DEFAULT 1 CHECK (is_active IN (0, 1)),
  source TEXT NOT NULL DEFAULT 'user',
  priority INTEGER NOT NULL DEFAULT 0,
  metadata TEXT NOT NULL DEFAULT '{}',
  expires_at TEXT,
  created_at TEXT NOT NULL,
  updated_at TEXT NOT NULL,
  updated_by TEXT
)`,
  ],
  baja: ['DROP TABLE lunvare_persona'],
};
