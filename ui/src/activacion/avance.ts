// The activation progress, measured from stored facts: the account row, the local
// WhatsApp link and the wizard's agent (the first live agent by creation) with its
// documents and instructions. Never from which buttons the user pressed.
//
// The three reads run together and each may fail on its own, which leaves only its
// own steps undetermined (null, shown as "no_se_sabe"); the measurement fails as a
// whole only when the database does not open.
import { abrir_base, type ClienteDb } from '../datos';
import { leer_cuenta } from '../cuenta/cuenta';
import { listar_documentos } from '../documentos/documentos';
import { atencion_canal, medir_canal, type AtencionCanal } from './canales';
import { agente_del_asistente } from './puerto_activacion';
import type { AvanceActivacion, EstadoPaso } from '../shell/areas';

export interface MedidaActivacion {
  cuentaVerificada: boolean | null;
  canalVinculado: boolean | null;
  /** Who keeps what comes in through the linked WhatsApp; null when it is not linked or not known. */
  atencionCanal: AtencionCanal | null;
  documentos: number | null;
  agenteConfigurado: boolean | null;
}

async function cuenta_verificada(db: ClienteDb): Promise<boolean> {
  const cuenta = await leer_cuenta(db);
  return cuenta !== null && cuenta.verificadoEn !== null;
}

// Only the local WhatsApp counts: a linked cloud page never makes this step done. Its
// owner, read with it, says whether what comes in is kept.
async function canal(db: ClienteDb): Promise<Pick<MedidaActivacion, 'canalVinculado' | 'atencionCanal'>> {
  const m = await medir_canal(db);
  return { canalVinculado: m.whatsapp === 'desconocido' ? null : m.whatsapp === 'vinculado', atencionCanal: atencion_canal(m) };
}

async function agente(db: ClienteDb): Promise<Pick<MedidaActivacion, 'documentos' | 'agenteConfigurado'>> {
  const primero = await agente_del_asistente(db);
  if (!primero) return { documentos: 0, agenteConfigurado: false };
  let documentos: number | null = null;
  try {
    // Every document not being deleted counts, failed ones too.
    documentos = (await listar_documentos(db, primero.id)).length;
  } catch {
    documentos = null;
  }
  return { documentos, agenteConfigurado: (primero.context ?? '').trim() !== '' };
}

const o_nulo = <T>(p: Promise<T>): Promise<T | null> => p.catch(() => null);

export async function avance_activacion(): Promise<MedidaActivacion> {
  const db = await abrir_base();
  const [cuenta, whatsapp, ag] = await Promise.all([o_nulo(cuenta_verificada(db)), o_nulo(canal(db)), o_nulo(agente(db))]);
  return {
    cuentaVerificada: cuenta,
    canalVinculado: whatsapp ? whatsapp.canalVinculado : null,
    atencionCanal: whatsapp ? whatsapp.atencionCanal : null,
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
    atencionCanal: m.atencionCanal,
  };
}
