// Rows for the sweeps' tests, written straight to the back end on a migrated database:
// one agent with one conversation, and helpers for documents, messages and inbox
// rows that name stored files.
import type { ServidorComandos } from './servidor_comandos';

const T = '2026-01-01T00:00:00.000Z';
const HUELLA = 'ab'.repeat(32);

export async function agente_con_conversacion(s: ServidorComandos): Promise<void> {
  await s.sql("INSERT INTO lunvare_agentes (id, name, cli, created_at, updated_at) VALUES ('ag1', 'Agente', 'claude', ?, ?)", [T, T]);
  await s.sql("INSERT INTO lunvare_contactos (id, jid, created_at, updated_at) VALUES ('ct1', '5491100000000@s.whatsapp.net', ?, ?)", [T, T]);
  await s.sql("INSERT INTO lunvare_conversaciones (id, contacto_id, agente_id, created_at, updated_at) VALUES ('cv1', 'ct1', 'ag1', ?, ?)", [T, T]);
}

export async function documento(
  s: ServidorComandos,
  id: string,
  local_path: string,
  opciones: { pendiente_borrado?: boolean; trozos?: number } = {},
): Promise<void> {
  await s.sql(
    'INSERT INTO lunvare_documentos (id, agente_id, name, local_path, mime_type, size, pending_delete, created_at, updated_at) ' +
      "VALUES (?, 'ag1', ?, ?, 'application/pdf', 3, ?, ?, ?)",
    [id, `${id}.pdf`, local_path, opciones.pendiente_borrado ? 1 : 0, T, T],
  );
  for (let i = 0; i < (opciones.trozos ?? 0); i++) {
    await s.sql('INSERT INTO lunvare_documento_chunks (documento_id, chunk_index, chunk_text, created_at) VALUES (?, ?, ?, ?)', [
      id,
      i,
      `trozo ${i}`,
      T,
    ]);
  }
}

let orden = 0;

export async function mensaje_con_medio(s: ServidorComandos, id: string, media_path: string): Promise<void> {
  orden += 1;
  await s.sql(
    'INSERT INTO lunvare_mensajes (id, conversacion_id, agente_id, direction, message_type, orden, media_path, media_mime, media_size, media_sha256, created_at, updated_at) ' +
      "VALUES (?, 'cv1', 'ag1', 'inbound', 'image', ?, ?, 'image/jpeg', 3, ?, ?, ?)",
    [id, orden, media_path, HUELLA, T, T],
  );
}

export async function entrada_con_medio(s: ServidorComandos, id: string, media_path: string): Promise<void> {
  await s.sql(
    'INSERT INTO lunvare_inbox (id, agente_id, provider_event_id, remote_jid, payload, received_at, created_at, updated_at, media_path, media_mime, media_size, media_sha256) ' +
      "VALUES (?, 'ag1', ?, '5491100000000@s.whatsapp.net', '{}', ?, ?, ?, ?, 'image/jpeg', 3, ?)",
    [id, `ev-${id}`, T, T, T, media_path, HUELLA],
  );
}

/** One live agent with the claude CLI, on a database the page has started. */
export async function agente(s: ServidorComandos, id: string, nombre = 'Ana', contexto = ''): Promise<void> {
  await s.sql("INSERT INTO lunvare_agentes (id, name, cli, context, created_at, updated_at) VALUES (?, ?, 'claude', ?, ?, ?)", [
    id,
    nombre,
    contexto,
    T,
    T,
  ]);
}
