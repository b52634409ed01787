import { describe, expect, it } from 'vitest';

import { arrancar_doble, SILENCIO } from './doble.mjs';

describe('un doble de servicio', () => {
  it('anota cada pedido con su cuerpo, contesta las consultas CORS del origen de la página y no simula lo que no se le dijo', async () => {
    const doble = await arrancar_doble({ origenPagina: location.origin });
    doble.responder('POST', '/auth/v1/otp', (p) => ({ estado: 201, cuerpo: { eco: p.json } }));
    try {
      const r = await fetch(`${doble.origen}/auth/v1/otp?x=1`, {
        method: 'POST',
        headers: { apikey: 'k', 'Content-Type': 'application/json' },
        body: '{"email":"a@b.co"}',
      });
      expect([r.status, await r.json()]).toEqual([201, { eco: { email: 'a@b.co' } }]);
      expect(doble.registro.map((p) => [p.metodo, p.ruta])).toEqual([
        ['OPTIONS', '/auth/v1/otp?x=1'],
        ['POST', '/auth/v1/otp?x=1'],
      ]);
      expect(doble.peticiones('POST', '/auth/v1/otp')[0]).toMatchObject({ texto: '{"email":"a@b.co"}', cabeceras: { apikey: 'k' } });
      const otro = await fetch(`${doble.origen}/otra`, { method: 'POST' });
      expect([otro.status, await otro.text()]).toEqual([404, 'el doble no simula POST /otra']);
    } finally {
      await doble.cerrar();
    }
  });

  it('no da permiso CORS a otro origen que el de la página', async () => {
    const doble = await arrancar_doble({ origenPagina: 'tovik://localhost' });
    doble.responder('POST', '/x', { cuerpo: {} });
    try {
      await expect(fetch(`${doble.origen}/x`, { method: 'POST', headers: { apikey: 'k' } })).rejects.toThrow();
      expect(doble.peticiones('POST')).toEqual([]);
    } finally {
      await doble.cerrar();
    }
  });

  it('un pedido en silencio queda abierto hasta que el doble se cierra', async () => {
    const doble = await arrancar_doble();
    doble.responder('POST', '/lento', SILENCIO);
    const control = new AbortController();
    const pedido = fetch(`${doble.origen}/lento`, { method: 'POST', signal: control.signal }).then(
      () => 'contestó',
      () => 'abortado',
    );
    await doble.llegada();
    await new Promise((r) => setTimeout(r, 100));
    control.abort();
    expect(await pedido).toBe('abortado');
    await doble.cerrar();
  });

  it('toma rutas y eventos de su flujo desde afuera, por sus controles, sin anotarlos', async () => {
    const doble = await arrancar_doble();
    const flujo = doble.flujo('/sse');
    try {
      const puesta = await fetch(`${doble.origen}/__doble/responder?metodo=GET&camino=/agents/messages/c1`, {
        method: 'POST',
        body: JSON.stringify({ estado: 200, cuerpo: { messages: [] } }),
      });
      expect(puesta.status).toBe(200);
      expect(await (await fetch(`${doble.origen}/agents/messages/c1?limit=20`)).json()).toEqual({ messages: [] });

      const conexion = flujo.conexion();
      const r = await fetch(`${doble.origen}/sse?institutionId=i1`);
      await conexion;
      expect([r.status, r.headers.get('content-type')]).toEqual([200, 'text/event-stream']);
      const lector = r.body!.getReader();
      const control = await fetch(`${doble.origen}/__doble/flujo/sse?datos=${encodeURIComponent('{"type":"t"}')}`);
      expect(await control.json()).toEqual({ abiertos: 1 });
      let texto = '';
      while (!texto.includes('data: {"type":"t"}\n\n')) texto += new TextDecoder().decode((await lector.read()).value);
      expect(doble.peticiones().map((p) => p.ruta)).toEqual(['/agents/messages/c1?limit=20', '/sse?institutionId=i1']);
      flujo.rechazar(503);
      expect((await fetch(`${doble.origen}/sse`)).status).toBe(503);
      await lector.cancel();
    } finally {
      await doble.cerrar();
    }
  });
});
