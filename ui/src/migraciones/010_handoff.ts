import type { DefinicionMigracion } from './tipos';

// Hand-overs of a conversation to a person: at most one open per conversation.
export const migracion: DefinicionMigracion = {
  id: 10,
  name: '010_handoff',
  sube: [
    'CREATE UNIQUE INDEX lunvare_mensajes_id_conversacion ON lunvare_mensajes (id, conversacion_id)',
    `CREATE TABLE lunvare_handoff (
  id TEXT PRIMARY KEY CHECK (length(id) > 0),
  conversacion_id TEXT NOT NULL,
  agente_id TEXT NOT NULL CHECK (length(agente_id) > 0),
  origen TEXT NOT NULL CHECK (length(origen) > 0) CHECK (origen = trim(origen)),
  motivo TEXT CHECK (motivo IS NULL OR length(motivo) > 0),
  mensaje_id TEXT CHECK (mensaje_id IS NULL OR length(mensaje_id) > 0),
  notified_at TEXT,
  seen_at TEXT,
  resolved_at TEXT,
  created_at TEXT NOT NULL,
  updated_at TEXT NOT NULL,
  FOREIGN KEY (conversacion_id, agente_id) REFERENCES lunvare_conversaciones (id, agente_id) ON DELETE CASCADE,
  FOREIGN KEY (mensaje_id, conversacion_id) REFERENCES lunvare_mensajes (id, conversacion_id) ON DELETE CASCADE,
  CHECK (seen_at IS NULL OR notified_at IS NOT NULL),
  CHECK (resolved_at IS NULL OR created_at <= resolved_at)
)`,
    'CREATE UNIQUE INDEX lunvare_handoff_abierto_por_conversacion ON lunvare_handoff (conversacion_id) WHERE resolved_at IS NULL',
  ],
  // The partial index on lunvare_handoff goes with its table.
  baja: ['DROP TABLE lunvare_handoff', 'DROP INDEX lunvare_mensajes_id_conversacion'],
};
