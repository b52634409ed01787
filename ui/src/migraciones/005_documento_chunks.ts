import type { DefinicionMigracion } from './tipos';

// The text chunks of a document.
export const migracion: DefinicionMigracion = {
  id: 5,
  name: '005_documento_chunks',
  sube: [
    `CREATE TABLE lunvare_documento_chunks (
  id INTEGER PRIMARY KEY,
  documento_id TEXT NOT NULL REFERENCES lunvare_documentos(id) ON DELETE CASCADE,
  chunk_index INTEGER NOT NULL CHECK (chunk_index >= 0),
  chunk_text TEXT NOT NULL CHECK (length(chunk_text) > 0),
  created_at TEXT NOT NULL,
  UNIQUE (documento_id, chunk_index)
)`,
  ],
  baja: ['DROP TABLE lunvare_documento_chunks'],
};
