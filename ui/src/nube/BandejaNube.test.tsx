import { EventSource } from 'eventsource';
import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';

import { arrancar_doble, type Doble, type FlujoDoble } from '../../pruebas/dobles/doble.mjs';
import { dibujar, pulsar, type Dibujo } from '../../pruebas/dibujar';
import { escribir, esperar } from '../../pruebas/formularios';
import { tecla } from '../../pruebas/teclado';
import { BandejaNube } from './BandejaNube';
import { etiqueta_canal, familia_canal, fila_con_mensaje, hora_nube, mensaje_entrante, type MensajeEntrante } from './estado_nube';
import { crear_puerto_nube, type FuenteEventos, type PuertoNube } from './puerto_nube';

const INSTITUCION = 'inst_7f3a9c2e5b1d4f6a8c0e2b4d6f8a0c1e';
const ANA = '665f1c2ab9e4d3a1c0f8e7d6';
const LUIS = '665f1c2ab9e4d3a1c0f8e7d7';
const WEB = '665f1c2ab9e4d3a1c0f8e7d8';
const AHORA = Date.parse('2026-03-01T10:00:00.000Z');
const LISTAR = '/agents/agent-conversation-v2/';
const VISTA = '/agents/uptate-conversation-seen-status';

let doble: Doble;
let flujo: FlujoDoble;
let fuentes: EventSource[];
let institucion: string | null;
let puerto: PuertoNube;
let d: Dibujo;

const filas = () => [
  { _id: ANA, name: 'Ana Pérez', channel: 'instagram_comment', last_message_preview: '¿Tienen la mesa en roble?', date_time: '2024-05-01T13:45:10.123Z', awaiting_human_reply: true, automatic: true, seen: false, unread_count: 1 },
  { _id: LUIS, name: '  ', channel: 'tiktok', last_message_preview: null, date_time: '', automatic: false, seen: true, unread_count: 0 },
  { _id: WEB, name: 'Visitante', channel: 'web', last_message_preview: '', date_time: '2024-05-02T09:05:00Z', automatic: true, seen: true },
];

beforeEach(async () => {
  doble = await arrancar_doble();
  flujo = doble.flujo('/sse');
  fuentes = [];
  institucion = INSTITUCION;
  doble.responder('POST', LISTAR, { cuerpo: { response: { items: filas(), total_count: 3 } } });
  doble.responder('GET', `/agents/messages/${ANA}`, {
    cuerpo: {
      messages: [
        { _id: 'm1', role: 'user', content: 'Hola, ¿tienen la mesa en roble?', date_time: '2024-05-01T13:40:00.000Z' },
        { _id: 'm2', role: 'agent', content: 'Sí, en 160 y 180 cm.', date_time: '2024-05-01T13:41:00.000Z' },
      ],
    },
  });
  doble.responder('PUT', VISTA, { cuerpo: { message: 'seen status updated' } });
  puerto = crear_puerto_nube({
    url: doble.origen,
    clave: '0123456789abcdef0123456789abcdef',
    red: (u, o) => fetch(u, o),
    timeoutMs: 15_000,
    fuente: (url) => {
      const f = new EventSource(url);
      fuentes.push(f);
      return f as FuenteEventos;
    },
    institucion: () => institucion,
  });
});

afterEach(async () => {
  await d?.cerrar();
  for (const f of fuentes) f.close();
  await doble.cerrar();
});

async function montar() {
  d = await dibujar(<BandejaNube puerto={puerto} reloj={() => AHORA} />);
}

const fila = (id: string) => d.por(`nube-fila-${id}`);
const orden = () => [...d.raiz.querySelectorAll('[data-testid^="nube-fila-abrir-"]')].map((b) => b.getAttribute('data-testid')!.slice('nube-fila-abrir-'.length));
const listados = () => doble.peticiones('POST', LISTAR).length;

async function en_vivo() {
  await esperar(() => d.por('nube')?.dataset.enVivo === 'true' && d.por('nube-filas') !== null);
}

function mensaje(conversacion: string, _id: string, extra: Record<string, unknown> = {}) {
  return { type: 'new_message', data: { _id, id: conversacion, institution_id: INSTITUCION, role: 'user', content: `texto ${_id}`, ...extra } };
}

