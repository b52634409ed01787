import type { DefinicionMigracion } from './tipos';

// A counter that moves each time a conversation's automatic mode changes, so that
// work started under the old mode can tell that it is stale. It only ever grows.
export const migracion: DefinicionMigracion = {
  id: 22,
  name: '022_automatico',
  sube: [
    'ALTER TABLE lunvare_conversaciones ADD COLUMN automatic_seq INTEGER NOT NULL DEFAULT 0',
    `CREATE TRIGGER lunvare_conversaciones_automatic_barrera
AFTER UPDATE ON lunvare_conversaciones
WHEN NEW.automatic IS NOT OLD.automatic
BEGIN
  UPDATE lunvare_conversaciones SET automatic_seq = automatic_seq + 1 WHERE id = NEW.id;
END`,
    `CREATE TRIGGER lunvare_conversaciones_automatic_seq_monotono
BEFORE UPDATE ON lunvare_conversaciones
WHEN NEW.automatic_seq < OLD.automatic_seq
BEGIN
  SELECT RAISE(ABORT, 'lunvare_conversaciones.automatic_seq es monotono: bajarlo devolveria vigencia a un trabajo ya cancelado');
END`,
  ],
  baja: [
    'DROP TRIGGER lunvare_conversaciones_automatic_seq_monotono',
    'DROP TRIGGER lunvare_conversaciones_automatic_barrera',
    'ALTER TABLE lunvare_conversaciones DROP COLUMN automatic_seq',
  ],
};
