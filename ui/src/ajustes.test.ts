// A build with no outside service configured (the shipped default, and the settings
// these tests are built with): every client of the outside services, with its own
// default settings, answers its failure without calling the page's request function or
// opening an event stream. And the one rule behind that: only an absolute http(s)
// address is ever sent.
import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';

import {
  API_CONFIGURADA,
  BASE_API,
  BASE_AUTENTICACION,
  BASE_CHAT,
  CUENTA_CONFIGURADA,
  es_direccion_de_fuera,
  NUBE_CONFIGURADA,
  SIN_CONFIGURAR,
} from './ajustes';
import { pedir_codigo, subir_perfil, verificar_codigo } from './cuenta/autenticacion';
import { pedir_con_limite } from './cuenta/llamada_limitada';
import { refrescar_token } from './cuenta/sesion';
import { enviar_feedback, SIN_SERVICIO } from './feedback/feedback';
import { guardar_widget, leer_widget, listar_paginas_meta, provisionar } from './nube/api';
import { crear_puerto_nube, AJUSTES_NUBE } from './nube/puerto_nube';
import { AJUSTES_API } from './nube/servicio';

const sin_servicios = !CUENTA_CONFIGURADA && !API_CONFIGURADA && !NUBE_CONFIGURADA;

describe('qué dirección se llega a mandar', () => {
  it.each([
    ['https://auth.tovik.example/auth/v1/otp', true],
    ['http://127.0.0.1:27801/auth/v1/otp', true],
    ['HTTPS://API.TOVIK.EXAMPLE/x', true],
    // What an unconfigured base leaves behind, and other addresses that are no
    // outside service: none is ever sent.
    ['', false],
    ['/auth/v1/otp', false],
    ['//evil.example/auth/v1/otp', false],
    ['tovik://localhost/auth/v1/otp', false],
    ['file:///etc/passwd', false],
    ['javascript:alert(1)', false],
    ['https:///sin-host', false],
    [' https://auth.tovik.example/x', false],
  ])('%j → %s', (url, sale) => {
    expect(es_direccion_de_fuera(url)).toBe(sale);
  });

  it('una dirección sin servicio no llega a la función de pedidos', async () => {
    const red = vi.fn(async () => new Response('{}'));
    expect(await pedir_con_limite(red, '/rest/v1/tovik_lunvare_cuentas', { metodo: 'POST', cabeceras: {}, cuerpo: {} }, 15_000)).toEqual({
      detalle: SIN_CONFIGURAR,
    });
    expect(red).not.toHaveBeenCalled();
  });
});

describe.runIf(sin_servicios)('sin ningún servicio de fuera configurado', () => {
  let red: ReturnType<typeof vi.fn>;
  let fuente: ReturnType<typeof vi.fn>;
  beforeEach(() => {
    red = vi.fn(async () => new Response('{}'));
    fuente = vi.fn();
    vi.stubGlobal('fetch', red);
    vi.stubGlobal('EventSource', fuente);
  });
  afterEach(() => {
    vi.unstubAllGlobals();
  });

  it('las direcciones y las claves quedan vacías', () => {
    expect([BASE_AUTENTICACION, BASE_API, BASE_CHAT]).toEqual(['', '', '']);
  });

  it('la cuenta: el código, la verificación, el perfil y la renovación no mandan nada', async () => {
    const sinRed = { ok: false, clase: 'sin_red' };
    expect(await pedir_codigo('ana@example.com')).toMatchObject(sinRed);
    expect(await verificar_codigo('ana@example.com', '123456')).toMatchObject(sinRed);
    expect(await subir_perfil('t', 'id', { nombre: 'Ana', email: 'ana@example.com', empresa: 'M', sitio: '' })).toMatchObject(sinRed);
    const base = {
      select: async () => [{ access_token: 'a', refresh_token: 'r', expira_en: '' }],
      execute: async () => ({ rowsAffected: 1, lastInsertId: null }),
    };
    expect(await refrescar_token(base as never)).toBeNull();
    expect(red).not.toHaveBeenCalled();
  });

  it('la nube del fabricante: provisión, páginas, widget y bandeja no mandan nada, ni con sesión', async () => {
    const api = { ...AJUSTES_API, token: async () => 'acceso' };
    const almacen = new Map<string, string>();
    const storage = { getItem: (k: string) => almacen.get(k) ?? null, setItem: (k: string, v: string) => void almacen.set(k, v) } as Storage;
    expect(await provisionar(api, storage)).toMatchObject({ ok: false, clase: 'sin_red' });
    expect(await listar_paginas_meta(api)).toMatchObject({ ok: false, clase: 'sin_red' });
    expect(await guardar_widget({ greeting: 'Hola' }, api)).toMatchObject({ ok: false, clase: 'sin_red' });
    expect(await leer_widget('cfg_1')).toMatchObject({ ok: false, clase: 'sin_red' });
    expect(almacen.size).toBe(0);

    const nube = crear_puerto_nube({ ...AJUSTES_NUBE, institucion: () => 'inst_1' });
    for (const r of [
      await nube.listar('inst_1', { pagina: 0 }),
      await nube.mensajes('inst_1', 'c1'),
      await nube.responder('inst_1', 'c1', 'hola'),
      await nube.marcarVista('inst_1', 'c1', true),
    ]) {
      expect(r).toEqual({ error: true, data: null, message: SIN_CONFIGURAR });
    }
    const vivo: boolean[] = [];
    nube.suscribir('inst_1', () => undefined, (v) => vivo.push(v))();
    expect(vivo).toEqual([false]);
    expect(red).not.toHaveBeenCalled();
    expect(fuente).not.toHaveBeenCalled();
  });

  it('el comentario no se manda y lo escrito no se pierde de la respuesta', async () => {
    expect(await enviar_feedback({ asunto: 'Idea', detalle: 'Algo' }, null, { nombre: null, email: null })).toEqual({
      ok: false,
      clase: 'rechazado',
      motivo: SIN_SERVICIO,
    });
    expect(red).not.toHaveBeenCalled();
  });
});