describe('BandejaNube', () => {
  it('sin provisión muestra solo el aviso y no pide nada al servicio de chat', async () => {
    institucion = null;
    await montar();
    expect(d.por('nube-sin-provision')?.textContent).toBe(
      'Todavía no hay canales de nube activados en esta instalación. Cuando actives Instagram, Facebook o el chat del sitio, sus conversaciones van a aparecer acá.',
    );
    expect(d.por('nube')).toBeNull();
    await new Promise((r) => setTimeout(r, 100));
    expect(doble.registro).toEqual([]);
    expect(fuentes).toEqual([]);
  });

  it('lista las filas con su canal, hora, marcas y no leídas', async () => {
    await montar();
    await en_vivo();
    expect(orden()).toEqual([ANA, LUIS, WEB]);
    expect(fila(ANA)?.dataset).toMatchObject({ canal: 'instagram_comment', noLeida: 'si', activa: 'no' });
    expect(fila(ANA)?.querySelector('.logo-canal')?.getAttribute('data-canal')).toBe('instagram');
    expect(d.por(`nube-fila-cuando-${ANA}`)?.textContent).toBe('2024-05-01 13:45');
    expect(d.por(`nube-fila-preview-${ANA}`)?.textContent).toBe('¿Tienen la mesa en roble?');
    expect(d.por(`nube-fila-espera-${ANA}`)).not.toBeNull();
    expect(d.por(`nube-fila-manual-${ANA}`)).toBeNull();
    expect(d.por(`nube-fila-nueva-${ANA}`)?.getAttribute('aria-label')).toBe('no leída');
    // A blank name shows the channel's label; an unknown channel is "Facebook" with an empty mark.
    expect(fila(LUIS)?.textContent).toContain('Facebook');
    expect(fila(LUIS)?.querySelector('.logo-canal')?.getAttribute('data-canal')).toBe('');
    expect(d.por(`nube-fila-cuando-${LUIS}`)?.textContent).toBe('sin actividad');
    expect(d.por(`nube-fila-preview-${LUIS}`)).toBeNull();
    expect(d.por(`nube-fila-manual-${LUIS}`)).not.toBeNull();
    expect(d.por(`nube-fila-preview-${WEB}`)).toBeNull();
    expect(d.por('nube-hilo-vacio')?.textContent).toBe('Elegí una conversación de la lista para verla acá.');
    expect(d.por('nube-sin-vivo')).toBeNull();
  });

  it('abre una conversación, marca vista, suma los mensajes del flujo y responde con Enter', async () => {
    await montar();
    await en_vivo();
    await pulsar(d.por(`nube-fila-abrir-${ANA}`));
    await esperar(() => d.por('nube-mensajes') !== null && fila(ANA)?.dataset.noLeida === 'no');
    expect(d.por('nube-titulo')?.textContent).toBe('Ana Pérez');
    expect(d.por('nube-canal')?.textContent).toBe('Instagram');
    expect(fila(ANA)?.dataset.activa).toBe('si');
    expect(d.por('nube-mensaje-m1')?.dataset.role).toBe('user');
    expect(d.por('nube-mensaje-m1')?.className).toContain('burbuja-inbound');
    expect(d.por('nube-mensaje-m2')?.textContent).toContain('Agente IA');
    expect(d.por('nube-mensaje-m2')?.textContent).toContain('2024-05-01 13:41');
    expect(doble.peticiones('PUT', VISTA).map((p) => p.json)).toEqual([{ conversation_id: ANA, seen: true }]);

    // A message pushed on the stream for the open conversation: appended once, marked seen.
    flujo.emitir(mensaje(ANA, 'm3', { content: 'Y en nogal?', date_time: '2024-05-01T13:50:00Z', unix_epoch: 1714571400 }));
    flujo.emitir(mensaje(ANA, 'm3', { content: 'Y en nogal?' }));
    await esperar(() => d.por('nube-mensaje-m3') !== null && doble.peticiones('PUT', VISTA).length === 3);
    expect(d.raiz.querySelectorAll('[data-testid="nube-mensaje-m3"]').length).toBe(1);
    expect(d.por(`nube-fila-preview-${ANA}`)?.textContent).toBe('Y en nogal?');
    expect(fila(ANA)?.dataset.noLeida).toBe('no');

    // The reply: Shift+Enter does not send, Enter does; an answer without id gets a local one.
    doble.responder('POST', '/agents/save-message/', { cuerpo: { response: { ok: true } } });
    await escribir(d.por('nube-composer-texto'), '  Sí, en nogal también.  ');
    const caja = d.por('nube-composer-texto')!;
    caja.dispatchEvent(new KeyboardEvent('keydown', { key: 'Enter', shiftKey: true, bubbles: true }));
    expect(doble.peticiones('POST', '/agents/save-message/').length).toBe(0);
    await tecla(caja, 'Enter');
    await esperar(() => d.por(`nube-mensaje-local-${AHORA}`) !== null);
    expect(doble.peticiones('POST', '/agents/save-message/')[0].json).toEqual({
      conversation_id: ANA,
      content: 'Sí, en nogal también.',
      instagram_comment_id: null,
      facebook_comment_id: null,
    });
    expect(d.por(`nube-mensaje-local-${AHORA}`)?.dataset.role).toBe('human');
    expect(d.por(`nube-mensaje-local-${AHORA}`)?.textContent).toContain('Operador');
    expect((caja as HTMLTextAreaElement).value).toBe('');
    expect(d.por(`nube-fila-espera-${ANA}`)).toBeNull();
    expect(d.por(`nube-fila-cuando-${ANA}`)?.textContent).toBe('2026-03-01 10:00');

    await pulsar(d.por('nube-cerrar'));
    expect(d.por('nube-hilo-vacio')).not.toBeNull();
  });

  it('un mensaje de otra institución o con otro rol no cambia nada; tres de un contacto suben la fila y suman no leídas', async () => {
    await montar();
    await en_vivo();
    const antes = d.por('nube-filas')!.innerHTML;
    flujo.emitir(mensaje(LUIS, 'x1', { institution_id: 'inst_otra' }));
    flujo.emitir(mensaje(LUIS, 'x2', { role: 'system' }));
    flujo.emitir(mensaje('', 'x3'));
    flujo.emitir({ type: 'otra_cosa', data: {} });
    await new Promise((r) => setTimeout(r, 200));
    expect(d.por('nube-filas')!.innerHTML).toBe(antes);
    expect(listados()).toBe(1);

    for (const id of ['u1', 'u2', 'u3']) flujo.emitir(mensaje(WEB, id, { content: `Hola ${id}` }));
    await esperar(() => d.por(`nube-fila-preview-${WEB}`)?.textContent === 'Hola u3');
    expect(orden()).toEqual([WEB, ANA, LUIS]);
    expect(fila(WEB)?.dataset.noLeida).toBe('si');
    expect(d.por(`nube-fila-espera-${WEB}`)).not.toBeNull();
    expect(fila(WEB)?.textContent).toContain('Visitante');

    // The agent's answer on another row: first, not waiting, no unread count added.
    flujo.emitir(mensaje(LUIS, 'a1', { role: 'agent', content: 'Te respondo enseguida' }));
    await esperar(() => orden()[0] === LUIS);
    expect(d.por(`nube-fila-espera-${LUIS}`)).toBeNull();
  });

  it('un mensaje de una conversación que no está en la lista, o una conversación nueva, vuelve a leer la lista', async () => {
    await montar();
    await en_vivo();
    flujo.emitir(mensaje('665f1c2ab9e4d3a1c0f8e7ff', 'n1'));
    await esperar(() => listados() === 2);
    flujo.emitir({ type: 'new_conversation', data: { id: 'x' } });
    await esperar(() => listados() === 3);
    expect(doble.peticiones('POST', LISTAR).every((p) => p.ruta === `${LISTAR}?limit=20&page=0`)).toBe(true);
  });

  it('un 404 en la lista muestra el error con el estado y Reintentar vuelve a leer', async () => {
    doble.responder('POST', LISTAR, { estado: 404, cuerpo: 'no' });
    await montar();
    await esperar(() => d.por('nube-error') !== null);
    expect(d.por('nube-error')?.textContent).toBe('No se pudieron leer las conversaciones: Error fetching conversations: Not Found');
    doble.responder('POST', LISTAR, { cuerpo: { conversations: [] } });
    await pulsar(d.por('nube-reintentar'));
    await esperar(() => d.por('nube-vacia') !== null);
    expect(d.por('nube-vacia')?.textContent).toBe('Todavía no hay conversaciones en los canales de nube.');
  });

  it('sin flujo en vivo avisa sobre la lista, que sigue usable', async () => {
    flujo.rechazar(503);
    await montar();
    await esperar(() => d.por('nube-sin-vivo') !== null);
    expect(d.por('nube')?.dataset.enVivo).toBe('false');
    await pulsar(d.por('nube-actualizar'));
    await esperar(() => listados() === 2);
    expect(d.por('nube-filas')).not.toBeNull();
  });

  it('un fallo al responder deja el texto y muestra el error', async () => {
    doble.responder('POST', '/agents/save-message/', { estado: 500, cuerpo: 'caído' });
    await montar();
    await en_vivo();
    await pulsar(d.por(`nube-fila-abrir-${ANA}`));
    await esperar(() => d.por('nube-mensajes') !== null);
    await escribir(d.por('nube-composer-texto'), 'Hola');
    await pulsar(d.por('nube-composer-enviar'));
    await esperar(() => d.por('nube-composer-error') !== null);
    expect(d.por('nube-composer-error')?.textContent).toBe('No se pudo enviar: Error sending message');
    expect((d.por('nube-composer-texto') as HTMLTextAreaElement).value).toBe('Hola');
  });

  it('al desmontarse cierra el flujo', async () => {
    await montar();
    await en_vivo();
    expect(flujo.abiertos()).toBe(1);
    await d.cerrar();
    await vi.waitFor(() => expect(flujo.abiertos()).toBe(0));
    d = await dibujar(<p />);
  });
});

