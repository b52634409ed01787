import type { DefinicionMigracion } from './tipos';

// One embedding vector per chunk: `dim` 32-bit floats.
export const migracion: DefinicionMigracion = {
  id: 32,
  name: '032_vectores',
  sube: [
    `CREATE TABLE lunvare_documento_vectores (
  chunk_id INTEGER PRIMARY KEY REFERENCES lunvare_documento_chunks(id) ON DELETE CASCADE,
  modelo TEXT NOT NULL CHECK (length(modelo) > 0),
  dim INTEGER NOT NULL CHECK (dim > 0),
  vector BLOB NOT NULL,
  created_at TEXT NOT NULL,
  CHECK (length(vector) = dim * 4)
)`,
    'CREATE INDEX lunvare_documento_vectores_modelo ON lunvare_documento_vectores (modelo)',
  ],
  // The index goes with its table.
  baja: ['DROP TABLE lunvare_documento_vectores'],
};
