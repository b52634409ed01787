import type { DefinicionMigracion } from './tipos';

// The recycle bin of agents: an agent in it has `deleted_at` set, a live one NULL.
export const migracion: DefinicionMigracion = {
  id: 15,
  name: '015_soft_delete',
  sube: [
    'ALTER TABLE lunvare_agentes ADD COLUMN deleted_at TEXT',
    'CREATE INDEX lunvare_agentes_vivos ON lunvare_agentes (created_at) WHERE deleted_at IS NULL',
  ],
  baja: ['DROP INDEX lunvare_agentes_vivos', 'ALTER TABLE lunvare_agentes DROP COLUMN deleted_at'],
};
