import type { DefinicionMigracion } from './tipos';

// Journal events that arrived for a closed epoch and were set aside.
export const migracion: DefinicionMigracion = {
  id: 28,
  name: '028_huerfano',
  sube: [
    `CREATE TABLE lunvare_inbox_huerfano (
  huerfano INTEGER PRIMARY KEY AUTOINCREMENT,
  agente_id TEXT NOT NULL CHECK (length(agente_id) > 0),
  seq INTEGER NOT NULL CHECK (seq >= 0),
  clave TEXT NOT NULL CHECK (length(clave) > 0),
  tipo TEXT NOT NULL CHECK (length(tipo) > 0),
  payload TEXT NOT NULL CHECK (length(payload) > 0),
  motivo TEXT NOT NULL CHECK (length(motivo) > 0),
  recibido_en TEXT NOT NULL,
  UNIQUE (agente_id, clave)
)`,
    'CREATE INDEX ix_lunvare_inbox_huerfano_agente ON lunvare_inbox_huerfano (agente_id, seq)',
  ],
  // The index goes with its table.
  baja: ['DROP TABLE lunvare_inbox_huerfano'],
};
