import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';

import { arrancar_doble, SILENCIO, type Doble } from '../../pruebas/dobles/doble.mjs';
import {
  enviar_feedback,
  FALLO_RECHAZO,
  FALLO_RED,
  FALLO_SERVIDOR,
  mensaje_feedback,
  SIN_EXPLICACION,
  type AjustesFeedback,
} from './feedback';

const REMOTO = '9b2f1c7e-4a5d-4e8f-b3c6-1d2e3f405162';
const UUID = /^[0-9a-f]{8}-[0-9a-f]{4}-4[0-9a-f]{3}-[89ab][0-9a-f]{3}-[0-9a-f]{12}$/;

let doble: Doble;
let ajustes: AjustesFeedback;

beforeEach(async () => {
  doble = await arrancar_doble();
  ajustes = { url: doble.origen, red: (u, o) => fetch(u, o), timeoutMs: 15_000, uuid: () => crypto.randomUUID() };
  doble.responder('POST', '/personal/feedback', { estado: 201 });
});

afterEach(async () => {
  vi.useRealTimers();
  await doble.cerrar();
});

describe('enviar_feedback', () => {
  it('manda el registro como JSON compacto con sus claves en orden, sin token', async () => {
    const r = await enviar_feedback(
      { asunto: '  No llegan los mensajes ', detalle: '\n Desde ayer no entra nada.  ', contacto: true },
      REMOTO,
      { nombre: 'Ana Pérez', email: 'ana@mueblesdelsur.com' },
      ajustes,
    );
    expect(r).toEqual({ ok: true });
    const [p] = doble.peticiones('POST', '/personal/feedback');
    expect(p.texto).toBe(
      '{"installation_id":"9b2f1c7e-4a5d-4e8f-b3c6-1d2e3f405162","message":"No llegan los mensajes\\n\\nDesde ayer no entra nada.",' +
        '"wants_contact":true,"name":"Ana Pérez","email":"ana@mueblesdelsur.com","whatsapp":null,' +
        '"source_app":"Tovik Lunvare (escritorio)","app_version":"ver. 3007262307"}',
    );
    expect(p.cabeceras['content-type']).toBe('application/json');
    expect(p.cabeceras.authorization).toBeUndefined();
  });

  it('sin cuenta manda name y email null y un id nuevo en cada envío', async () => {
    for (let i = 0; i < 2; i++) {
      await enviar_feedback({ asunto: '', detalle: 'Una idea' }, null, { nombre: null, email: null }, ajustes);
    }
    await enviar_feedback({ asunto: '', detalle: 'Otra' }, '  ', { nombre: ' ', email: '' }, ajustes);
    const cuerpos = doble.peticiones().map((p) => p.json as Record<string, unknown>);
    expect(cuerpos.map((c) => [c.name, c.email, c.message])).toEqual([
      [null, null, 'Una idea'],
      [null, null, 'Una idea'],
      [null, null, 'Otra'],
    ]);
    const ids = cuerpos.map((c) => c.installation_id as string);
    for (const id of ids) expect(id).toMatch(UUID);
    expect(new Set(ids).size).toBe(3);
  });

  // Who wrote goes only when the person asked for an answer and there is an e-mail to
  // answer to; otherwise nothing in the record leads back to the account, not even its id.
  it.each([
    [true, { nombre: 'Ana Pérez', email: 'ana@mueblesdelsur.com' }, { wants_contact: true, name: 'Ana Pérez', email: 'ana@mueblesdelsur.com', installation_id: REMOTO }],
    [false, { nombre: 'Ana Pérez', email: 'ana@mueblesdelsur.com' }, { wants_contact: false, name: null, email: null }],
    [undefined, { nombre: 'Ana Pérez', email: 'ana@mueblesdelsur.com' }, { wants_contact: false, name: null, email: null }],
    [true, { nombre: 'Ana Pérez', email: '  ' }, { wants_contact: false, name: null, email: null }],
    [true, { nombre: null, email: null }, { wants_contact: false, name: null, email: null }],
  ])('con contacto %s y la identidad %j manda %j', async (contacto, identidad, esperado) => {
    await enviar_feedback({ asunto: '', detalle: 'Hola', contacto }, REMOTO, identidad, ajustes);
    const [p] = doble.peticiones('POST', '/personal/feedback');
    const cuerpo = p.json as Record<string, unknown>;
    expect(cuerpo).toMatchObject(esperado);
    if (!esperado.wants_contact) {
      expect(cuerpo.installation_id).toMatch(UUID);
      expect(cuerpo.installation_id).not.toBe(REMOTO);
    }
  });

  it.each([
    [{ asunto: 'Idea', detalle: '  Mostrar el total  ' }, 'Idea\n\nMostrar el total'],
    [{ asunto: '   ', detalle: '  Solo esto ' }, 'Solo esto'],
    [{ asunto: 'a'.repeat(200), detalle: 'b'.repeat(8000) }, 'a'.repeat(200) + '\n\n' + 'b'.repeat(7798)],
  ])('el mensaje de %j', (f, mensaje) => {
    expect(mensaje_feedback(f)).toBe(mensaje);
  });

  it('una explicación en blanco no manda nada', async () => {
    expect(await enviar_feedback({ asunto: 'Algo', detalle: ' \n ' }, REMOTO, { nombre: null, email: null }, ajustes)).toEqual({
      ok: false,
      clase: 'rechazado',
      motivo: SIN_EXPLICACION,
    });
    expect(doble.registro).toEqual([]);
  });

  it.each([
    [400, 'rechazado', FALLO_RECHAZO],
    [422, 'rechazado', FALLO_RECHAZO],
    [503, 'servidor', FALLO_SERVIDOR],
    [404, 'servidor', FALLO_SERVIDOR],
    [200, null, null],
  ])('una respuesta %i', async (estado, clase, motivo) => {
    doble.responder('POST', '/personal/feedback', { estado, cuerpo: estado === 200 ? 'no es JSON' : { detail: 'x' } });
    const r = await enviar_feedback({ asunto: '', detalle: 'Hola' }, REMOTO, { nombre: null, email: null }, ajustes);
    expect(r).toEqual(clase === null ? { ok: true } : { ok: false, clase, motivo });
  });

  it('un servidor que no contesta en 15 s es "sin_red", con el pedido cortado y sin relojes colgados', async () => {
    doble.responder('POST', '/personal/feedback', SILENCIO);
    vi.useFakeTimers({ toFake: ['setTimeout', 'clearTimeout'] });
    const llegada = doble.llegada();
    const r = enviar_feedback({ asunto: '', detalle: 'Hola' }, REMOTO, { nombre: null, email: null }, ajustes);
    await llegada;
    await vi.advanceTimersByTimeAsync(15_000);
    expect(await r).toEqual({ ok: false, clase: 'sin_red', motivo: FALLO_RED });
    expect(vi.getTimerCount()).toBe(0);
  });

  it('se rinde a los 15500 ms aunque la red no respete el corte', async () => {
    vi.useFakeTimers({ toFake: ['setTimeout', 'clearTimeout'] });
    const sorda: typeof fetch = () => new Promise(() => undefined);
    let hecho: unknown = null;
    const r = enviar_feedback({ asunto: '', detalle: 'Hola' }, REMOTO, { nombre: null, email: null }, { ...ajustes, red: sorda });
    void r.then((x) => (hecho = x));
    await vi.advanceTimersByTimeAsync(15_499);
    expect(hecho).toBeNull();
    await vi.advanceTimersByTimeAsync(1);
    expect(hecho).toEqual({ ok: false, clase: 'sin_red', motivo: FALLO_RED });
  });
});
