// The activation progress, measured from stored facts: the account row, the local
// WhatsApp link and the wizard's agent (the first live agent by creation) with its
// documents and instructions. Never from which buttons the user pressed.
//
// The three reads run together and each may fail on its own, which leaves only its
// own steps undetermined (null, shown as "no_se_sabe"); the measurement fails as a
// whole only when the database does not open. The activation wizard's screens reuse
// these reads through their own ports.
import { abrir_base, type ClienteDb } from '../datos';
import { estado_transporte } from '../datos/comandos';
import type { AvanceActivacion, EstadoPaso } from '../shell/areas';

export interface MedidaActivacion {
  cuentaVerificada: boolean | null;
  canalVinculado: boolean | null;
  documentos: number | null;
  agenteConfigurado: boolean | null;
}

async function cuenta_verificada(db: ClienteDb): Promise<boolean> {
  const filas = await db.select<{ verificado_en: string | null }>(
    "SELECT verificado_en FROM lunvare_cuenta WHERE id = 'local'",
  );
  return filas.length > 0 && filas[0].verificado_en !== null;
}

async function canal_vinculado(): Promise<boolean | null> {
  const estado = await estado_transporte();
  return estado === 'desconocido' ? null : estado === 'vinculado';
}

async function agente(db: ClienteDb): Promise<Pick<MedidaActivacion, 'documentos' | 'agenteConfigurado'>> {
  const agentes = await db.select<{ id: string; context: string | null }>(
    'SELECT id, context FROM lunvare_agentes WHERE deleted_at IS NULL ORDER BY created_at, id LIMIT 1',
  );
  if (agentes.length === 0) return { documentos: 0, agenteConfigurado: false };
  const { id, context } = agentes[0];
  let documentos: number | null = null;
  try {
    const filas = await db.select<{ n: number }>(
      'SELECT COUNT(*) AS n FROM lunvare_documentos WHERE agente_id = ? AND pending_delete = 0',
      [id],
    );
    documentos = Number(filas[0]?.n ?? 0);
  } catch {
    documentos = null;
  }
  return { documentos, agenteConfigurado: (context ?? '').trim() !== '' };
}

const o_nulo = <T>(p: Promise<T>): Promise<T | null> => p.catch(() => null);

export async function avance_activacion(): Promise<MedidaActivacion> {
  const db = await abrir_base();
  const [cuenta, canal, ag] = await Promise.all([o_nulo(cuenta_verificada(db)), o_nulo(canal_vinculado()), o_nulo(agente(db))]);
  return {
    cuentaVerificada: cuenta,
    canalVinculado: canal,
    documentos: ag ? ag.documentos : null,
    agenteConfigurado: ag ? ag.agenteConfigurado : null,
  };
}

const paso = (v: boolean | null): EstadoPaso => (v === null ? 'no_se_sabe' : v ? 'hecho' : 'pendiente');

export function a_avance(m: MedidaActivacion): AvanceActivacion {
  return {
    cuenta: paso(m.cuentaVerificada),
    canales: paso(m.canalVinculado),
    documentos: paso(m.documentos === null ? null : m.documentos > 0),
    agente: paso(m.agenteConfigurado),
  };
}
