import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';

import { arrancar_doble, SILENCIO, type Doble } from '../../pruebas/dobles/doble.mjs';
import {
  CLAVE_PROVISION,
  direccion_login_meta,
  guardar_widget,
  leer_widget,
  lineas_widget,
  listar_paginas_meta,
  provision_local,
  provisionar,
  snippet_de,
} from './api';
import { detalle_respuesta, llamar_con_sesion, SIN_SESION, type AjustesServicio } from './servicio';

const INSTITUCION = 'inst_7f3a9c2e5b1d4f6a8c0e2b4d6f8a0c1e';
const CONFIGURACION = 'cfg_0a1b2c3d4e5f60718293a4b5c6d7e8f9';
const TOKEN = 'eyJhbGciOiJIUzI1NiJ9.acceso-de-prueba.firma';

let doble: Doble;
let api: AjustesServicio;
let widget: AjustesServicio;
let token: string | null;

beforeEach(async () => {
  doble = await arrancar_doble();
  token = TOKEN;
  const red: typeof fetch = (u, o) => fetch(u, o);
  api = { url: doble.origen + '/', red, timeoutMs: 15_000, token: async () => token };
  widget = { url: doble.origen, red, timeoutMs: 15_000 };
  localStorage.clear();
});

afterEach(async () => {
  vi.useRealTimers();
  await doble.cerrar();
});

const provisionOk = { estado: 200, cuerpo: { institution_id: INSTITUCION, configuration_id: CONFIGURACION, snippet: '<div>hecho</div>' } };

describe('llamar_con_sesion', () => {
  it('sin token no manda nada y la falla es "sin_sesion"; un token que falla al pedirse cuenta como ninguno', async () => {
    for (const t of [async () => null, async () => '', async () => Promise.reject(new Error('sin base'))]) {
      const r = await llamar_con_sesion({ ...api, token: t }, 'POST', '/lunvare/v1/provision');
      expect(r).toEqual({ ok: false, clase: 'sin_sesion', motivo: SIN_SESION });
    }
    expect(doble.registro).toEqual([]);
  });

  it.each([
    [401, { detail: 'token vencido' }, 'sin_sesion', 'La nube de Tovik no reconoció la sesión de tu cuenta. Verificá la cuenta en el paso «Crear cuenta» y volvé a intentar (token vencido).'],
    [403, { message: 'sin permiso', detail: '' }, 'rechazado', 'La nube de Tovik no aceptó el pedido (403: sin permiso).'],
    [502, 'puerta de enlace caída', 'servidor', 'El servidor de Tovik falló (502: puerta de enlace caída). No es un problema de tu conexión.'],
    [409, { error: 'ya existe', detail: 7 }, 'rechazado', 'La nube de Tovik no aceptó el pedido (409: ya existe).'],
  ])('una respuesta %i es la falla de su clase con su detalle', async (estado, cuerpo, clase, motivo) => {
    doble.responder('POST', '/lunvare/v1/provision', { estado, cuerpo });
    expect(await llamar_con_sesion(api, 'POST', '/lunvare/v1/provision')).toEqual({ ok: false, clase, motivo });
  });

  it('manda el token como Bearer, sin Content-Type cuando no hay cuerpo, y con cuerpo JSON compacto cuando lo hay', async () => {
    doble.responder('GET', '/lunvare/v1/meta/pages', { estado: 200, cuerpo: { pages: [] } });
    doble.responder('PATCH', '/lunvare/v1/widget', { estado: 200, cuerpo: {} });
    await llamar_con_sesion(api, 'GET', '/lunvare/v1/meta/pages');
    await llamar_con_sesion(api, 'PATCH', '/lunvare/v1/widget', { greeting: 'Hola', chat_name: 'Muebles' });
    const [get, patch] = doble.peticiones();
    expect(get.cabeceras.authorization).toBe(`Bearer ${TOKEN}`);
    expect(get.cabeceras['content-type']).toBeUndefined();
    expect(get.texto).toBe('');
    expect(patch.cabeceras['content-type']).toBe('application/json');
    expect(patch.texto).toBe('{"greeting":"Hola","chat_name":"Muebles"}');
  });

  it('un servicio que no contesta en 15000 ms es "sin_red" con el detalle del límite, y el pedido se corta', async () => {
    doble.responder('POST', '/lunvare/v1/provision', SILENCIO);
    vi.useFakeTimers({ toFake: ['setTimeout', 'clearTimeout'] });
    const llegada = doble.llegada();
    const r = llamar_con_sesion(api, 'POST', '/lunvare/v1/provision');
    await llegada;
    await vi.advanceTimersByTimeAsync(14_999);
    let hecho = false;
    void r.then(() => (hecho = true));
    await Promise.resolve();
    expect(hecho).toBe(false);
    await vi.advanceTimersByTimeAsync(1);
    expect(await r).toEqual({
      ok: false,
      clase: 'sin_red',
      motivo: 'No logré comunicarme con la nube de Tovik: revisá tu conexión y volvé a intentar (la llamada pasó los 15000 ms de espera).',
    });
    expect(vi.getTimerCount()).toBe(0);
  });
});

