import type { DefinicionMigracion } from './tipos';

// When a message was last edited by its sender.
export const migracion: DefinicionMigracion = {
  id: 25,
  name: '025_edicion',
  sube: ['ALTER TABLE lunvare_mensajes ADD COLUMN edited_at TEXT'],
  baja: ['ALTER TABLE lunvare_mensajes DROP COLUMN edited_at'],
};
