import { afterEach, beforeEach, describe, expect, it } from 'vitest';

import { arrancar_doble, type Doble } from '../../pruebas/dobles/doble.mjs';
import { simular_sesion, type EstadoSesion } from '../../pruebas/dobles/sesion.mjs';
import { ServidorComandos } from '../../pruebas/servidor_comandos';
import { cliente_db, migrar, type ClienteDb } from '../datos';
import { MIGRACIONES } from '../migraciones';
import { LIMITE_AUTENTICACION_MS, type AjustesAutenticacion } from './autenticacion';
import { guardar_sesion, leer_sesion, refrescar_token, SESION_INCOMPLETA } from './sesion';

const AHORA = Date.parse('2026-03-01T10:00:00.000Z');
const reloj = () => AHORA;
const iso = (ms: number) => new Date(ms).toISOString();
const RENOVAR = '/auth/v1/token';

let servidor: ServidorComandos;
let db: ClienteDb;
let doble: Doble;
let ajustes: AjustesAutenticacion;

beforeEach(async () => {
  servidor = await ServidorComandos.arrancar();
  servidor.instalar();
  db = cliente_db();
  await migrar(db, MIGRACIONES);
  doble = await arrancar_doble();
  ajustes = { base: doble.origen, clave: 'sb_publishable_pruebaDeLaRenovacionDeTokens000', limiteMs: LIMITE_AUTENTICACION_MS };
});

afterEach(async () => {
  await doble.cerrar();
  await servidor.cerrar();
});

async function sesion(expiraEn: string, refreshToken = 'renovar-guardado') {
  await guardar_sesion(db, { accessToken: 'acceso-guardado', refreshToken, expiraEn }, iso(AHORA - 1000));
}

describe('guardar_sesion', { timeout: 30_000 }, () => {
  it('recorta los tokens, rechaza uno vacío y reemplaza la fila al renovar', async () => {
    await expect(guardar_sesion(db, { accessToken: 'a', refreshToken: '  ', expiraEn: '' }, iso(AHORA))).rejects.toThrow(SESION_INCOMPLETA);
    await expect(guardar_sesion(db, { accessToken: '', refreshToken: 'r', expiraEn: '' }, iso(AHORA))).rejects.toThrow(SESION_INCOMPLETA);
    expect(await leer_sesion(db)).toBeNull();
    await guardar_sesion(db, { accessToken: ' a1 ', refreshToken: ' r1 ', expiraEn: ' 2026-03-01T11:00:00.000Z ' }, iso(AHORA));
    await guardar_sesion(db, { accessToken: 'a2', refreshToken: 'r2', expiraEn: '' }, iso(AHORA + 5));
    expect(await leer_sesion(db)).toEqual({ accessToken: 'a2', refreshToken: 'r2', expiraEn: '' });
    expect(await servidor.sql('SELECT created_at, updated_at FROM lunvare_sesion')).toEqual([
      { created_at: iso(AHORA), updated_at: iso(AHORA + 5) },
    ]);
  });
});

describe('refrescar_token', { timeout: 30_000 }, () => {
  let servicio: EstadoSesion;
  beforeEach(() => {
    servicio = simular_sesion(doble);
    servicio.renovables.set('renovar-guardado', 'usuario-1');
  });

  it.each([
    [59_999, true],
    [60_000, false],
    [-5_000, true],
  ])('con %i ms de vida, renueva: %s', async (restante, renueva) => {
    await sesion(iso(AHORA + restante));
    const token = await refrescar_token(db, ajustes, reloj);
    expect(doble.peticiones('POST', RENOVAR).length).toBe(renueva ? 1 : 0);
    if (!renueva) {
      expect(token).toBe('acceso-guardado');
      return;
    }
    expect(token).toMatch(/^acceso-/);
    expect(token).not.toBe('acceso-guardado');
    const p = doble.peticiones('POST', RENOVAR)[0];
    expect([p.ruta, p.json, p.cabeceras.apikey]).toEqual([
      '/auth/v1/token?grant_type=refresh_token',
      { refresh_token: 'renovar-guardado' },
      ajustes.clave,
    ]);
    const guardada = await leer_sesion(db);
    expect(guardada).toMatchObject({ accessToken: token, expiraEn: expect.stringMatching(/Z$/) });
    expect(guardada?.refreshToken).not.toBe('renovar-guardado');
    expect(await servidor.sql('SELECT updated_at FROM lunvare_sesion')).toEqual([{ updated_at: iso(AHORA) }]);
  });

  it('dos pedidos a la vez hacen un solo POST y comparten el token; el siguiente usa el token rotado', async () => {
    await sesion('');
    const [a, b] = await Promise.all([refrescar_token(db, ajustes, reloj), refrescar_token(db, ajustes, reloj)]);
    expect(doble.peticiones('POST', RENOVAR).length).toBe(1);
    expect(a).toBe(b);
    expect(a).toMatch(/^acceso-/);

    // Without an expiry every call refreshes, each with the token the last one stored.
    await servidor.sql("UPDATE lunvare_sesion SET expira_en = ''");
    const rotado = (await leer_sesion(db))?.refreshToken;
    const c = await refrescar_token(db, ajustes, reloj);
    expect(c).toMatch(/^acceso-/);
    expect(doble.peticiones('POST', RENOVAR).map((p) => (p.json as { refresh_token: string }).refresh_token)).toEqual([
      'renovar-guardado',
      rotado,
    ]);
  });

  it('una respuesta sin refresh_token conserva el guardado', async () => {
    doble.responder('POST', RENOVAR, { cuerpo: { access_token: 'acceso-nuevo', expires_in: 3600 } });
    await sesion('no es una fecha');
    expect(await refrescar_token(db, ajustes, reloj)).toBe('acceso-nuevo');
    expect(await leer_sesion(db)).toEqual({ accessToken: 'acceso-nuevo', refreshToken: 'renovar-guardado', expiraEn: iso(AHORA + 3_600_000) });
  });

  it.each([
    ['rechazada', { estado: 400, cuerpo: { msg: 'Invalid Refresh Token' } }],
    ['sin token de acceso', { cuerpo: { refresh_token: 'otro' } }],
  ])('una renovación %s da null y deja la fila como estaba', async (_caso, respuesta) => {
    doble.responder('POST', RENOVAR, respuesta);
    await sesion('');
    expect(await refrescar_token(db, ajustes, reloj)).toBeNull();
    expect(await leer_sesion(db)).toEqual({ accessToken: 'acceso-guardado', refreshToken: 'renovar-guardado', expiraEn: '' });
  });

  it('sin fila, o con la base que falla, da null sin pedir nada', async () => {
    expect(await refrescar_token(db, ajustes, reloj)).toBeNull();
    await sesion('');
    servidor.fallas.push(() => 'prepare: disk I/O error');
    expect(await refrescar_token(db, ajustes, reloj).catch(() => 'lanzó')).toBeNull();
    expect(doble.peticiones()).toEqual([]);
  });

  it('si no puede guardar los tokens nuevos igual devuelve el token de acceso', async () => {
    await sesion('');
    servidor.fallas.push((o) => (o.cmd === 'lunvare_db_execute' ? 'execute: database is locked' : null));
    const token = await refrescar_token(db, ajustes, reloj);
    expect(token).toMatch(/^acceso-/);
    servidor.fallas.length = 0;
    expect((await leer_sesion(db))?.accessToken).toBe('acceso-guardado');
  });
});
