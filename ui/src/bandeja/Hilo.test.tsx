// The open conversation inside the whole inbox, against the real back end: pages of
// the transcript, live messages and updates through the mailboxes, send decisions,
// images, and replies from the composer.
import { act } from 'react';
import { beforeEach, describe, expect, it, vi } from 'vitest';

import { agente, bandeja_por_prueba, contar, conversacion, en, hasta, id_de, jid_de, mensaje, observador_falso, T0 } from '../../pruebas/bandeja';
import { pulsar, type Dibujo } from '../../pruebas/dibujar';
import type { ServidorComandos } from '../../pruebas/servidor_comandos';
import { servidor_por_prueba } from '../../pruebas/servidor_por_prueba';
import { EVENTO_TRANSPORTE } from './entrada';

const servidor_actual = servidor_por_prueba();
const dibujar_bandeja = bandeja_por_prueba();

let servidor: ServidorComandos;
const AG = id_de('ag_', 1);
const [ANA, BETO] = [id_de('cv_', 1), id_de('cv_', 2)];
const msg = (n: number) => id_de('msg_', n);

beforeEach(async () => {
  servidor = servidor_actual();
  const { abrir_base } = await import('../datos/abrir_base');
  await abrir_base();
  await agente(servidor, AG, 'Ventas', T0, 'America/Costa_Rica');
  await conversacion(servidor, { id: ANA, agente: AG, jid: jid_de(1), nombre: 'Ana', ultima: en(100) });
  await conversacion(servidor, { id: BETO, agente: AG, jid: jid_de(2), nombre: 'Beto', ultima: en(50) });
});

async function montar() {
  const d = await dibujar_bandeja();
  await hasta(() => expect(d.por(`conversacion-${ANA}`)).not.toBeNull());
  await hasta(() => expect(servidor.oyentes(EVENTO_TRANSPORTE)).toBe(1));
  return d;
}

async function abrir(v: Dibujo, id: string) {
  await pulsar(v.por(`conversacion-${id}`)!.querySelector('button'));
  await hasta(() => expect(v.por('transcripto')).not.toBeNull());
  await hasta(() => expect(v.raiz.textContent).not.toContain('Leyendo la conversación…'));
}

/** Types into the composer's box as the user does, through React's change event. */
async function escribir(v: Dibujo, texto: string) {
  const caja = v.por('composer-texto') as HTMLTextAreaElement;
  await act(async () => {
    Object.getOwnPropertyDescriptor(HTMLTextAreaElement.prototype, 'value')!.set!.call(caja, texto);
    caja.dispatchEvent(new Event('input', { bubbles: true }));
  });
  return caja;
}

async function enter(caja: HTMLTextAreaElement) {
  await act(async () => {
    caja.dispatchEvent(new KeyboardEvent('keydown', { key: 'Enter', bubbles: true }));
  });
}

const textos = (v: Dibujo) => [...v.raiz.querySelectorAll('.transcripto .burbuja-texto')].map((e) => e.textContent);

/** What the back end's landing writes for a customer message, then its notice. */
async function llega(id: string, conversacionId: string, orden: number, content: string) {
  await mensaje(servidor, { id, conversacion: conversacionId, agente: AG, orden, content, creado: en(200 + orden) });
  servidor.emitir(EVENTO_TRANSPORTE, { conversacionId, mensajeId: id });
}

