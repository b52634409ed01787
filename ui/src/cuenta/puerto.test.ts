import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';

import { arrancar_doble, type Doble } from '../../pruebas/dobles/doble.mjs';
import { ServidorComandos } from '../../pruebas/servidor_comandos';
import type { PuertoCuenta } from './puerto';

const REMOTO = '8d0f7a52-3c1e-4b7e-9a51-1f0c2d3e4f5a';

let servidor: ServidorComandos;
let doble: Doble;
let puerto: PuertoCuenta;

beforeEach(async () => {
  servidor = await ServidorComandos.arrancar();
  servidor.instalar();
  doble = await arrancar_doble();
  vi.resetModules();
  const { crear_puerto_cuenta } = await import('./puerto');
  puerto = crear_puerto_cuenta({ base: doble.origen, clave: 'sb_publishable_pruebaDelPuertoDeLaCuenta000000', limiteMs: 15_000 });
});

afterEach(async () => {
  await doble.cerrar();
  await servidor.cerrar();
});

describe('PuertoCuenta.verificar', { timeout: 30_000 }, () => {
  it.each([
    ['con los dos tokens guarda la sesión', 'renovar-1', [{ access_token: 'acceso-1', refresh_token: 'renovar-1' }]],
    ['con el refresh_token vacío no guarda ninguna fila', '', []],
    ['con un refresh_token en blanco tampoco', '   ', []],
  ])('%s', async (_caso, refresh, filas) => {
    doble.responder('POST', '/auth/v1/verify', { cuerpo: { access_token: 'acceso-1', refresh_token: refresh, user: { id: REMOTO } } });
    expect(await puerto.haySesion()).toBe(false);
    const r = await puerto.verificar('a@b.co', '123456');
    expect(r).toMatchObject({ ok: true, remotoId: REMOTO, accessToken: 'acceso-1', refreshToken: refresh });
    expect(await servidor.sql('SELECT access_token, refresh_token FROM lunvare_sesion')).toEqual(filas);
    expect(await puerto.haySesion()).toBe(filas.length > 0);
  });

  it('una verificación rechazada no toca la sesión; una que no puede guardarse igual se devuelve', async () => {
    doble.responder('POST', '/auth/v1/verify', { estado: 403, cuerpo: { error_code: 'otp_expired' } });
    expect(await puerto.verificar('a@b.co', '123456')).toMatchObject({ ok: false, clase: 'codigo_invalido' });
    expect(await servidor.sql('SELECT * FROM lunvare_sesion')).toEqual([]);

    doble.responder('POST', '/auth/v1/verify', { cuerpo: { access_token: 'a', refresh_token: 'r', user: { id: REMOTO } } });
    servidor.fallas.push((o) => (/lunvare_sesion/.test(String(o.args.sql)) ? 'execute: database is locked' : null));
    expect(await puerto.verificar('a@b.co', '123456')).toMatchObject({ ok: true, remotoId: REMOTO });
    expect(await puerto.haySesion()).toBe(false);
  });
});
