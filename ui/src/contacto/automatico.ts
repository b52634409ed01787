// Whether the AI agent answers one conversation.
//
//  * `leer_automatico`: the conversation's agent, `automatic` and `automatic_seq`.
//  * `cambiar_automatico`: in one transaction, reads the state; when it already has
//    the value nothing is written; otherwise `automatic` is set with a WHERE on the
//    agent just read, requiring exactly one changed row, and the state is read again.
//    The database raises `automatic_seq` by one on every change of `automatic` and
//    never lowers it, so the state read back carries the new sequence number, which
//    tells the back end that a reply prepared before the change must not go out.
// Every failure becomes the outcome "error" with its text.
import { texto_de_fallo, type ClienteDb, type ManejadorSentencias } from '../datos';

export interface AutomaticoConversacion {
  conversacionId: string;
  agenteId: string;
  automatic: boolean;
  seq: number;
}

export type ResultadoAutomatico =
  | { estado: 'ok'; valor: AutomaticoConversacion }
  | { estado: 'ausente' }
  | { estado: 'error'; mensaje: string };

export async function leer_automatico(
  tx: ManejadorSentencias,
  conversacion_id: string,
): Promise<AutomaticoConversacion | null> {
  const [f] = await tx.select(
    'SELECT agente_id AS agenteId, automatic AS automatic, automatic_seq AS seq FROM lunvare_conversaciones WHERE id = ?',
    [conversacion_id],
  );
  if (!f) return null;
  return { conversacionId: conversacion_id, agenteId: String(f.agenteId), automatic: Number(f.automatic) === 1, seq: Number(f.seq) };
}

export async function cambiar_automatico(
  db: ClienteDb,
  conversacion_id: string,
  valor: boolean,
  ahora: string,
): Promise<ResultadoAutomatico> {
  try {
    return await db.transaction<ResultadoAutomatico>(async (tx) => {
      const antes = await leer_automatico(tx, conversacion_id);
      if (antes === null) return { estado: 'ausente' };
      if (antes.automatic === valor) return { estado: 'ok', valor: antes };
      const r = await tx.execute('UPDATE lunvare_conversaciones SET automatic = ?, updated_at = ? WHERE id = ? AND agente_id = ?', [
        valor ? 1 : 0,
        ahora,
        conversacion_id,
        antes.agenteId,
      ]);
      if (r.rowsAffected !== 1) {
        throw new Error(`cambiar la IA de ${conversacion_id} tocó ${r.rowsAffected} filas y tenía que tocar 1`);
      }
      const despues = await leer_automatico(tx, conversacion_id);
      if (despues === null) throw new Error(`la conversación ${conversacion_id} desapareció dentro de su propia escritura`);
      return { estado: 'ok', valor: despues };
    });
  } catch (e) {
    return { estado: 'error', mensaje: texto_de_fallo(e) };
  }
}
