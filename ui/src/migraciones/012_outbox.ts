import type { DefinicionMigracion } from './tipos';

// One row per outbound message to send, with the checks that keep each state
// coherent with its columns: `sent_at` is set exactly for sent rows.
export const migracion: DefinicionMigracion = {
  id: 12,
  name: '012_outbox',
  sube: [
    `CREATE TABLE lunvare_outbox (
  id TEXT PRIMARY KEY CHECK (length(id) > 0),
  conversacion_id TEXT NOT NULL,
  agente_id TEXT NOT NULL CHECK (length(agente_id) > 0),
  mensaje_id TEXT NOT NULL,
  idempotency_key TEXT NOT NULL CHECK (length(idempotency_key) > 0) CHECK (idempotency_key = trim(idempotency_key)),
  estado TEXT NOT NULL DEFAULT 'pending' CHECK (estado IN ('pending', 'sending', 'sent', 'ambiguous', 'failed')),
  attempts INTEGER NOT NULL DEFAULT 0 CHECK (attempts >= 0),
  last_error TEXT,
  provider_message_id TEXT CHECK (provider_message_id IS NULL OR length(provider_message_id) > 0) CHECK (provider_message_id IS NULL OR provider_message_id = trim(provider_message_id)),
  attempt_started_at TEXT,
  next_attempt_at TEXT,
  sent_at TEXT,
  created_at TEXT NOT NULL,
  updated_at TEXT NOT NULL,
  FOREIGN KEY (conversacion_id, agente_id) REFERENCES lunvare_conversaciones (id, agente_id) ON DELETE CASCADE,
  FOREIGN KEY (mensaje_id, conversacion_id) REFERENCES lunvare_mensajes (id, conversacion_id) ON DELETE CASCADE,
  UNIQUE (agente_id, idempotency_key),
  UNIQUE (agente_id, provider_message_id),
  CHECK (estado = 'pending' OR attempts > 0),
  CHECK (estado = 'pending' OR attempt_started_at IS NOT NULL),
  CHECK ((estado = 'sent') = (sent_at IS NOT NULL)),
  CHECK (estado <> 'sent' OR provider_message_id IS NOT NULL),
  CHECK (estado <> 'failed' OR last_error IS NOT NULL)
)`,
  ],
  baja: ['DROP TABLE lunvare_outbox'],
};
