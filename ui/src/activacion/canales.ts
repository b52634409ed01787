// The channels step's facts and tiles: the local WhatsApp link with its owner, the
// cloud pages when they are known, the four tiles built from them, the owner warning
// and what blocks the step. Only WhatsApp's link counts for the wizard's progress;
// the step itself is ready with any active tile.
import { leer_canal, type DuenoCanal } from '../canal/puerto_canal';
import { estado_transporte, pedir_estado_transporte, type ClienteDb, type EstadoTransporte } from '../datos';
import type { TextoCatalogo } from '../i18n/texto';

export interface MedidaCanal {
  whatsapp: EstadoTransporte;
  dueno: DuenoCanal | null;
}

export interface PaginaMeta {
  pageId: string;
  pageName: string;
  plataforma: 'facebook' | 'instagram' | null;
  activa: boolean;
  reconectar: boolean;
}

export type ClaveCanal = 'whatsapp' | 'instagram' | 'facebook' | 'web';
export type EstadoBaldosa = 'activo' | 'inactivo' | 'no_se_sabe' | 'no_disponible';

export interface BaldosaCanal {
  clave: ClaveCanal;
  /** The channel's own name; null for the web chat, which the screen names in words of the catalogue. */
  nombre: string | null;
  estado: EstadoBaldosa;
  abre: boolean;
  advertencia: TextoCatalogo | null;
}

/** The transport state (never failing, within 1,500 ms) and the owner, read together. */
export async function medir_canal(db: ClienteDb): Promise<MedidaCanal> {
  const [whatsapp, dueno] = await Promise.all([estado_transporte(pedir_estado_transporte), leer_canal(db)]);
  return { whatsapp, dueno };
}

export function aviso_dueno(m: MedidaCanal): TextoCatalogo | null {
  if (m.whatsapp !== 'vinculado') return null;
  if (m.dueno === null) return { clave: 'activacion.canales.avisos.sinDueno' };
  if (m.dueno.nombre === null) return { clave: 'activacion.canales.avisos.duenoBorrado', valores: { id: m.dueno.agenteId } };
  if (!m.dueno.disponible) return { clave: 'activacion.canales.avisos.duenoPausado', valores: { nombre: m.dueno.nombre } };
  return null;
}

const ESTADO_WHATSAPP: Record<EstadoTransporte, EstadoBaldosa> = {
  vinculado: 'activo',
  desvinculado: 'inactivo',
  desconocido: 'no_se_sabe',
};

function baldosa_meta(clave: 'instagram' | 'facebook', nombre: string, paginas: PaginaMeta[] | null, abre: boolean): BaldosaCanal {
  if (paginas === null) return { clave, nombre, estado: 'no_disponible', abre, advertencia: null };
  const activa = paginas.find((p) => p.activa && p.plataforma === clave);
  if (!activa) return { clave, nombre, estado: 'inactivo', abre, advertencia: null };
  const pagina = activa.pageName !== '' ? activa.pageName : activa.pageId;
  return {
    clave,
    nombre,
    estado: 'activo',
    abre,
    advertencia: activa.reconectar ? { clave: 'activacion.canales.avisos.reconectar', valores: { pagina, nombre } } : null,
  };
}

/** The four tiles, in order. `abre` says which tiles have a dialog to open here. */
export function baldosas_canales(
  m: MedidaCanal,
  paginas: PaginaMeta[] | null,
  abre: Record<ClaveCanal, boolean> = { whatsapp: true, instagram: true, facebook: true, web: true },
): BaldosaCanal[] {
  return [
    { clave: 'whatsapp', nombre: 'WhatsApp', estado: ESTADO_WHATSAPP[m.whatsapp], abre: abre.whatsapp, advertencia: aviso_dueno(m) },
    baldosa_meta('instagram', 'Instagram', paginas, abre.instagram),
    baldosa_meta('facebook', 'Facebook', paginas, abre.facebook),
    { clave: 'web', nombre: null, estado: 'no_disponible', abre: abre.web, advertencia: null },
  ];
}

export function bloqueo_canales(m: MedidaCanal, baldosas: BaldosaCanal[]): TextoCatalogo | null {
  if (baldosas.some((b) => b.estado === 'activo')) return null;
  return { clave: m.whatsapp === 'desconocido' ? 'activacion.canales.bloqueo.sinEstado' : 'activacion.canales.bloqueo.sinCanal' };
}

/** The account's site address, or empty without an account row. */
export async function leer_sitio(db: ClienteDb): Promise<string> {
  const filas = await db.select<{ sitio: string }>("SELECT sitio FROM lunvare_cuenta WHERE id = 'local'");
  return filas[0]?.sitio ?? '';
}

/** Stores the trimmed address on the account row; false when there is no row. */
export async function guardar_sitio(db: ClienteDb, sitio: string, ts: string): Promise<boolean> {
  const r = await db.execute("UPDATE lunvare_cuenta SET sitio = ?, updated_at = ? WHERE id = 'local'", [sitio.trim(), ts]);
  return r.rowsAffected > 0;
}