describe('detalle_respuesta', () => {
  it.each([
    [{ detail: 'uno', message: 'dos' }, 'uno'],
    [{ detail: '', message: 'dos', error: 'tres' }, 'dos'],
    [{ error: 'tres' }, 'tres'],
    [{ otra: 'cosa' }, '{"otra":"cosa"}'],
  ])('toma el primer miembro de texto de %j', (cuerpo, detalle) => {
    expect(detalle_respuesta({ estado: 400, texto: JSON.stringify(cuerpo), cuerpo })).toBe(detalle);
  });

  it('de un cuerpo que no es JSON toma los primeros 200 caracteres', () => {
    const texto = 'x'.repeat(150) + 'y'.repeat(350);
    expect(detalle_respuesta({ estado: 500, texto, cuerpo: null })).toBe('x'.repeat(150) + 'y'.repeat(50));
  });
});

describe('provisionar', () => {
  it('con una entrada válida no manda nada, ni siquiera sin token', async () => {
    localStorage.setItem(CLAVE_PROVISION, JSON.stringify({ institutionId: INSTITUCION, configurationId: CONFIGURACION, snippet: 7 }));
    token = null;
    expect(await provisionar(api, localStorage)).toEqual({ ok: true, institutionId: INSTITUCION, configurationId: CONFIGURACION, snippet: '' });
    expect(doble.registro).toEqual([]);
  });

  it.each([
    ['sin configurationId', JSON.stringify({ institutionId: INSTITUCION, configurationId: '' })],
    ['un id que no es texto', JSON.stringify({ institutionId: 12, configurationId: CONFIGURACION })],
    ['un JSON que no es objeto', '[1,2]'],
    ['un texto roto', '{"institutionId":'],
  ])('una entrada con %s no cuenta: pide la provisión y guarda la nueva', async (_caso, entrada) => {
    localStorage.setItem(CLAVE_PROVISION, entrada);
    doble.responder('POST', '/lunvare/v1/provision', provisionOk);
    expect(await provisionar(api, localStorage)).toEqual({
      ok: true,
      institutionId: INSTITUCION,
      configurationId: CONFIGURACION,
      snippet: '<div>hecho</div>',
    });
    const [p] = doble.peticiones('POST', '/lunvare/v1/provision');
    expect([p.cabeceras.authorization, p.cabeceras['content-type'], p.texto]).toEqual([`Bearer ${TOKEN}`, undefined, '']);
    expect(localStorage.getItem(CLAVE_PROVISION)).toBe(
      `{"institutionId":"${INSTITUCION}","configurationId":"${CONFIGURACION}","snippet":"<div>hecho</div>"}`,
    );
    // The next one comes from the cache.
    await provisionar(api, localStorage);
    expect(doble.peticiones().length).toBe(1);
  });

  it('una respuesta sin snippet guarda uno vacío, y los diálogos muestran las dos líneas generadas', async () => {
    doble.responder('POST', '/lunvare/v1/provision', { estado: 201, cuerpo: { institution_id: INSTITUCION, configuration_id: CONFIGURACION } });
    const r = await provisionar(api, localStorage);
    expect(r.ok && r.snippet).toBe('');
    expect(provision_local(localStorage)?.snippet).toBe('');
    expect(snippet_de({ institutionId: INSTITUCION, configurationId: CONFIGURACION, snippet: '' }, 'https://chat.example/')).toBe(
      lineas_widget(CONFIGURACION, 'https://chat.example'),
    );
  });

  it.each([
    ['un cuerpo vacío', { estado: 200, cuerpo: '' }],
    ['un id vacío', { estado: 200, cuerpo: { institution_id: '', configuration_id: CONFIGURACION } }],
    ['ids que no son texto', { estado: 200, cuerpo: { institution_id: 1, configuration_id: 2 } }],
  ])('un 2xx con %s es "inesperado" y no guarda nada', async (_caso, respuesta) => {
    doble.responder('POST', '/lunvare/v1/provision', respuesta);
    const r = await provisionar(api, localStorage);
    expect(r.ok ? null : r.clase).toBe('inesperado');
    expect(localStorage.getItem(CLAVE_PROVISION)).toBeNull();
  });

  it('una falla deja la caché como estaba, y sin almacenamiento igual provisiona', async () => {
    doble.responder('POST', '/lunvare/v1/provision', { estado: 503, cuerpo: 'mantenimiento' });
    expect((await provisionar(api, localStorage)).ok).toBe(false);
    expect(localStorage.getItem(CLAVE_PROVISION)).toBeNull();
    doble.responder('POST', '/lunvare/v1/provision', provisionOk);
    expect((await provisionar(api, null)).ok).toBe(true);
  });
});

