// The cloud sign-in tokens (the single row "local" of `lunvare_sesion`) and the only
// way to a usable access token, `refrescar_token`.
//
// The service rotates the refresh token at every refresh: a refresh token spent
// twice signs the installation out. So refreshing is single-flight: while one
// refresh of a database's tokens is running, every other caller shares its outcome
// instead of starting a second request with the same refresh token. The new tokens
// are stored before the shared outcome is given, so the next caller reads them.
//
// `refrescar_token` never throws: no row, no network, a rejected refresh or an
// answer without an access token all read as null, and the stored row stays as it
// was. Nothing deletes the row.
import { cliente_db, type ManejadorSentencias } from '../datos';
import { AJUSTES_AUTENTICACION, llamar_autenticacion, RUTAS, tokens_de, type AjustesAutenticacion, type Tokens } from './autenticacion';

/** A token that expires sooner than this is refreshed before use. */
export const MARGEN_RENOVACION_MS = 60_000;

export const SESION_INCOMPLETA =
  'No se puede guardar una sesión sin sus dos tokens: sin access_token no autoriza y sin refresh_token no se renueva';

export async function leer_sesion(db: ManejadorSentencias): Promise<Tokens | null> {
  const filas = await db.select<{ access_token: string; refresh_token: string; expira_en: string }>(
    "SELECT access_token, refresh_token, expira_en FROM lunvare_sesion WHERE id = 'local'",
  );
  if (filas.length === 0) return null;
  const f = filas[0];
  return { accessToken: f.access_token, refreshToken: f.refresh_token, expiraEn: f.expira_en };
}

export async function guardar_sesion(db: ManejadorSentencias, tokens: Tokens, ts: string): Promise<void> {
  const access = tokens.accessToken.trim();
  const refresh = tokens.refreshToken.trim();
  if (access === '' || refresh === '') throw new Error(SESION_INCOMPLETA);
  const r = await db.execute(
    'INSERT INTO lunvare_sesion (id, access_token, refresh_token, expira_en, created_at, updated_at) ' +
      "VALUES ('local', ?, ?, ?, ?, ?) " +
      'ON CONFLICT (id) DO UPDATE SET access_token = excluded.access_token, refresh_token = excluded.refresh_token, ' +
      'expira_en = excluded.expira_en, updated_at = excluded.updated_at',
    [access, refresh, tokens.expiraEn.trim(), ts, ts],
  );
  if (r.rowsAffected !== 1) throw new Error(`guardar la sesión afectó ${r.rowsAffected} filas en lugar de una`);
}

async function renovar(db: ManejadorSentencias, ajustes: AjustesAutenticacion, reloj: () => number): Promise<string | null> {
  const guardada = await leer_sesion(db);
  if (!guardada) return null;
  const expira = Date.parse(guardada.expiraEn);
  if (Number.isFinite(expira) && expira - reloj() >= MARGEN_RENOVACION_MS) return guardada.accessToken;

  const r = await llamar_autenticacion(ajustes, RUTAS.renovar, {}, { refresh_token: guardada.refreshToken });
  if ('detalle' in r || r.estado < 200 || r.estado > 299) return null;
  const t = reloj();
  const nuevos = tokens_de(r.cuerpo, t);
  if (nuevos.accessToken === '') return null;
  const tokens = { ...nuevos, refreshToken: nuevos.refreshToken !== '' ? nuevos.refreshToken : guardada.refreshToken };
  try {
    await guardar_sesion(db, tokens, new Date(t).toISOString());
  } catch {
    // The new access token is good for this call even when it could not be kept.
  }
  return tokens.accessToken;
}

// The refresh running for each database client, shared by everyone who asks meanwhile.
const en_curso = new WeakMap<object, Promise<string | null>>();

/**
 * The access token to present to the maker's API: the stored one while it has a
 * minute or more left, else a freshly refreshed one; null when there is none.
 */
export function refrescar_token(
  db: ManejadorSentencias = cliente_db(),
  ajustes: AjustesAutenticacion = AJUSTES_AUTENTICACION,
  reloj: () => number = Date.now,
): Promise<string | null> {
  const corriendo = en_curso.get(db);
  if (corriendo) return corriendo;
  const una = renovar(db, ajustes, reloj)
    .catch(() => null)
    .finally(() => en_curso.delete(db));
  en_curso.set(db, una);
  return una;
}