describe('HiloConversacion', () => {
  it('45 mensajes: los 20 últimos primero, "Ver mensajes anteriores" trae 20 y luego 5, y el botón se va', async () => {
    for (let i = 1; i <= 45; i++) await mensaje(servidor, { id: msg(i), conversacion: ANA, agente: AG, orden: i, content: `m${i}`, creado: en(i) });
    const vista = observador_falso();
    const v = await montar();
    await abrir(v, ANA);
    const rango = (a: number, b: number) => Array.from({ length: b - a + 1 }, (_, i) => `m${a + i}`);
    expect(textos(v)).toEqual(rango(26, 45));
    await pulsar(v.por('ver-anteriores'));
    await hasta(() => expect(textos(v)).toEqual(rango(6, 45)));
    // Scrolled into view, the button's item loads the oldest page by itself.
    await act(async () => vista.mostrar(v.por('ver-anteriores')!.parentElement));
    await hasta(() => expect(textos(v)).toEqual(rango(1, 45)));
    expect(v.por('ver-anteriores')).toBeNull();
    // One day separator in the agent's zone, before the first message.
    expect([...v.raiz.querySelectorAll('[data-testid="separador-dia"]')].map((e) => e.textContent)).toEqual(['domingo, 1 de marzo']);
  });

  it('un agente sin zona propia muestra sus horas en la zona de esta computadora, no en UTC', async () => {
    const tz = process.env.TZ;
    process.env.TZ = 'Asia/Tokyo';
    try {
      const SIN_ZONA = id_de('ag_', 2);
      const CARLA = id_de('cv_', 3);
      await agente(servidor, SIN_ZONA, 'Soporte', T0);
      await conversacion(servidor, { id: CARLA, agente: SIN_ZONA, jid: jid_de(3), nombre: 'Carla', ultima: en(300) });
      // 12:05 UTC is 21:05 in Tokyo.
      await mensaje(servidor, { id: msg(1), conversacion: CARLA, agente: SIN_ZONA, orden: 1, content: 'hola', creado: en(300) });
      const v = await montar();
      await abrir(v, CARLA);
      const pie = v.por(`mensaje-${msg(1)}`)!.querySelector('.burbuja-pie span')!;
      expect(pie.textContent).toBe('21:05');
      expect(pie.getAttribute('title')).toBe('Zona del agente: Asia/Tokyo');
    } finally {
      if (tz === undefined) delete process.env.TZ;
      else process.env.TZ = tz;
    }
  });

  it('lo que llega a una conversación cerrada espera en su buzón: al abrirla aparece una sola vez', async () => {
    await mensaje(servidor, { id: msg(1), conversacion: BETO, agente: AG, orden: 1, content: 'ya estaba', creado: en(1) });
    const v = await montar();
    await llega(msg(2), BETO, 2, 'primero en vivo');
    await llega(msg(3), BETO, 3, 'segundo en vivo');
    // Beto was already waiting (an inbound message and no reply): the notices move its
    // row to the top.
    await hasta(() => expect(v.raiz.querySelector('.fila-conversacion-titulo')?.textContent).toBe('Beto'));
    expect(v.por(`conversacion-${BETO}`)?.textContent).toContain('en espera');
    await abrir(v, BETO);
    expect(textos(v)).toEqual(['ya estaba', 'primero en vivo', 'segundo en vivo']);

    // Live, into the open transcript, once.
    await llega(msg(4), BETO, 4, 'con la conversación abierta');
    await hasta(() => expect(textos(v).at(-1)).toBe('con la conversación abierta'));
    servidor.emitir(EVENTO_TRANSPORTE, { conversacionId: BETO, mensajeId: msg(4) });
    await new Promise((r) => setTimeout(r, 50));
    expect(textos(v)).toHaveLength(4);
  });

  it('la respuesta que el agente asienta aparece en el hilo abierto y saca la fila de espera; un cambio de un mensaje que el hilo no tiene lo trae en su lugar', async () => {
    await mensaje(servidor, { id: msg(1), conversacion: ANA, agente: AG, orden: 1, content: '¿abren hoy?', creado: en(101) });
    const v = await montar();
    await abrir(v, ANA);
    await hasta(() => expect(v.por(`conversacion-${ANA}`)?.textContent).toContain('en espera'));
    const lecturas = () => servidor.sentencias().filter((x) => x.includes('m.orden DESC')).length;
    const antes = lecturas();

    // What the settle of a turn commits (the reply and its outbox row), then its notice.
    const respuesta = async (n: number, texto: string, segundos: number) => {
      await mensaje(servidor, { id: msg(n), conversacion: ANA, agente: AG, orden: n, content: texto, direction: 'outbound', automatic: true, creado: en(segundos) });
      await servidor.sql(
        "INSERT INTO lunvare_outbox (id, conversacion_id, agente_id, mensaje_id, idempotency_key, estado, attempts, created_at, updated_at) " +
          "VALUES (?, ?, ?, ?, ?, 'pending', 0, ?, ?)",
        [id_de('ob_', n), ANA, AG, msg(n), String(n).padStart(64, '0'), en(segundos), en(segundos)],
      );
    };
    await respuesta(2, 'Sí, hasta las 6.', 102);
    servidor.emitir(EVENTO_TRANSPORTE, { conversacionId: ANA, mensajeId: msg(2) });
    await hasta(() => expect(textos(v)).toEqual(['¿abren hoy?', 'Sí, hasta las 6.']));
    expect(v.por(`mensaje-${msg(2)}`)?.textContent).toContain('Agente IA');
    expect(v.por(`envio-${msg(2)}`)?.textContent).toBe('En cola');
    await hasta(() => expect(v.por(`conversacion-${ANA}`)?.textContent).not.toContain('en espera'));
    expect(v.por('insignia-en_espera')).toBeNull();

    // Two messages whose own notices never came; only changes of them do, newest
    // first. Each takes its place by `orden`, and the reply's echo shows it sent.
    await respuesta(3, 'También sábados.', 103);
    await mensaje(servidor, { id: msg(4), conversacion: ANA, agente: AG, orden: 4, content: '¡Gracias!', creado: en(104), metadata: '{"delivery_status":"read"}' });
    servidor.emitir(EVENTO_TRANSPORTE, { conversacionId: ANA, mensajeId: msg(4), clase: 'actualizado' });
    await hasta(() => expect(textos(v)).toEqual(['¿abren hoy?', 'Sí, hasta las 6.', '¡Gracias!']));
    await servidor.sql(
      "UPDATE lunvare_outbox SET estado = 'sent', attempts = 1, provider_message_id = '3EB0A1B2C3D4E5F6A7B8C9D3', attempt_started_at = ?1, sent_at = ?1, updated_at = ?1 WHERE mensaje_id = ?2",
      [en(105), msg(3)],
    );
    servidor.emitir(EVENTO_TRANSPORTE, { conversacionId: ANA, mensajeId: msg(3), clase: 'actualizado' });
    await hasta(() => expect(textos(v)).toEqual(['¿abren hoy?', 'Sí, hasta las 6.', 'También sábados.', '¡Gracias!']));
    expect(v.por(`envio-${msg(3)}`)?.textContent).toBe('Entregado a WhatsApp');
    // None of it read the conversation again.
    expect(lecturas()).toBe(antes);
  });

  it('un acuse o una edición que llega antes que su mensaje, o para uno de una página sin leer, se aplica cuando el mensaje aparece', async () => {
    for (let i = 1; i <= 25; i++) await mensaje(servidor, { id: msg(i), conversacion: ANA, agente: AG, orden: i, content: `m${i}`, creado: en(i) });
    const v = await montar();
    await abrir(v, ANA);
    // An edit of message 3, which is on the older page.
    await servidor.sql("UPDATE lunvare_mensajes SET content = 'm3 editado', edited_at = ? WHERE id = ?", [en(90), msg(3)]);
    servidor.emitir(EVENTO_TRANSPORTE, { conversacionId: ANA, mensajeId: msg(3), clase: 'actualizado' });
    // A receipt of message 26 that comes before the notice of the message itself.
    await mensaje(servidor, {
      id: msg(26),
      conversacion: ANA,
      agente: AG,
      orden: 26,
      content: 'm26',
      direction: 'outbound',
      creado: en(95),
      metadata: '{"delivery_status":"read"}',
    });
    const { bus_entrada } = await import('./entrada');
    const { leer_mensaje } = await import('./mensajes');
    const { abrir_base } = await import('../datos/abrir_base');
    const leido = (await leer_mensaje(await abrir_base(), ANA, msg(26)))!;
    await act(async () => {
      bus_entrada.publicar({ tipo: 'delivery_status_update', conversacionId: ANA, mensaje: leido });
      bus_entrada.publicar({
        tipo: 'mensaje_nuevo',
        conversacionId: ANA,
        mensaje: { ...leido, deliveryStatus: null },
        fila: { id: ANA, nombre: 'Ana', jid: jid_de(1), agenteId: AG, automatic: true, seen: true, ultimaInteraccion: en(95), enEspera: false },
        transicion: 0,
      });
    });
    await hasta(() => expect(v.por(`entrega-${msg(26)}`)?.textContent).toBe('Leído por el destinatario'));
    await pulsar(v.por('ver-anteriores'));
    await hasta(() => expect(textos(v)).toContain('m3 editado'));
    expect(v.por(`mensaje-${msg(3)}`)?.textContent).toContain('· editado');
  });

  it('reintentar un envío fallido lo pone en cola; si el despachador ya lo movió, avisa con el texto y la burbuja no cambia', async () => {
    for (const [n, estado] of [
      [1, 'failed'],
      [2, 'failed'],
    ] as const) {
      await mensaje(servidor, { id: msg(n), conversacion: ANA, agente: AG, orden: n, direction: 'outbound', creado: en(n) });
      await servidor.sql(
        'INSERT INTO lunvare_outbox (id, conversacion_id, agente_id, mensaje_id, idempotency_key, estado, attempts, last_error, attempt_started_at, created_at, updated_at) ' +
          "VALUES (?, ?, ?, ?, ?, ?, 5, 'rechazado: sin conexión', ?, ?, ?)",
        [`ob_${n}`, ANA, AG, msg(n), msg(n), estado, T0, T0, T0],
      );
    }
    const v = await montar();
    await abrir(v, ANA);
    expect(v.por(`envio-${msg(1)}`)?.textContent).toBe('No salió: rechazado: sin conexión');
    await pulsar(v.por(`reintentar-${msg(1)}`));
    await hasta(() => expect(v.por(`envio-${msg(1)}`)?.textContent).toBe('En cola'));

    await servidor.sql("UPDATE lunvare_outbox SET estado = 'pending' WHERE id = 'ob_2'");
    await pulsar(v.por(`reintentar-${msg(2)}`));
    await hasta(() =>
      expect(v.por('transcripto-error-envio')?.textContent).toBe(
        `No se pudo cambiar el envío: el envío de ${msg(2)} ya no está en «no salió»: no se reintentó`,
      ),
    );
    expect(v.por(`envio-${msg(2)}`)?.textContent).toBe('No salió: rechazado: sin conexión');
  });

  it('una imagen cuyo archivo cambió en el disco muestra el aviso; la intacta se dibuja con su texto como alternativa', async () => {
    const { contenedor_medios } = await import('../datos/contenedores');
    const { huella } = await import('./mensajes');
    const medios = contenedor_medios();
    const bytes = Uint8Array.from([0x89, 0x50, 0x4e, 0x47, 7, 7]);
    for (const n of [1, 2]) {
      const ruta = await medios.guardar(`${msg(n)}.png`, bytes);
      await mensaje(servidor, {
        id: msg(n),
        conversacion: ANA,
        agente: AG,
        orden: n,
        content: n === 1 ? 'Hola' : null,
        creado: en(n * 60),
        medio: { ruta, mime: 'image/png', bytes: bytes.length, sha256: await huella(bytes) },
      });
      if (n === 2) await medios.guardar(`${msg(n)}.png`, Uint8Array.from([1]));
    }
    const creadas: string[] = [];
    vi.spyOn(URL, 'createObjectURL').mockImplementation(() => {
      creadas.push(`blob:${creadas.length}`);
      return creadas.at(-1)!;
    });
    const v = await montar();
    await abrir(v, ANA);
    await hasta(() => expect(v.por(`mensaje-${msg(2)}`)?.textContent).toContain('El archivo de la imagen cambió desde que se envió.'));
    await hasta(() => expect(v.por(`mensaje-${msg(1)}`)?.querySelector('img')?.getAttribute('alt')).toBe('Hola'));
    expect(v.por(`mensaje-${msg(1)}`)?.querySelector('.burbuja-texto')?.textContent).toBe('[image] Hola');
    expect(v.por(`mensaje-${msg(2)}`)?.querySelector('.burbuja-texto')).toBeNull();
  });

  it('una respuesta escrita en el compositor se guarda, llega al hilo, sube la conversación sin espera y su eco la muestra enviada', async () => {
    await mensaje(servidor, { id: msg(1), conversacion: BETO, agente: AG, orden: 1, content: 'hola?', creado: en(60) });
    const v = await montar();
    await hasta(() => expect(v.por('insignia-en_espera')?.textContent).toBe('1'));
    await abrir(v, BETO);
    const caja = await escribir(v, '  Buen día, Beto  ');
    await enter(caja);
    // The optimistic bubble first, then the stored message in its place.
    await hasta(() => expect(v.raiz.querySelector('.burbuja-optimista')).toBeNull());
    expect(textos(v)).toEqual(['hola?', 'Buen día, Beto']);
    expect(v.raiz.querySelector(`.burbuja-outbound [data-testid^="envio-"]`)?.textContent).toBe('En cola');
    expect(v.raiz.querySelector('.fila-conversacion-titulo')?.textContent).toBe('Beto');
    expect(v.por(`conversacion-${BETO}`)?.textContent).not.toContain('en espera');
    expect(v.por('insignia-en_espera')).toBeNull();
    expect(caja.value).toBe('');
    expect(await contar(servidor, "SELECT COUNT(*) AS n FROM lunvare_outbox WHERE estado = 'pending'")).toBe(1);
    expect(await servidor.sql('SELECT automatic FROM lunvare_conversaciones WHERE id = ?', [BETO])).toEqual([{ automatic: 1 }]);

    // What the dispatcher and the journal's echo write, then the back end's notice: the
    // open transcript shows the reply sent without reading the conversation again.
    const [{ id: respuesta }] = (await servidor.sql("SELECT id FROM lunvare_mensajes WHERE direction = 'outbound'")) as { id: string }[];
    await servidor.sql(
      "UPDATE lunvare_outbox SET estado = 'sent', attempts = 1, provider_message_id = '3EB0A1B2C3D4E5F6A7B8C9D0', " +
        'attempt_started_at = ?1, sent_at = ?1, updated_at = ?1 WHERE mensaje_id = ?2',
      [en(70), respuesta],
    );
    const lecturas = servidor.sentencias().filter((x) => x.includes('m.orden DESC')).length;
    servidor.emitir(EVENTO_TRANSPORTE, { conversacionId: BETO, mensajeId: respuesta, clase: 'actualizado' });
    await hasta(() => expect(v.por(`envio-${respuesta}`)?.textContent).toBe('Entregado a WhatsApp'));
    expect(servidor.sentencias().filter((x) => x.includes('m.orden DESC')).length).toBe(lecturas);
    expect(textos(v)).toEqual(['hola?', 'Buen día, Beto']);
  });

  it('si guardar falla, la burbuja queda con el error; con texto en la caja no se recupera, vacía sí, con su cita', async () => {
    await mensaje(servidor, { id: msg(1), conversacion: ANA, agente: AG, orden: 1, content: '¿tienen pan?', creado: en(60) });
    const v = await montar();
    await abrir(v, ANA);
    await pulsar(v.por(`citar-${msg(1)}`));
    servidor.fallas.push((o) => (/^INSERT INTO lunvare_outbox/.test(String(o.args.sql)) ? 'execute: disk I/O error' : null));
    await enter(await escribir(v, 'Sí, hay pan'));
    await hasta(() => expect(v.raiz.querySelector('.burbuja-optimista')?.textContent).toContain('No se pudo guardar: execute: disk I/O error'));
    expect(v.por('composer-error')?.textContent).toBe('No se pudo guardar el mensaje: execute: disk I/O error');
    servidor.fallas.length = 0;

    const recuperar = () => v.raiz.querySelector<HTMLButtonElement>('[data-testid^="recuperar-"]')!;
    await escribir(v, 'otra cosa');
    expect(recuperar().disabled).toBe(true);
    expect(recuperar().title).toBe('Ya estás escribiendo otro mensaje acá abajo. Enviálo o vaciá el campo y después recuperá este.');
    await escribir(v, '   ');
    expect(recuperar().disabled).toBe(false);
    await pulsar(recuperar());
    expect((v.por('composer-texto') as HTMLTextAreaElement).value).toBe('Sí, hay pan');
    expect(v.por('composer-cita')?.textContent).toContain('¿tienen pan?');
    expect(v.raiz.querySelector('.burbuja-optimista')).toBeNull();
    expect(await contar(servidor, 'SELECT COUNT(*) AS n FROM lunvare_mensajes')).toBe(1);
  });
});
