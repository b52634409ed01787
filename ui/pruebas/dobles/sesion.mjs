// A working hosted sign-in service on a double: e-mail codes, their verification,
// token refresh with rotation, and the profile table. The codes "sent" by e-mail wait
// in `buzon` (and under the double's control path `buzon?email=`), where a test reads
// them as the person would read the mail.
import { randomInt, randomUUID } from 'node:crypto';

export const TABLA_PERFILES = 'tovik_lunvare_cuentas';

/** Installs the service's routes on `doble`; yields its state for the test to read. */
export function simular_sesion(doble) {
  const estado = {
    /** e-mail → the last code sent to it */
    buzon: new Map(),
    /** e-mail → user id, made at the first code */
    usuarios: new Map(),
    /** refresh tokens that may still be spent, → user id */
    renovables: new Map(),
    /** profile rows by id */
    perfiles: new Map(),
    /** the access tokens handed out, → user id */
    accesos: new Map(),
    duracionS: 3600,
  };

  const emitir = (usuario) => {
    const access = `acceso-${randomUUID()}`;
    const refresh = `renovar-${randomUUID()}`;
    estado.accesos.set(access, usuario);
    estado.renovables.set(refresh, usuario);
    return {
      access_token: access,
      token_type: 'bearer',
      expires_in: estado.duracionS,
      expires_at: Math.floor(Date.now() / 1000) + estado.duracionS,
      refresh_token: refresh,
      user: { id: usuario, aud: 'authenticated' },
    };
  };

  doble.controlar('buzon', (url) => {
    const codigo = estado.buzon.get(url.searchParams.get('email') ?? '');
    return codigo ? { cuerpo: { codigo } } : { estado: 404, cuerpo: { codigo: null } };
  });

  doble.responder('POST', '/auth/v1/otp', (p) => {
    const email = String(p.json?.email ?? '');
    if (!email.includes('@')) return { estado: 400, cuerpo: { msg: 'email inválido' } };
    const codigo = String(randomInt(0, 1_000_000)).padStart(6, '0');
    estado.buzon.set(email, codigo);
    if (!estado.usuarios.has(email)) estado.usuarios.set(email, randomUUID());
    return { cuerpo: {} };
  });

  doble.responder('POST', '/auth/v1/verify', (p) => {
    const email = String(p.json?.email ?? '');
    const codigo = estado.buzon.get(email);
    if (!codigo || p.json?.token !== codigo || p.json?.type !== 'email') {
      return { estado: 403, cuerpo: { code: 403, error_code: 'otp_expired', msg: 'Token has expired or is invalid' } };
    }
    estado.buzon.delete(email);
    return { cuerpo: emitir(estado.usuarios.get(email)) };
  });

  doble.responder('POST', '/auth/v1/token', (p) => {
    const usuario = estado.renovables.get(String(p.json?.refresh_token ?? ''));
    if (!usuario) return { estado: 400, cuerpo: { error_code: 'refresh_token_not_found', msg: 'Invalid Refresh Token' } };
    estado.renovables.delete(String(p.json.refresh_token));
    return { cuerpo: emitir(usuario) };
  });

  doble.responder('POST', `/rest/v1/${TABLA_PERFILES}`, (p) => {
    const token = String(p.cabeceras.authorization ?? '').replace(/^Bearer /, '');
    const usuario = estado.accesos.get(token);
    if (!usuario) return { estado: 401, cuerpo: { message: 'JWT inválido' } };
    if (p.json?.id !== usuario) return { estado: 403, cuerpo: { message: 'la fila no es de este usuario' } };
    estado.perfiles.set(usuario, p.json);
    return { estado: 201, cuerpo: [p.json] };
  });

  return estado;
}