describe('listar_paginas_meta', () => {
  it('lee cada página con sus reglas', async () => {
    doble.responder('GET', '/lunvare/v1/meta/pages', {
      estado: 200,
      cuerpo: {
        pages: [
          {
            page_id: '104729384756102',
            page_name: 'Muebles del Sur',
            platform: 'facebook',
            is_active: true,
            health_status: 'ok',
            needs_reconnect: false,
            token_expires_at: '2026-06-01T00:00:00Z',
          },
          { page_id: '17841400000000001', page_name: 3, platform: 'tiktok', is_active: 'true', needs_reconnect: 1 },
        ],
      },
    });
    expect(await listar_paginas_meta(api)).toEqual({
      ok: true,
      paginas: [
        {
          pageId: '104729384756102',
          pageName: 'Muebles del Sur',
          plataforma: 'facebook',
          activa: true,
          salud: 'ok',
          reconectar: false,
          tokenVenceEn: '2026-06-01T00:00:00Z',
        },
        { pageId: '17841400000000001', pageName: '', plataforma: null, activa: false, salud: '', reconectar: false, tokenVenceEn: '' },
      ],
    });
  });

  it.each([
    ['un page_id numérico', { pages: [{ page_id: '1' }, { page_id: 104729384756102 }] }, 'inesperado'],
    ['un elemento que no es objeto', { pages: ['104729384756102'] }, 'inesperado'],
    ['sin pages', { paginas: [] }, 'inesperado'],
    ['pages vacío', { pages: [] }, null],
  ])('una respuesta con %s', async (_caso, cuerpo, clase) => {
    doble.responder('GET', '/lunvare/v1/meta/pages', { estado: 200, cuerpo });
    const r = await listar_paginas_meta(api);
    expect(r.ok ? r.paginas : r.clase).toEqual(clase ?? []);
  });

  it('sin token no pide nada', async () => {
    token = null;
    expect((await listar_paginas_meta(api)).ok).toBe(false);
    expect((await guardar_widget({ greeting: 'Hola' }, api)).ok).toBe(false);
    expect(doble.registro).toEqual([]);
  });
});

