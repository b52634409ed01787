// The contact card of one conversation: what this machine keeps about the contact,
// the conversation's agent, its counters, and the two things the operator writes
// here (the contact's name and a free-text observation).
//
//  * `leer_ficha`: the card, or null when the conversation (or its contact) is gone.
//  * `escribir_ficha`: in one transaction, reads the card, writes the trimmed text
//    (NULL when it is empty) with a WHERE on the contact just read, requires exactly
//    one changed row, and returns the card read again. A missing card gives null.
// Failures are the database's texts and the guarded write's own sentence.
import type { ClienteDb, Fila, ManejadorSentencias } from '../datos';

export interface DatosFicha {
  contactoId: string;
  conversacionId: string;
  nombre: string | null;
  jid: string;
  canal: string;
  telefono: string | null;
  whatsapp: string | null;
  email: string | null;
  observacion: string | null;
  contactoDesde: string;
  fichaActualizada: string;
  agenteId: string;
  agente: string | null;
  automatic: boolean;
  ultimaInteraccion: string | null;
  mensajes: number;
}

export type CampoFicha = 'nombre' | 'observacion';

const SQL_FICHA =
  'SELECT k.id AS contactoId, c.id AS conversacionId, k.name AS nombre, k.jid AS jid, k.canal AS canal, ' +
  'k.phone AS telefono, k.whatsapp AS whatsapp, k.email AS email, k.description AS observacion, ' +
  'k.created_at AS contactoDesde, k.updated_at AS fichaActualizada, c.agente_id AS agenteId, a.name AS agente, ' +
  'c.automatic AS automatic, c.last_interaction_at AS ultimaInteraccion, ' +
  '(SELECT COUNT(*) FROM lunvare_mensajes m WHERE m.conversacion_id = c.id) AS mensajes ' +
  'FROM lunvare_conversaciones c JOIN lunvare_contactos k ON k.id = c.contacto_id ' +
  'LEFT JOIN lunvare_agentes a ON a.id = c.agente_id WHERE c.id = ?';

const SQL_ESCRITURA: Record<CampoFicha, string> = {
  nombre: 'UPDATE lunvare_contactos SET name = ?, updated_at = ? WHERE id = ?',
  observacion: 'UPDATE lunvare_contactos SET description = ?, updated_at = ? WHERE id = ?',
};

const texto_o_null = (v: unknown): string | null => (typeof v === 'string' ? v : null);

function a_ficha(f: Fila): DatosFicha {
  return {
    contactoId: String(f.contactoId),
    conversacionId: String(f.conversacionId),
    nombre: texto_o_null(f.nombre),
    jid: String(f.jid),
    canal: String(f.canal),
    telefono: texto_o_null(f.telefono),
    whatsapp: texto_o_null(f.whatsapp),
    email: texto_o_null(f.email),
    observacion: texto_o_null(f.observacion),
    contactoDesde: String(f.contactoDesde),
    fichaActualizada: String(f.fichaActualizada),
    agenteId: String(f.agenteId),
    agente: texto_o_null(f.agente),
    automatic: Number(f.automatic) === 1,
    ultimaInteraccion: texto_o_null(f.ultimaInteraccion),
    mensajes: Number(f.mensajes),
  };
}

export async function leer_ficha(tx: ManejadorSentencias, conversacion_id: string): Promise<DatosFicha | null> {
  const [fila] = await tx.select(SQL_FICHA, [conversacion_id]);
  return fila ? a_ficha(fila) : null;
}

export function escribir_ficha(
  db: ClienteDb,
  conversacion_id: string,
  campo: CampoFicha,
  texto: string,
  ahora: string,
): Promise<DatosFicha | null> {
  return db.transaction(async (tx) => {
    const ficha = await leer_ficha(tx, conversacion_id);
    if (ficha === null) return null;
    const valor = texto.trim() === '' ? null : texto.trim();
    const r = await tx.execute(SQL_ESCRITURA[campo], [valor, ahora, ficha.contactoId]);
    if (r.rowsAffected !== 1) {
      throw new Error(
        `escribir la ficha de ${ficha.contactoId} afectó ${r.rowsAffected} filas dentro de la transacción que la leyó`,
      );
    }
    return leer_ficha(tx, conversacion_id);
  });
}
