// The data of the agent frame: which agent is administered, how many documents it
// has, whether WhatsApp is linked, and how many live agents are paused (so the frame
// can tell "no agent yet" from "every agent paused").
//
// The administered agent is the first active live agent by name, then id, in the
// database's own ordering (byte by byte: "Zeta" comes before "alfa"). The user does
// not pick it; a paused agent or one in the trash is never administered. The document
// count takes every row of the agent, also those whose deletion is under way.
import type { ClienteDb, EstadoTransporte } from '../datos';

export interface DatosMarco {
  agenteActivo: { id: string; name: string } | null;
  documentos: number;
  transporte: EstadoTransporte;
  /** Live agents (not in the trash) that are paused. */
  pausados: number;
}

export async function cargar_marco(db: Pick<ClienteDb, 'select'>, sondeo: () => Promise<EstadoTransporte>): Promise<DatosMarco> {
  const agentes = await db.select<{ id: string; name: string }>(
    'SELECT id, name FROM lunvare_agentes WHERE is_active = 1 AND deleted_at IS NULL ORDER BY name, id',
  );
  const agente = agentes[0] ?? null;
  const [documentos, transporte, pausados] = await Promise.all([
    agente
      ? db
          .select<{ total: number }>('SELECT COUNT(*) AS total FROM lunvare_documentos WHERE agente_id = ?', [agente.id])
          .then((f) => Number(f[0]?.total ?? 0))
      : Promise.resolve(0),
    sondeo(),
    db
      .select<{ total: number }>('SELECT COUNT(*) AS total FROM lunvare_agentes WHERE is_active = 0 AND deleted_at IS NULL')
      .then((f) => Number(f[0]?.total ?? 0)),
  ]);
  return { agenteActivo: agente ? { id: agente.id, name: agente.name } : null, documentos, transporte, pausados };
}
