import type { DefinicionMigracion } from './tipos';

// One row per agent.
export const migracion: DefinicionMigracion = {
  id: 2,
  name: '002_agentes',
  sube: [
    `CREATE TABLE lunvare_agentes (
  id TEXT PRIMARY KEY CHECK (length(id) > 0),
  name TEXT NOT NULL CHECK (length(name) > 0),
  description TEXT NOT NULL DEFAULT '',
  greeting TEXT NOT NULL DEFAULT '',
  context TEXT NOT NULL DEFAULT '',
  cli TEXT NOT NULL CHECK (cli IN ('claude', 'codex')),
  cli_model TEXT,
  is_active INTEGER NOT NULL DEFAULT 1 CHECK (is_active IN (0, 1)),
  created_at TEXT NOT NULL,
  updated_at TEXT NOT NULL
)`,
  ],
  baja: ['DROP TABLE lunvare_agentes'],
};
