import type { DefinicionMigracion } from './tipos';

// Claims of a conversation by a turn worker, and coverage of inbox rows by a reply.
// A conversation is either claimed (agent_writing 1 with owner and time) or free (0
// with neither); an inbox row's covered_by is written once.
const CLAIM_INCOHERENTE = `WHEN NEW.agent_writing NOT IN (0, 1) OR (NEW.agent_writing = 1) IS NOT (NEW.agent_writing_owner IS NOT NULL AND NEW.agent_writing_since IS NOT NULL)
BEGIN
  SELECT RAISE(ABORT, 'lunvare_conversaciones: agent_writing va con dueno y marca de tiempo, o va en 0 sin ninguno de los dos');
END`;

export const migracion: DefinicionMigracion = {
  id: 24,
  name: '024_claim_cobertura',
  sube: [
    'ALTER TABLE lunvare_conversaciones ADD COLUMN agent_writing INTEGER NOT NULL DEFAULT 0',
    'ALTER TABLE lunvare_conversaciones ADD COLUMN agent_writing_owner TEXT',
    'ALTER TABLE lunvare_conversaciones ADD COLUMN agent_writing_since TEXT',
    'ALTER TABLE lunvare_inbox ADD COLUMN covered_by TEXT',
    `CREATE TRIGGER lunvare_conversaciones_claim_coherente
BEFORE UPDATE ON lunvare_conversaciones
${CLAIM_INCOHERENTE}`,
    `CREATE TRIGGER lunvare_conversaciones_claim_coherente_alta
BEFORE INSERT ON lunvare_conversaciones
${CLAIM_INCOHERENTE}`,
    `CREATE TRIGGER lunvare_inbox_cobertura_congelada
BEFORE UPDATE ON lunvare_inbox
WHEN OLD.covered_by IS NOT NULL AND NEW.covered_by IS NOT OLD.covered_by
BEGIN
  SELECT RAISE(ABORT, 'lunvare_inbox.covered_by es el vinculo causal: se escribe una vez y no se reescribe');
END`,
  ],
  baja: [
    'DROP TRIGGER lunvare_inbox_cobertura_congelada',
    'DROP TRIGGER lunvare_conversaciones_claim_coherente_alta',
    'DROP TRIGGER lunvare_conversaciones_claim_coherente',
    'ALTER TABLE lunvare_inbox DROP COLUMN covered_by',
    'ALTER TABLE lunvare_conversaciones DROP COLUMN agent_writing_since',
    'ALTER TABLE lunvare_conversaciones DROP COLUMN agent_writing_owner',
    'ALTER TABLE lunvare_conversaciones DROP COLUMN agent_writing',
  ],
};
