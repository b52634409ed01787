import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';

import { arrancar_doble, SILENCIO, type Doble } from '../../pruebas/dobles/doble.mjs';
import {
  LIMITE_AUTENTICACION_MS,
  pedir_codigo,
  subir_perfil,
  tokens_de,
  verificar_codigo,
  type AjustesAutenticacion,
} from './autenticacion';

const CLAVE = 'sb_publishable_pruebaDeLasLlamadasAlServicio00';
const REMOTO = '8d0f7a52-3c1e-4b7e-9a51-1f0c2d3e4f5a';
const DATOS = { nombre: ' Ana ', email: ' Ana@Example.com', empresa: 'Muebles del Sur', sitio: '' };

let doble: Doble;
let ajustes: AjustesAutenticacion;

beforeEach(async () => {
  doble = await arrancar_doble();
  // A trailing slash on the base address does not double the paths' own.
  ajustes = { base: `${doble.origen}/`, clave: CLAVE, limiteMs: LIMITE_AUTENTICACION_MS };
});

afterEach(async () => {
  vi.useRealTimers();
  await doble.cerrar();
});

describe('los pedidos al servicio de ingreso', () => {
  it('cada llamada es un POST con la clave publicable, JSON y su cuerpo', async () => {
    doble.responder('POST', '/auth/v1/otp', { cuerpo: {} });
    doble.responder('POST', '/auth/v1/verify', { cuerpo: { access_token: 'acc', user: { id: REMOTO } } });
    doble.responder('POST', '/rest/v1/tovik_lunvare_cuentas', (p) => ({ estado: 201, cuerpo: [p.json] }));

    expect(await pedir_codigo(' Ana@Example.COM ', ajustes)).toEqual({ ok: true });
    expect(await verificar_codigo('ana@example.com ', ' 12-34 56 7', ajustes)).toMatchObject({ ok: true, remotoId: REMOTO });
    expect(await subir_perfil('acc', REMOTO, DATOS, ajustes)).toEqual({ ok: true });

    const pedidos = doble.peticiones();
    expect(pedidos.map((p) => [p.ruta, p.json])).toEqual([
      ['/auth/v1/otp', { email: 'ana@example.com', create_user: true }],
      ['/auth/v1/verify', { email: 'ana@example.com', token: '123456', type: 'email' }],
      ['/rest/v1/tovik_lunvare_cuentas', { id: REMOTO, nombre: 'Ana', email: 'ana@example.com', empresa: 'Muebles del Sur', sitio: '' }],
    ]);
    for (const p of pedidos) expect(p.cabeceras).toMatchObject({ apikey: CLAVE, 'content-type': 'application/json' });
    expect(pedidos[0].cabeceras.authorization).toBeUndefined();
    expect(pedidos[2].cabeceras).toMatchObject({
      authorization: 'Bearer acc',
      prefer: 'resolution=merge-duplicates,return=representation',
    });
  });
});