describe('guardar_widget', () => {
  it('un conjunto vacío no manda nada y es "rechazado"', async () => {
    expect(await guardar_widget({}, api)).toEqual({ ok: false, clase: 'rechazado', motivo: 'No hay nada que actualizar: no se mandó ningún campo.' });
    expect(doble.registro).toEqual([]);
  });

  it('manda solo los miembros presentes con sus nombres del servicio y lee la respuesta', async () => {
    doble.responder('PATCH', '/lunvare/v1/widget', {
      estado: 200,
      cuerpo: { success: true, configuration_id: CONFIGURACION, updated_fields: ['widget_styles', 3, 'chat_name'] },
    });
    const r = await guardar_widget({ widgetStyles: { font_size: 24 }, chatName: 'Muebles' }, api);
    expect(r).toEqual({ ok: true, configurationId: CONFIGURACION, camposActualizados: ['widget_styles', 'chat_name'] });
    expect(doble.peticiones()[0].texto).toBe('{"widget_styles":{"font_size":24},"chat_name":"Muebles"}');
  });

  it.each([
    { success: 'true', configuration_id: CONFIGURACION, updated_fields: [] },
    { success: true, configuration_id: '', updated_fields: [] },
    { success: true, configuration_id: CONFIGURACION },
  ])('sin success true, id o updated_fields es "inesperado" (%j)', async (cuerpo) => {
    doble.responder('PATCH', '/lunvare/v1/widget', { estado: 200, cuerpo });
    const r = await guardar_widget({ greeting: '' }, api);
    expect(r.ok ? null : r.clase).toBe('inesperado');
  });
});

describe('leer_widget', () => {
  it('pide sin token ni sesión y lee saludo y estilos', async () => {
    doble.responder('POST', '/widget/init', { estado: 200, cuerpo: { styles: { layout: 2, header_bg: '#112233' }, greeting: 'Hola' } });
    expect(await leer_widget(CONFIGURACION, widget)).toEqual({ ok: true, saludo: 'Hola', estilos: { layout: 2, header_bg: '#112233' } });
    const [p] = doble.peticiones();
    expect([p.cabeceras.authorization, p.cabeceras['content-type'], p.texto]).toEqual([
      undefined,
      'application/json',
      `{"configurationId":"${CONFIGURACION}"}`,
    ]);
  });

  it.each([
    [{ estado: 200, cuerpo: { styles: [] } }, 'inesperado', 'La nube de Tovik contestó algo que no supe leer, así que no lo doy por hecho. Volvé a intentar en un momento.'],
    [{ estado: 401, cuerpo: { detail: 'no' } }, 'rechazado', 'El servidor del widget no aceptó la lectura (401: no).'],
    [{ estado: 500, cuerpo: 'roto' }, 'servidor', 'El servidor del widget falló (500: roto). No es un problema de tu conexión.'],
  ])('%j', async (respuesta, clase, motivo) => {
    doble.responder('POST', '/widget/init', respuesta);
    expect(await leer_widget(CONFIGURACION, widget)).toEqual({ ok: false, clase, motivo });
  });

  it('sin servidor es "sin_red"', async () => {
    await doble.cerrar();
    const r = await leer_widget(CONFIGURACION, widget);
    expect(r.ok ? null : [r.clase, r.motivo.startsWith('No logré comunicarme con el servidor del widget')]).toEqual(['sin_red', true]);
    doble = await arrancar_doble();
  });
});

describe('las direcciones', () => {
  it('lineas_widget da el div y el script', () => {
    expect(lineas_widget(CONFIGURACION, 'https://chat.example/')).toBe(
      `<div id="sornel-chat" data-agent="${CONFIGURACION}"></div>\n<script defer src="https://chat.example/static/sornel-widget.js"></script>`,
    );
    expect(lineas_widget('a"><script>x</script>', 'https://chat.example').split('\n')[0]).toBe(
      '<div id="sornel-chat" data-agent="a&quot;&gt;&lt;script&gt;x&lt;/script&gt;"></div>',
    );
  });

  it('direccion_login_meta codifica los dos ids', () => {
    expect(direccion_login_meta('instagram', 'inst a&b', 'usr/1?x', 'https://chat.example')).toBe(
      'https://chat.example/instagram/login/?institution_id=inst%20a%26b&user_id=usr%2F1%3Fx',
    );
  });
});