describe('canales y horas', () => {
  it.each([
    ['whatsapp', 'whatsapp', 'WhatsApp'],
    ['instagram_comment', 'instagram', 'Instagram'],
    ['facebook_comment', 'facebook', 'Facebook'],
    ['web', 'web', 'inbox.nube.canalWeb'],
    ['telegram', null, 'Facebook'],
    ['toString', null, 'Facebook'],
  ])('%s', (canal, familia, etiqueta) => {
    expect(familia_canal(canal)).toBe(familia);
    const e = etiqueta_canal(canal);
    expect('clave' in e ? e.clave : e.texto).toBe(etiqueta);
  });

  it('tres mensajes de un contacto en una fila cerrada con 1 sin leer la dejan en 4, no leída y en espera; abierta, en 0', () => {
    let f = { id: ANA, unread_count: 1, seen: true, awaiting_human_reply: false, date_time: '2024-05-01T13:45:10Z', otro: 'se conserva' };
    for (const id of ['u1', 'u2', 'u3']) f = fila_con_mensaje(f, mensaje(ANA, id).data as MensajeEntrante, false) as typeof f;
    expect(f).toEqual({ id: ANA, unread_count: 4, seen: false, awaiting_human_reply: true, date_time: '2024-05-01T13:45:10Z', last_message_preview: 'texto u3', otro: 'se conserva' });
    expect(fila_con_mensaje(f, mensaje(ANA, 'a', { role: 'human', unix_epoch: 5, date_time: 7 }).data as MensajeEntrante, true)).toMatchObject({ unread_count: 0, seen: true, awaiting_human_reply: false, unix_epoch: 5, date_time: '2024-05-01T13:45:10Z' });
  });

  it('mensaje_entrante compara la institución como texto', () => {
    expect(mensaje_entrante({ ...mensaje(ANA, 'm').data, institution_id: 12 }, '12')).not.toBeNull();
    expect(mensaje_entrante({ ...mensaje(ANA, 'm').data, content: 3 }, INSTITUCION)).toBeNull();
    expect(mensaje_entrante(null, INSTITUCION)).toBeNull();
  });

  it('la hora es la del texto, sin pasar a la hora local', () => {
    expect([hora_nube('2024-05-01T13:45:10.123Z'), hora_nube(''), hora_nube(undefined), hora_nube('2024-05-01')]).toEqual([
      '2024-05-01 13:45',
      '',
      '',
      '2024-05-01',
    ]);
  });
});