describe('las clases de las respuestas', () => {
  const TEXTO_LARGO = 'x'.repeat(250);
  it.each([
    [429, { msg: 'límite' }, 'demasiados_intentos', 'Pediste varios códigos muy seguido y Tovik está limitando los envíos. Esperá un momento y volvé a intentar (límite).'],
    [503, { error_description: 'caído' }, 'servidor', 'No pude enviarte el código porque el servidor de Tovik falló (503: caído). No es un problema de tu conexión.'],
    [422, { message: '', error: 'correo raro' }, 'rechazado', 'Tovik no aceptó el pedido del código (422: correo raro).'],
    [400, TEXTO_LARGO, 'rechazado', `Tovik no aceptó el pedido del código (400: ${'x'.repeat(200)}).`],
  ])('pedir el código: %i %j → %s', async (estado, cuerpo, clase, motivo) => {
    doble.responder('POST', '/auth/v1/otp', { estado, cuerpo });
    expect(await pedir_codigo('a@b.co', ajustes)).toEqual({ ok: false, clase, motivo });
  });

  it.each([
    [500, { error_code: 'otp_expired', msg: 'Token has expired or is invalid' }, 'codigo_invalido', 'Token has expired or is invalid'],
    [422, { error_code: 'invalid_credentials' }, 'codigo_invalido', '{"error_code":"invalid_credentials"}'],
    [401, null, 'codigo_invalido', ''],
    [429, { msg: 'despacio' }, 'demasiados_intentos', 'despacio'],
    [502, 'Bad Gateway', 'servidor', 'Bad Gateway'],
    [409, { msg: 'conflicto' }, 'rechazado', 'conflicto'],
  ])('verificar el código: %i %j → %s', async (estado, cuerpo, clase, error) => {
    doble.responder('POST', '/auth/v1/verify', { estado, cuerpo });
    const r = await verificar_codigo('a@b.co', '123456', ajustes);
    expect(r).toMatchObject({ ok: false, clase });
    expect(!r.ok && r.motivo).toContain(error === '' ? '' : `${error})`);
  });

  it.each([
    ['sin id de usuario', { access_token: 'acc', user: {} }],
    ['sin token de acceso', { user: { id: REMOTO } }],
    ['con un cuerpo que no es JSON', 'ok'],
  ])('una verificación 200 %s es inesperada', async (_caso, cuerpo) => {
    doble.responder('POST', '/auth/v1/verify', { cuerpo });
    expect(await verificar_codigo('a@b.co', '123456', ajustes)).toEqual({
      ok: false,
      clase: 'inesperado',
      motivo:
        'Tovik aceptó el código pero contestó algo que no supe leer, así que no doy la cuenta por verificada. Volvé a intentar en un momento.',
    });
  });

  it.each([
    [201, null, 'inesperado'],
    [201, [{ id: 'otro-usuario' }], 'inesperado'],
    [429, { message: 'límite' }, 'rechazado'],
    [500, { message: 'caído' }, 'servidor'],
  ])('el perfil: %i %j → %s', async (estado, cuerpo, clase) => {
    doble.responder('POST', '/rest/v1/tovik_lunvare_cuentas', { estado, cuerpo });
    expect(await subir_perfil('acc', REMOTO, DATOS, ajustes)).toMatchObject({ ok: false, clase });
  });

  it('sin nadie escuchando es "sin_red" con el texto del fallo', async () => {
    const cerrado = { ...ajustes, base: doble.origen };
    await doble.cerrar();
    doble = await arrancar_doble();
    const r = await pedir_codigo('a@b.co', cerrado);
    expect(r).toMatchObject({ ok: false, clase: 'sin_red' });
    expect(!r.ok && r.motivo).toMatch(/^No pude enviarte el código porque no logré comunicarme con Tovik: revisá tu conexión y volvé a intentar \(.+\)\.$/);
  });

  it('un doble que no contesta termina en "sin_red" a los 15000 ms, no antes, y el pedido se aborta', async () => {
    doble.responder('POST', '/auth/v1/verify', SILENCIO);
    vi.useFakeTimers({ toFake: ['setTimeout', 'clearTimeout'] });
    let resultado: unknown = null;
    const llegada = doble.llegada();
    const llamada = verificar_codigo('a@b.co', '123456', ajustes).then((r) => (resultado = r));
    await llegada;
    await vi.advanceTimersByTimeAsync(LIMITE_AUTENTICACION_MS - 1);
    expect(resultado).toBeNull();
    await vi.advanceTimersByTimeAsync(1);
    await llamada;
    expect(resultado).toEqual({
      ok: false,
      clase: 'sin_red',
      motivo:
        'No pude comprobar el código porque no logré comunicarme con Tovik: revisá tu conexión y volvé a intentar (la llamada pasó los 15000 ms de espera).',
    });
    expect(vi.getTimerCount()).toBe(0);
  });
});

describe('los tokens de una respuesta', () => {
  const T = Date.parse('2026-03-01T10:00:00.000Z');
  it.each([
    [{ access_token: 'a', refresh_token: 'r', expires_at: 1772362800, expires_in: 5 }, { accessToken: 'a', refreshToken: 'r', expiraEn: '2026-03-01T11:00:00.000Z' }],
    [{ access_token: 'a', expires_in: 3600 }, { accessToken: 'a', refreshToken: '', expiraEn: '2026-03-01T11:00:00.000Z' }],
    [{ access_token: 7, refresh_token: 'r', expires_at: '1772362800' }, { accessToken: '', refreshToken: 'r', expiraEn: '' }],
    [{ access_token: 'a', expires_at: 1e300 }, { accessToken: 'a', refreshToken: '', expiraEn: '' }],
    [null, { accessToken: '', refreshToken: '', expiraEn: '' }],
  ])('%j → %j', (cuerpo, tokens) => {
    expect(tokens_de(cuerpo, T)).toEqual(tokens);
  });
});
