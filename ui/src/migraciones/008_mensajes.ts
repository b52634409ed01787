import type { DefinicionMigracion } from './tipos';

// Every message of a conversation, in both directions. The composite key ties a
// message to the agent of its conversation.
export const migracion: DefinicionMigracion = {
  id: 8,
  name: '008_mensajes',
  sube: [
    'CREATE UNIQUE INDEX lunvare_conversaciones_id_agente ON lunvare_conversaciones (id, agente_id)',
    `CREATE TABLE lunvare_mensajes (
  id TEXT PRIMARY KEY CHECK (length(id) > 0),
  conversacion_id TEXT NOT NULL,
  agente_id TEXT NOT NULL CHECK (length(agente_id) > 0),
  direction TEXT NOT NULL CHECK (direction IN ('inbound', 'outbound')),
  provider_message_id TEXT CHECK (provider_message_id IS NULL OR length(provider_message_id) > 0) CHECK (provider_message_id IS NULL OR provider_message_id = trim(provider_message_id)),
  status TEXT NOT NULL DEFAULT 'pending' CHECK (length(status) > 0),
  automatic INTEGER NOT NULL DEFAULT 0 CHECK (automatic IN (0, 1)),
  sender_id TEXT,
  sender_name TEXT,
  message_type TEXT NOT NULL DEFAULT 'text' CHECK (length(message_type) > 0),
  content TEXT,
  metadata TEXT,
  provider_timestamp TEXT,
  created_at TEXT NOT NULL,
  updated_at TEXT NOT NULL,
  FOREIGN KEY (conversacion_id, agente_id) REFERENCES lunvare_conversaciones (id, agente_id) ON DELETE CASCADE,
  UNIQUE (agente_id, provider_message_id)
)`,
  ],
  baja: ['DROP TABLE lunvare_mensajes', 'DROP INDEX lunvare_conversaciones_id_agente'],
};
