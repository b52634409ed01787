import type { DefinicionMigracion } from './tipos';

// Attachments of inbox rows: the same four columns and checks as the messages'
// attachments, without the message-type condition.
export const migracion: DefinicionMigracion = {
  id: 29,
  name: '029_medio',
  sube: [
    'ALTER TABLE lunvare_inbox ADD COLUMN media_path TEXT CHECK (media_path IS NULL OR length(media_path) > 0)',
    'ALTER TABLE lunvare_inbox ADD COLUMN media_mime TEXT CHECK (media_mime IS NULL OR length(media_mime) > 0)',
    "ALTER TABLE lunvare_inbox ADD COLUMN media_size INTEGER CHECK (media_size IS NULL OR (typeof(media_size) = 'integer' AND media_size > 0))",
    "ALTER TABLE lunvare_inbox ADD COLUMN media_sha256 TEXT CHECK ((media_sha256 IS NULL OR (typeof(media_sha256) = 'text' AND length(media_sha256) = 64 AND length(CAST(media_sha256 AS BLOB)) = 64 AND media_sha256 NOT GLOB '*[^0-9a-f]*')) AND (media_path IS NULL) = (media_mime IS NULL) AND (media_path IS NULL) = (media_size IS NULL) AND (media_path IS NULL) = (media_sha256 IS NULL))",
  ],
  baja: [
    'ALTER TABLE lunvare_inbox DROP COLUMN media_sha256',
    'ALTER TABLE lunvare_inbox DROP COLUMN media_size',
    'ALTER TABLE lunvare_inbox DROP COLUMN media_mime',
    'ALTER TABLE lunvare_inbox DROP COLUMN media_path',
  ],
};
