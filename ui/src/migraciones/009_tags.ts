import type { DefinicionMigracion } from './tipos';

// The agent's labels and the labels put on conversations. Tag names are unique per
// agent without regard to ASCII case, through the column's collation; a label can
// only be put on a conversation of its own agent.
export const migracion: DefinicionMigracion = {
  id: 9,
  name: '009_tags',
  sube: [
    `CREATE TABLE lunvare_tags (
  id TEXT PRIMARY KEY CHECK (length(id) > 0),
  agente_id TEXT NOT NULL REFERENCES lunvare_agentes(id) ON DELETE CASCADE,
  nombre TEXT NOT NULL COLLATE NOCASE CHECK (length(nombre) > 0) CHECK (nombre = trim(nombre)),
  color TEXT CHECK (color IS NULL OR length(color) > 0),
  created_at TEXT NOT NULL,
  updated_at TEXT NOT NULL,
  UNIQUE (agente_id, nombre)
)`,
    'CREATE UNIQUE INDEX lunvare_tags_id_agente ON lunvare_tags (id, agente_id)',
    `CREATE TABLE lunvare_conversacion_tags (
  conversacion_id TEXT NOT NULL CHECK (length(conversacion_id) > 0),
  tag_id TEXT NOT NULL CHECK (length(tag_id) > 0),
  agente_id TEXT NOT NULL CHECK (length(agente_id) > 0),
  created_at TEXT NOT NULL,
  PRIMARY KEY (conversacion_id, tag_id),
  FOREIGN KEY (conversacion_id, agente_id) REFERENCES lunvare_conversaciones (id, agente_id) ON DELETE CASCADE,
  FOREIGN KEY (tag_id, agente_id) REFERENCES lunvare_tags (id, agente_id) ON DELETE CASCADE
)`,
  ],
  // The index on lunvare_tags goes with its table.
  baja: ['DROP TABLE lunvare_conversacion_tags', 'DROP TABLE lunvare_tags'],
};
