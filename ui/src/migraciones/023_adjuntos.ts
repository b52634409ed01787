import type { DefinicionMigracion } from './tipos';

// Attachments of messages, stored as sealed files of the media container. The four
// media columns are all set or all NULL, the digest is 64 lower-case hexadecimal
// digits, a text message carries no attachment and an image message needs one.
export const migracion: DefinicionMigracion = {
  id: 23,
  name: '023_adjuntos',
  sube: [
    'ALTER TABLE lunvare_mensajes ADD COLUMN media_path TEXT CHECK (media_path IS NULL OR length(media_path) > 0)',
    'ALTER TABLE lunvare_mensajes ADD COLUMN media_mime TEXT CHECK (media_mime IS NULL OR length(media_mime) > 0)',
    "ALTER TABLE lunvare_mensajes ADD COLUMN media_size INTEGER CHECK (media_size IS NULL OR (typeof(media_size) = 'integer' AND media_size > 0))",
    "ALTER TABLE lunvare_mensajes ADD COLUMN media_sha256 TEXT CHECK ((media_sha256 IS NULL OR (typeof(media_sha256) = 'text' AND length(media_sha256) = 64 AND length(CAST(media_sha256 AS BLOB)) = 64 AND media_sha256 NOT GLOB '*[^0-9a-f]*')) AND (media_path IS NULL) = (media_mime IS NULL) AND (media_path IS NULL) = (media_size IS NULL) AND (media_path IS NULL) = (media_sha256 IS NULL) AND (media_path IS NULL OR message_type <> 'text'))",
    `CREATE TRIGGER lunvare_mensajes_adjunto_obligatorio
BEFORE INSERT ON lunvare_mensajes
WHEN NEW.message_type = 'image' AND NEW.media_path IS NULL
BEGIN
  SELECT RAISE(ABORT, 'lunvare_mensajes de tipo image exige media_path: una burbuja de imagen sin archivo no tiene nada que mostrar');
END`,
    `CREATE TRIGGER lunvare_mensajes_adjunto_obligatorio_update
BEFORE UPDATE ON lunvare_mensajes
WHEN NEW.message_type = 'image' AND NEW.media_path IS NULL
BEGIN
  SELECT RAISE(ABORT, 'lunvare_mensajes de tipo image exige media_path: convertir un mensaje en imagen sin archivo lo deja apuntando a la nada');
END`,
  ],
  baja: [
    'DROP TRIGGER lunvare_mensajes_adjunto_obligatorio_update',
    'DROP TRIGGER lunvare_mensajes_adjunto_obligatorio',
    'ALTER TABLE lunvare_mensajes DROP COLUMN media_sha256',
    'ALTER TABLE lunvare_mensajes DROP COLUMN media_size',
    'ALTER TABLE lunvare_mensajes DROP COLUMN media_mime',
    'ALTER TABLE lunvare_mensajes DROP COLUMN media_path',
  ],
};
