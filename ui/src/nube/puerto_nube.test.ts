import { EventSource } from 'eventsource';
import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';

import { arrancar_doble, SILENCIO, type Doble, type FlujoDoble } from '../../pruebas/dobles/doble.mjs';
import { crear_puerto_nube, espera_reapertura, type AjustesNube, type EventoNube, type FuenteEventos, type PuertoNube } from './puerto_nube';

const INSTITUCION = 'inst_7f3a9c2e5b1d4f6a8c0e2b4d6f8a0c1e';
const CLAVE = '0123456789abcdef0123456789abcdef';
const CONVERSACION = '665f1c2ab9e4d3a1c0f8e7d6';

let doble: Doble;
let flujo: FlujoDoble;
let ajustes: AjustesNube;
let puerto: PuertoNube;
let fuentes: EventSource[];

beforeEach(async () => {
  doble = await arrancar_doble();
  flujo = doble.flujo('/sse');
  fuentes = [];
  ajustes = {
    url: doble.origen + '/',
    clave: CLAVE,
    red: (u, o) => fetch(u, o),
    timeoutMs: 15_000,
    fuente: (url) => {
      const f = new EventSource(url);
      fuentes.push(f);
      return f as FuenteEventos;
    },
    institucion: () => INSTITUCION,
  };
  puerto = crear_puerto_nube(ajustes);
});

afterEach(async () => {
  vi.useRealTimers();
  for (const f of fuentes) f.close();
  await doble.cerrar();
});

