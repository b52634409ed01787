import type { DefinicionMigracion } from './tipos';

// One drawing canvas per agent, stored as JSON texts.
export const migracion: DefinicionMigracion = {
  id: 16,
  name: '016_agente_canvas',
  sube: [
    `CREATE TABLE lunvare_agente_canvas (
  agente_id TEXT NOT NULL PRIMARY KEY REFERENCES lunvare_agentes(id) ON DELETE CASCADE,
  nodes TEXT NOT NULL DEFAULT '[]',
  edges TEXT NOT NULL DEFAULT '[]',
  viewport TEXT NOT NULL DEFAULT '{"x":0,"y":0,"zoom":1}',
  updated_at TEXT NOT NULL,
  CHECK (json_valid(nodes)),
  CHECK (json_valid(edges)),
  CHECK (json_valid(viewport)),
  CHECK (json_extract(viewport, '$.zoom') > 0)
)`,
  ],
  baja: ['DROP TABLE lunvare_agente_canvas'],
};
