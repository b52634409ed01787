// The owner of this computer's WhatsApp channel: the one row "local" of
// `lunvare_canal`, read with the names of its owner and of the agent a hand-over was
// asked for.
//
//  * `leer_canal`: the owner record, or null when no agent owns the channel.
//  * `vincular`(agent): three separate statements (not one transaction): the agent
//    must be active and out of the trash; with no row the agent owns the channel at
//    once (the schema's triggers open its epoch); when it already owns it, any pending
//    hand-over is cancelled; when another agent owns it, a hand-over to this agent is
//    requested (replacing an earlier request). Only the pump moves the owner then.
//  * `desvincular`: deletes the row, pending request included.
// Failures are the database's texts, and the refusal of an agent that cannot own
// the channel.
import { abrir_base, ahora, type ClienteDb } from '../datos';

export const ID_CANAL = 'local';

export interface DuenoCanal {
  agenteId: string;
  nombre: string | null;
  disponible: boolean;
  pendienteId: string | null;
  pendienteNombre: string | null;
  /** When the channel was linked (the row's `created_at`). */
  vinculadoEn: string;
}

export interface PuertoCanal {
  leer(): Promise<DuenoCanal | null>;
  vincular(agenteId: string): Promise<void>;
  desvincular(): Promise<void>;
}

interface FilaCanal {
  agente_id: string;
  nombre: string | null;
  created_at: string;
  pendiente_id: string | null;
  pendiente_nombre: string | null;
  disponible: number;
}

export async function leer_canal(db: ClienteDb): Promise<DuenoCanal | null> {
  const filas = await db.select<FilaCanal & Record<string, unknown>>(
    'SELECT c.agente_id AS agente_id, a.name AS nombre, c.created_at AS created_at, ' +
      'c.agente_pendiente AS pendiente_id, p.name AS pendiente_nombre, ' +
      'EXISTS (SELECT 1 FROM lunvare_agentes v WHERE v.id = c.agente_id AND is_active = 1 AND deleted_at IS NULL) AS disponible ' +
      'FROM lunvare_canal c LEFT JOIN lunvare_agentes a ON a.id = c.agente_id ' +
      'LEFT JOIN lunvare_agentes p ON p.id = c.agente_pendiente WHERE c.id = ?',
    [ID_CANAL],
  );
  const f = filas[0];
  if (!f) return null;
  return {
    agenteId: f.agente_id,
    nombre: f.nombre ?? null,
    disponible: Number(f.disponible) === 1,
    pendienteId: f.pendiente_id ?? null,
    pendienteNombre: f.pendiente_nombre ?? null,
    vinculadoEn: f.created_at,
  };
}

export async function vincular_canal(db: ClienteDb, agente_id: string): Promise<void> {
  const disponibles = await db.select(
    'SELECT id FROM lunvare_agentes WHERE id = ? AND is_active = 1 AND deleted_at IS NULL',
    [agente_id],
  );
  if (disponibles.length !== 1) {
    throw new Error(
      `el agente ${agente_id} no está disponible: sólo se puede vincular el canal a un agente activo y fuera de la papelera`,
    );
  }
  const filas = await db.select<{ agente_id: string }>('SELECT agente_id FROM lunvare_canal WHERE id = ?', [ID_CANAL]);
  const t = ahora();
  if (filas.length === 0) {
    await db.execute('INSERT INTO lunvare_canal (id, agente_id, created_at, updated_at) VALUES (?, ?, ?, ?)', [
      ID_CANAL,
      agente_id,
      t,
      t,
    ]);
  } else if (filas[0].agente_id === agente_id) {
    await db.execute(
      'UPDATE lunvare_canal SET agente_pendiente = NULL, relevo_pedido_en = NULL, updated_at = ? WHERE id = ?',
      [t, ID_CANAL],
    );
  } else {
    await db.execute(
      'UPDATE lunvare_canal SET agente_pendiente = ?, relevo_pedido_en = ?, updated_at = ? WHERE id = ?',
      [agente_id, t, t, ID_CANAL],
    );
  }
}

export async function desvincular_canal(db: ClienteDb): Promise<void> {
  await db.execute('DELETE FROM lunvare_canal WHERE id = ?', [ID_CANAL]);
}

export const puerto_canal: PuertoCanal = {
  leer: async () => leer_canal(await abrir_base()),
  vincular: async (agente_id) => vincular_canal(await abrir_base(), agente_id),
  desvincular: async () => desvincular_canal(await abrir_base()),
};
