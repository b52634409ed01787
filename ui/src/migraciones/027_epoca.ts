import type { DefinicionMigracion } from './tipos';

// Channel epochs: every change of the channel's owner supersedes the open epoch
// ('por_cerrar', closed later by the back end at a journal sequence) and opens a new
// one. At most one epoch is open. Epochs outlive their agents: no foreign key.
export const migracion: DefinicionMigracion = {
  id: 27,
  name: '027_epoca',
  sube: [
    'ALTER TABLE lunvare_canal ADD COLUMN seq_confirmado INTEGER NOT NULL DEFAULT 0',
    'ALTER TABLE lunvare_canal ADD COLUMN agente_pendiente TEXT',
    'ALTER TABLE lunvare_canal ADD COLUMN relevo_pedido_en TEXT',
    `CREATE TABLE lunvare_canal_epoca (
  epoca INTEGER PRIMARY KEY AUTOINCREMENT,
  agente_id TEXT NOT NULL CHECK (length(agente_id) > 0),
  seq_hasta INTEGER CHECK (seq_hasta IS NULL OR seq_hasta >= 0),
  estado TEXT NOT NULL CHECK (estado IN ('abierta', 'por_cerrar', 'cerrada')),
  abierta_en TEXT NOT NULL,
  cerrada_en TEXT,
  CHECK (estado <> 'cerrada' OR (seq_hasta IS NOT NULL AND cerrada_en IS NOT NULL)),
  CHECK (estado = 'cerrada' OR (seq_hasta IS NULL AND cerrada_en IS NULL))
)`,
    "CREATE UNIQUE INDEX ux_lunvare_canal_epoca_abierta ON lunvare_canal_epoca (estado) WHERE estado = 'abierta'",
    // A channel owner that already exists gets its open epoch, dated at the row's
    // last change.
    "INSERT INTO lunvare_canal_epoca (agente_id, estado, abierta_en) SELECT agente_id, 'abierta', updated_at FROM lunvare_canal",
    `CREATE TRIGGER lunvare_canal_epoca_alta
AFTER INSERT ON lunvare_canal
BEGIN
  UPDATE lunvare_canal_epoca SET estado = 'por_cerrar' WHERE estado = 'abierta';
  INSERT INTO lunvare_canal_epoca (agente_id, estado, abierta_en) VALUES (NEW.agente_id, 'abierta', NEW.created_at);
END`,
    `CREATE TRIGGER lunvare_canal_epoca_relevo
AFTER UPDATE OF agente_id ON lunvare_canal
WHEN NEW.agente_id <> OLD.agente_id
BEGIN
  UPDATE lunvare_canal_epoca SET estado = 'por_cerrar' WHERE estado = 'abierta';
  INSERT INTO lunvare_canal_epoca (agente_id, estado, abierta_en) VALUES (NEW.agente_id, 'abierta', NEW.updated_at);
END`,
    `CREATE TRIGGER lunvare_canal_epoca_baja
AFTER DELETE ON lunvare_canal
BEGIN
  UPDATE lunvare_canal_epoca SET estado = 'por_cerrar' WHERE estado = 'abierta';
END`,
  ],
  baja: [
    'DROP TRIGGER lunvare_canal_epoca_baja',
    'DROP TRIGGER lunvare_canal_epoca_relevo',
    'DROP TRIGGER lunvare_canal_epoca_alta',
    'DROP TABLE lunvare_canal_epoca',
    'ALTER TABLE lunvare_canal DROP COLUMN relevo_pedido_en',
    'ALTER TABLE lunvare_canal DROP COLUMN agente_pendiente',
    'ALTER TABLE lunvare_canal DROP COLUMN seq_confirmado',
  ],
};
