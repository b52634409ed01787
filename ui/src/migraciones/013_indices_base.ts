import type { DefinicionMigracion } from './tipos';

// The conversations' activity index; migration 020 replaces it and its down step
// creates it again from this same text.
export const INDICE_ACTIVIDAD =
  'CREATE INDEX lunvare_conversaciones_agente_actividad ON lunvare_conversaciones (agente_id, last_interaction_at DESC)';

// The base indexes of persona, documents, conversations, messages and labels.
export const migracion: DefinicionMigracion = {
  id: 13,
  name: '013_indices_base',
  sube: [
    'CREATE INDEX lunvare_persona_agente ON lunvare_persona (agente_id)',
    'CREATE INDEX lunvare_documentos_agente ON lunvare_documentos (agente_id)',
    INDICE_ACTIVIDAD,
    'CREATE INDEX lunvare_mensajes_conversacion_tiempo ON lunvare_mensajes (conversacion_id, created_at)',
    'CREATE INDEX lunvare_conversacion_tags_tag ON lunvare_conversacion_tags (tag_id)',
  ],
  baja: [
    'DROP INDEX lunvare_conversacion_tags_tag',
    'DROP INDEX lunvare_mensajes_conversacion_tiempo',
    'DROP INDEX lunvare_conversaciones_agente_actividad',
    'DROP INDEX lunvare_documentos_agente',
    'DROP INDEX lunvare_persona_agente',
  ],
};