describe('las llamadas REST', () => {
  it('llevan la clave y las dos cabeceras de la institución; mensajes va sin Content-Type', async () => {
    doble.responder('POST', '/agents/agent-conversation-v2/', { cuerpo: { conversations: [] } });
    doble.responder('GET', `/agents/messages/${CONVERSACION}`, { cuerpo: { messages: [] } });
    doble.responder('POST', '/agents/save-message/', { cuerpo: { id: 'm1' } });
    doble.responder('PUT', '/agents/uptate-conversation-seen-status', { cuerpo: { message: 'ok' } });
    await puerto.listar(INSTITUCION, { pagina: 0, texto: 'ana pérez' });
    await puerto.mensajes(INSTITUCION, CONVERSACION);
    await puerto.responder(INSTITUCION, CONVERSACION, 'Hola, ¿cómo estás?');
    await puerto.marcarVista(INSTITUCION, CONVERSACION, true);
    const p = doble.peticiones();
    expect(p.map((x) => [x.metodo, x.ruta])).toEqual([
      ['POST', '/agents/agent-conversation-v2/?limit=20&page=0&text=ana+p%C3%A9rez'],
      ['GET', `/agents/messages/${CONVERSACION}?limit=20&page=0`],
      ['POST', '/agents/save-message/'],
      ['PUT', '/agents/uptate-conversation-seen-status'],
    ]);
    for (const x of p) {
      expect([x.cabeceras.accept, x.cabeceras['crondel-api-key'], x.cabeceras.varupa_institution_id, x.cabeceras['varupa-institution-id']]).toEqual([
        'application/json',
        CLAVE,
        INSTITUCION,
        INSTITUCION,
      ]);
    }
    expect(p.map((x) => x.cabeceras['content-type'])).toEqual(['application/json', undefined, 'application/json', 'application/json']);
    expect(p.map((x) => x.texto)).toEqual([
      `{"user_id":"${INSTITUCION}","agent_ids":null,"channels":null}`,
      '',
      `{"conversation_id":"${CONVERSACION}","content":"Hola, ¿cómo estás?","instagram_comment_id":null,"facebook_comment_id":null}`,
      `{"conversation_id":"${CONVERSACION}","seen":true}`,
    ]);
  });

  it('sin texto de búsqueda no manda text, y el id de la conversación va codificado como un segmento', async () => {
    await puerto.listar(INSTITUCION, { pagina: 2, limite: 5, texto: '' });
    await puerto.mensajes(INSTITUCION, 'a/b?c', 3);
    expect(doble.peticiones().map((x) => x.ruta)).toEqual(['/agents/agent-conversation-v2/?limit=5&page=2', '/agents/messages/a%2Fb%3Fc?limit=20&page=3']);
  });

  it.each([
    [
      'envuelta en response, con items y _id',
      { response: { items: [{ _id: 'c1', name: 'Ana' }, { id: 'c2', _id: 'otro' }, 'roto'], total_count: 2, page: 0 } },
      { items: [{ _id: 'c1', id: 'c1', name: 'Ana' }, { id: 'c2', _id: 'otro' }], total_count: 2, total_pages: 0, page_number: 0, page_size: 20 },
    ],
    [
      'con conversations y sus totales',
      { conversations: [{ id: 'c3' }], total_count: 41, total_pages: 3, page_number: 1, page_size: 20 },
      { items: [{ id: 'c3' }], total_count: 41, total_pages: 3, page_number: 1, page_size: 20 },
    ],
    ['sin filas', { otra: 1 }, { items: [], total_count: 0, total_pages: 0, page_number: 0, page_size: 20 }],
  ])('lee las conversaciones %s', async (_caso, cuerpo, data) => {
    doble.responder('POST', '/agents/agent-conversation-v2/', { cuerpo });
    expect(await puerto.listar(INSTITUCION, { pagina: 0 })).toEqual({ error: false, data, message: 'Success' });
  });

  it('lee los mensajes copiando id en _id cuando falta', async () => {
    doble.responder('GET', `/agents/messages/${CONVERSACION}`, {
      cuerpo: { response: { messages: [{ id: 'm1', role: 'user', content: 'Hola' }], total_count: 1 } },
    });
    const r = await puerto.mensajes(INSTITUCION, CONVERSACION);
    expect(r.data?.messages).toEqual([{ _id: 'm1', id: 'm1', role: 'user', content: 'Hola' }]);
    expect(r.data?.page_size).toBe(20);
  });

  it.each([
    ['listar', () => puerto.listar(INSTITUCION, { pagina: 0 }), 'Error fetching conversations: Not Found'],
    ['mensajes', () => puerto.mensajes(INSTITUCION, CONVERSACION), `Error fetching messages for ${CONVERSACION}`],
    ['responder', () => puerto.responder(INSTITUCION, CONVERSACION, 'x'), 'Error sending message'],
    ['marcarVista', () => puerto.marcarVista(INSTITUCION, CONVERSACION, true), 'Error changing seen status'],
  ])('%s con un 404 da su texto', async (_op, llamar, message) => {
    expect(await llamar()).toEqual({ error: true, data: null, message });
  });

  it.each([
    [{ response: { error: 'La conversación está cerrada' } }, 'La conversación está cerrada'],
    [{ error: { message: 'sin permiso' } }, 'sin permiso'],
    [{ error: 7 }, 'Error sending message'],
  ])('responder falla con el error de la respuesta %j', async (cuerpo, message) => {
    doble.responder('POST', '/agents/save-message/', { cuerpo });
    expect(await puerto.responder(INSTITUCION, CONVERSACION, 'x')).toEqual({ error: true, data: null, message });
  });

  it('responder acepta un cuerpo que no es JSON y da el id como texto, vacío cuando no viene', async () => {
    doble.responder('POST', '/agents/save-message/', { cuerpo: 'guardado' });
    expect(await puerto.responder(INSTITUCION, CONVERSACION, 'x')).toEqual({ error: false, data: { id: '' }, message: 'Success' });
    doble.responder('POST', '/agents/save-message/', { cuerpo: { response: { id: 42, error: null } } });
    expect((await puerto.responder(INSTITUCION, CONVERSACION, 'x')).data).toEqual({ id: '42' });
  });

  it('una respuesta 2xx que no es JSON falla en listar y marcarVista con el texto del análisis', async () => {
    doble.responder('POST', '/agents/agent-conversation-v2/', { cuerpo: '<html>' });
    doble.responder('PUT', '/agents/uptate-conversation-seen-status', { cuerpo: '' });
    for (const r of [await puerto.listar(INSTITUCION, { pagina: 0 }), await puerto.marcarVista(INSTITUCION, CONVERSACION, false)]) {
      expect(r.error).toBe(true);
      expect(r.message).not.toBe('');
    }
  });

  it('un pedido que pasa los 15000 ms se corta y falla con el límite', async () => {
    doble.responder('POST', '/agents/agent-conversation-v2/', SILENCIO);
    vi.useFakeTimers({ toFake: ['setTimeout', 'clearTimeout'] });
    const llegada = doble.llegada();
    const r = puerto.listar(INSTITUCION, { pagina: 0 });
    await llegada;
    await vi.advanceTimersByTimeAsync(15_000);
    expect(await r).toEqual({ error: true, data: null, message: 'la llamada pasó los 15000 ms de espera' });
    expect(vi.getTimerCount()).toBe(0);
  });
});

