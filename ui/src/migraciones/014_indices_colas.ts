import type { DefinicionMigracion } from './tipos';

// The indexes the hand-over, inbox and outbox queues are read by.
export const migracion: DefinicionMigracion = {
  id: 14,
  name: '014_indices_colas',
  sube: [
    'CREATE INDEX lunvare_handoff_conversacion ON lunvare_handoff (conversacion_id, created_at)',
    'CREATE INDEX lunvare_handoff_mensaje ON lunvare_handoff (mensaje_id)',
    'CREATE INDEX lunvare_handoff_pendientes ON lunvare_handoff (agente_id, notified_at) WHERE seen_at IS NULL',
    'CREATE INDEX lunvare_inbox_pendientes ON lunvare_inbox (estado, received_at)',
    'CREATE INDEX lunvare_inbox_mensaje ON lunvare_inbox (mensaje_id)',
    'CREATE INDEX lunvare_outbox_despacho ON lunvare_outbox (estado, next_attempt_at)',
    'CREATE INDEX lunvare_outbox_conversacion ON lunvare_outbox (conversacion_id, created_at)',
    'CREATE INDEX lunvare_outbox_mensaje ON lunvare_outbox (mensaje_id)',
  ],
  baja: [
    'DROP INDEX lunvare_outbox_mensaje',
    'DROP INDEX lunvare_outbox_conversacion',
    'DROP INDEX lunvare_outbox_despacho',
    'DROP INDEX lunvare_inbox_mensaje',
    'DROP INDEX lunvare_inbox_pendientes',
    'DROP INDEX lunvare_handoff_pendientes',
    'DROP INDEX lunvare_handoff_mensaje',
    'DROP INDEX lunvare_handoff_conversacion',
  ],
};
