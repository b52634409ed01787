import type { DefinicionMigracion } from './tipos';

// The reply guards switched on per agent.
export const migracion: DefinicionMigracion = {
  id: 19,
  name: '019_agente_guards',
  sube: [
    `CREATE TABLE lunvare_agente_guards (
  agente_id TEXT NOT NULL REFERENCES lunvare_agentes(id) ON DELETE CASCADE CHECK (length(agente_id) > 0),
  guard_key TEXT NOT NULL CHECK (length(guard_key) > 0) CHECK (guard_key = trim(guard_key)),
  enabled INTEGER NOT NULL DEFAULT 1 CHECK (enabled IN (0, 1)),
  config TEXT NOT NULL DEFAULT '{}' CHECK (json_valid(config)),
  created_at TEXT NOT NULL,
  updated_at TEXT NOT NULL,
  UNIQUE (agente_id, guard_key)
)`,
  ],
  baja: ['DROP TABLE lunvare_agente_guards'],
};