describe('el flujo de eventos', () => {
  function escuchar() {
    const eventos: EventoNube[] = [];
    const vivos: boolean[] = [];
    let avisar: (() => void) | null = null;
    const terminar = puerto.suscribir(
      INSTITUCION,
      (e) => eventos.push(e),
      (v) => {
        vivos.push(v);
        avisar?.();
      },
    );
    /** Resolves at the next change of "live". */
    const cambio = () => new Promise<void>((ok) => (avisar = ok));
    return { eventos, vivos, terminar, cambio };
  }

  it('abre /sse con la institución y entrega cada evento {type, data} tal cual; lo demás se ignora', async () => {
    const conexion = flujo.conexion();
    const s = escuchar();
    const abierto = s.cambio();
    await conexion;
    await abierto;
    expect(doble.peticiones('GET', '/sse').map((p) => p.ruta)).toEqual([`/sse?institutionId=${INSTITUCION}`]);
    expect(s.vivos).toEqual([true]);
    const mensaje = { _id: 'm9', id: CONVERSACION, institution_id: INSTITUCION, role: 'user', content: 'Hola' };
    flujo.emitir({ type: 'ping', extra: 1 });
    flujo.emitir('no es JSON');
    flujo.emitir({ type: '', data: 1 });
    flujo.emitir([1, 2]);
    flujo.emitir({ type: 'new_message', data: mensaje }, 'con_nombre');
    flujo.emitir({ type: 'new_message', data: mensaje });
    flujo.emitir({ type: 'new_conversation' });
    await vi.waitFor(() => expect(s.eventos.length).toBe(3));
    expect(s.eventos).toEqual([
      { type: 'ping', data: undefined },
      { type: 'new_message', data: mensaje },
      { type: 'new_conversation', data: undefined },
    ]);
    s.terminar();
    expect(s.vivos).toEqual([true, false]);
    await vi.waitFor(() => expect(flujo.abiertos()).toBe(0));
  });

  it('reabre tras cada pérdida esperando 1, 2, 4, 8, 16 y luego 30 s; una apertura lograda vuelve a 1 s', async () => {
    vi.useFakeTimers({ toFake: ['setTimeout', 'clearTimeout'] });
    flujo.rechazar(503);
    const s = escuchar();
    let caida = s.cambio();
    expect(fuentes.length).toBe(1);
    for (const espera of [1000, 2000, 4000, 8000, 16_000, 30_000, 30_000]) {
      await caida;
      const antes = fuentes.length;
      await vi.advanceTimersByTimeAsync(espera - 1);
      expect(fuentes.length, `antes de ${espera} ms`).toBe(antes);
      caida = s.cambio();
      await vi.advanceTimersByTimeAsync(1);
      expect(fuentes.length, `a los ${espera} ms`).toBe(antes + 1);
    }
    await caida;
    expect(doble.peticiones('GET', '/sse').length).toBe(8);

    // The stream opens again: the next loss waits 1 s.
    flujo.rechazar(null);
    const abierto = s.cambio();
    await vi.advanceTimersByTimeAsync(30_000);
    await abierto;
    expect(s.vivos.at(-1)).toBe(true);
    caida = s.cambio();
    flujo.cortar();
    await caida;
    const antes = fuentes.length;
    await vi.advanceTimersByTimeAsync(999);
    expect(fuentes.length).toBe(antes);
    await vi.advanceTimersByTimeAsync(1);
    expect(fuentes.length).toBe(antes + 1);

    // Once ended, nothing more is opened.
    s.terminar();
    await vi.advanceTimersByTimeAsync(60_000);
    expect(fuentes.length).toBe(antes + 1);
    expect(vi.getTimerCount()).toBe(0);
  });

  it('un fallo al crear la fuente también programa la reapertura', async () => {
    vi.useFakeTimers({ toFake: ['setTimeout', 'clearTimeout'] });
    let intentos = 0;
    const p = crear_puerto_nube({
      ...ajustes,
      fuente: () => {
        intentos += 1;
        throw new Error('sin EventSource');
      },
    });
    const terminar = p.suscribir(INSTITUCION, () => undefined, () => undefined);
    await vi.advanceTimersByTimeAsync(1000 + 2000 + 4000);
    expect(intentos).toBe(4);
    terminar();
    expect(vi.getTimerCount()).toBe(0);
  });

  it('espera_reapertura', () => {
    expect([0, 1, 2, 3, 4, 5, 6, 20].map(espera_reapertura)).toEqual([1000, 2000, 4000, 8000, 16_000, 30_000, 30_000, 30_000]);
  });
});