// A build without the maker's cloud: the panel says so, even with a provisioning left
// in the page's storage by an earlier build, and asks nothing of anyone.
describe('BandejaNube sin la nube en esta compilación', () => {
  it('muestra el aviso y no pide la institución, ni la lista, ni abre el flujo', async () => {
    const llamadas: string[] = [];
    const espia: PuertoNube = {
      institucion: () => (llamadas.push('institucion'), INSTITUCION),
      listar: async (...a) => (llamadas.push('listar'), puerto.listar(...a)),
      mensajes: async (...a) => (llamadas.push('mensajes'), puerto.mensajes(...a)),
      responder: async (...a) => (llamadas.push('responder'), puerto.responder(...a)),
      marcarVista: async (...a) => (llamadas.push('marcarVista'), puerto.marcarVista(...a)),
      suscribir: (...a) => (llamadas.push('suscribir'), puerto.suscribir(...a)),
    };
    d = await dibujar(<BandejaNube puerto={espia} reloj={() => AHORA} configurada={false} />);
    await new Promise((r) => setTimeout(r, 50));
    expect(d.por('nube-no-configurada')?.textContent).toContain('no tiene configurada la nube de Tovik');
    expect(d.por('nube')).toBeNull();
    expect(llamadas).toEqual([]);
    expect(doble.peticiones()).toEqual([]);
    expect(fuentes).toEqual([]);
  });
});

