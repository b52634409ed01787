import type { DefinicionMigracion } from './tipos';

// The stored file of a document: its content digest (NULL or exactly 64 lower-case
// hexadecimal digits of plain ASCII, unique per agent) and the mark of a delete the
// front end finishes on its next start.
export const migracion: DefinicionMigracion = {
  id: 18,
  name: '018_documentos_archivos',
  sube: [
    "ALTER TABLE lunvare_documentos ADD COLUMN content_sha256 TEXT CHECK (content_sha256 IS NULL OR (typeof(content_sha256) = 'text' AND length(content_sha256) = 64 AND length(CAST(content_sha256 AS BLOB)) = 64 AND content_sha256 NOT GLOB '*[^0-9a-f]*'))",
    'ALTER TABLE lunvare_documentos ADD COLUMN pending_delete INTEGER NOT NULL DEFAULT 0 CHECK (pending_delete IN (0, 1))',
    'CREATE UNIQUE INDEX lunvare_documentos_contenido ON lunvare_documentos (agente_id, content_sha256)',
  ],
  baja: [
    'DROP INDEX lunvare_documentos_contenido',
    'ALTER TABLE lunvare_documentos DROP COLUMN pending_delete',
    'ALTER TABLE lunvare_documentos DROP COLUMN content_sha256',
  ],
};
