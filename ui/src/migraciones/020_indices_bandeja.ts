import { INDICE_ACTIVIDAD } from './013_indices_base';
import type { DefinicionMigracion } from './tipos';

// The order of the inbox list: most recent interaction first, conversations without
// one last, then by id. The down step puts the activity index of 013 back.
export const migracion: DefinicionMigracion = {
  id: 20,
  name: '020_indices_bandeja',
  sube: [
    'DROP INDEX lunvare_conversaciones_agente_actividad',
    "CREATE INDEX lunvare_conversaciones_bandeja ON lunvare_conversaciones (COALESCE(last_interaction_at, '') DESC, id)",
    "CREATE INDEX lunvare_conversaciones_agente_bandeja ON lunvare_conversaciones (agente_id, COALESCE(last_interaction_at, '') DESC, id)",
  ],
  baja: [
    'DROP INDEX lunvare_conversaciones_agente_bandeja',
    'DROP INDEX lunvare_conversaciones_bandeja',
    INDICE_ACTIVIDAD,
  ],
};
