// The business's local account: the single row "local" of `lunvare_cuenta`.
//
// The row holds the person's name, the e-mail (always trimmed and in lower case, so
// two spellings of one address never make two accounts), the company and its site,
// and the seal of the e-mail's verification: the time and the user id the hosted
// sign-in service returned. A first row is made only by sealing a verification;
// saving later changes keeps the seal only while the e-mail stays the same.
//
// Every routine takes the database client (or a transaction handle) and the time
// stamp of the operation; each write is one statement that must change exactly one
// row. Validation failures are thrown with the texts below; database failures pass
// through as the back end's text.
import type { ManejadorSentencias } from '../datos';

/** Field limits, in UTF-16 code units. */
export const LIMITES = { nombre: 120, email: 254, empresa: 160, sitio: 300 } as const;

/** The digits of an e-mail code. */
export const DIGITOS_CODIGO = 6;

export interface DatosCuenta {
  nombre: string;
  email: string;
  empresa: string;
  sitio: string;
}

export interface Cuenta extends DatosCuenta {
  verificadoEn: string | null;
  remotoId: string | null;
  pasosVistos: string[];
  creadoEn: string;
  actualizadoEn: string;
}

export const FALTAN_DATOS =
  'Faltan datos de la cuenta: el nombre, el correo y el nombre de la empresa son obligatorios, y el correo tiene que tener la forma user@example.com';
export const SELLO_INCOMPLETO =
  'No se puede sellar la verificación con datos incompletos: el nombre, el correo y el nombre de la empresa son obligatorios';
export const SELLO_SIN_ID = 'No se puede sellar la verificación sin el id que devolvió Supabase';

/** `texto` cut to `limite` code units, never in the middle of a surrogate pair. */
export function cortar(texto: string, limite: number): string {
  if (texto.length <= limite) return texto;
  const fin = texto.charCodeAt(limite - 1);
  return texto.slice(0, fin >= 0xd800 && fin <= 0xdbff ? limite - 1 : limite);
}

export function normalizar_email(email: string): string {
  return email.trim().toLowerCase();
}

export function normalizar_cuenta(d: DatosCuenta): DatosCuenta {
  return {
    nombre: cortar(d.nombre.trim(), LIMITES.nombre),
    email: normalizar_email(d.email),
    empresa: cortar(d.empresa.trim(), LIMITES.empresa),
    sitio: cortar(d.sitio.trim(), LIMITES.sitio),
  };
}

// One at sign with something before it; after it something, a dot and two more.
const FORMA_CORREO = /^[^\s@]+@[^\s@]+\.[^\s@]{2,}$/u;

export function correo_valido(email: string): boolean {
  return email.length >= 1 && email.length <= LIMITES.email && FORMA_CORREO.test(email);
}

/** Whether the data, once normalised, can make an account. */
export function cuenta_valida(d: DatosCuenta): boolean {
  const n = normalizar_cuenta(d);
  return n.nombre !== '' && n.empresa !== '' && correo_valido(n.email);
}

/** The code typed so far: its digits only, at most six. */
export function digitos_codigo(texto: string): string {
  return texto.replace(/\D/gu, '').slice(0, DIGITOS_CODIGO);
}

function pasos_vistos(texto: unknown): string[] {
  try {
    const v: unknown = JSON.parse(String(texto));
    return Array.isArray(v) ? v.filter((x): x is string => typeof x === 'string') : [];
  } catch {
    return [];
  }
}

interface FilaCuenta {
  nombre: string;
  email: string;
  empresa: string;
  sitio: string;
  verificado_en: string | null;
  remoto_id: string | null;
  pasos_vistos: string;
  created_at: string;
  updated_at: string;
  [columna: string]: unknown;
}

export async function leer_cuenta(db: ManejadorSentencias): Promise<Cuenta | null> {
  const filas = await db.select<FilaCuenta>(
    'SELECT nombre, email, empresa, sitio, verificado_en, remoto_id, pasos_vistos, created_at, updated_at ' +
      "FROM lunvare_cuenta WHERE id = 'local'",
  );
  if (filas.length === 0) return null;
  const f = filas[0];
  return {
    nombre: f.nombre,
    email: f.email,
    empresa: f.empresa,
    sitio: f.sitio,
    verificadoEn: f.verificado_en ?? null,
    remotoId: f.remoto_id ?? null,
    pasosVistos: pasos_vistos(f.pasos_vistos),
    creadoEn: f.created_at,
    actualizadoEn: f.updated_at,
  };
}

function una_fila(accion: string, n: number): void {
  if (n !== 1) throw new Error(`${accion} afectó ${n} filas en lugar de una`);
}

/**
 * Stores the data in the row "local". An existing row keeps its verification only
 * when its e-mail is the one saved now; otherwise the verification is cleared.
 */
export async function guardar_cuenta(db: ManejadorSentencias, datos: DatosCuenta, ts: string): Promise<void> {
  if (!cuenta_valida(datos)) throw new Error(FALTAN_DATOS);
  const d = normalizar_cuenta(datos);
  const r = await db.execute(
    'INSERT INTO lunvare_cuenta (id, nombre, email, empresa, sitio, pasos_vistos, created_at, updated_at) ' +
      "VALUES ('local', ?, ?, ?, ?, '[]', ?, ?) " +
      'ON CONFLICT (id) DO UPDATE SET nombre = excluded.nombre, email = excluded.email, empresa = excluded.empresa, ' +
      'sitio = excluded.sitio, updated_at = excluded.updated_at, ' +
      'verificado_en = CASE WHEN lunvare_cuenta.email = excluded.email THEN lunvare_cuenta.verificado_en END, ' +
      'remoto_id = CASE WHEN lunvare_cuenta.email = excluded.email THEN lunvare_cuenta.remoto_id END',
    [d.nombre, d.email, d.empresa, d.sitio, ts, ts],
  );
  una_fila('guardar la cuenta', r.rowsAffected);
}

/** Seals the verification: the data, the time `ts` and the service's user id. */
export async function sellar_cuenta(db: ManejadorSentencias, datos: DatosCuenta, remotoId: string, ts: string): Promise<void> {
  if (!cuenta_valida(datos)) throw new Error(SELLO_INCOMPLETO);
  const id = remotoId.trim();
  if (id === '') throw new Error(SELLO_SIN_ID);
  const d = normalizar_cuenta(datos);
  const r = await db.execute(
    'INSERT INTO lunvare_cuenta (id, nombre, email, empresa, sitio, verificado_en, remoto_id, pasos_vistos, created_at, updated_at) ' +
      "VALUES ('local', ?, ?, ?, ?, ?, ?, '[]', ?, ?) " +
      'ON CONFLICT (id) DO UPDATE SET nombre = excluded.nombre, email = excluded.email, empresa = excluded.empresa, ' +
      'sitio = excluded.sitio, verificado_en = excluded.verificado_en, remoto_id = excluded.remoto_id, ' +
      'updated_at = excluded.updated_at',
    [d.nombre, d.email, d.empresa, d.sitio, ts, id, ts, ts],
  );
  una_fila('sellar la cuenta', r.rowsAffected);
}
