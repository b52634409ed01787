import { beforeEach, describe, expect, it } from 'vitest';

import { agente, conversacion, en, id_de, jid_de, mensaje, T0 } from '../../pruebas/bandeja';
import type { ServidorComandos } from '../../pruebas/servidor_comandos';
import { servidor_por_prueba } from '../../pruebas/servidor_por_prueba';
import type { ClienteDb } from '../datos/cliente_db';
import { a_envio, type MensajeHilo } from './mensajes';

const servidor_actual = servidor_por_prueba();

let servidor: ServidorComandos;
let cliente: ClienteDb;
let m: typeof import('./mensajes');
const AG = id_de('ag_', 1);
const CV = id_de('cv_', 1);
const msg = (n: number) => id_de('msg_', n);

beforeEach(async () => {
  servidor = servidor_actual();
  cliente = await (await import('../datos/abrir_base')).abrir_base();
  m = await import('./mensajes');
  await agente(servidor, AG, 'Ventas', T0, 'America/Costa_Rica');
  await conversacion(servidor, { id: CV, agente: AG, jid: jid_de(1), ultima: en(100) });
});

/** An outbox row of message `mensajeId` in `estado`, with what that state requires. */
async function envio(mensajeId: string, estado: string, cambios: { attempts?: number; last_error?: string } = {}) {
  const intentado = estado !== 'pending';
  await servidor.sql(
    'INSERT INTO lunvare_outbox (id, conversacion_id, agente_id, mensaje_id, idempotency_key, estado, attempts, last_error, ' +
      'provider_message_id, attempt_started_at, next_attempt_at, sent_at, created_at, updated_at) VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?)',
    [
      'ob_' + mensajeId.slice(4),
      CV,
      AG,
      mensajeId,
      mensajeId,
      estado,
      cambios.attempts ?? (intentado ? 2 : 0),
      cambios.last_error ?? (estado === 'failed' ? 'rechazado: sin conexión' : null),
      estado === 'sent' || estado === 'ambiguous' ? '3EB0' + mensajeId.slice(4) : null,
      intentado ? T0 : null,
      estado === 'failed' || estado === 'ambiguous' ? en(500) : null,
      estado === 'sent' ? en(2) : null,
      T0,
      T0,
    ],
  );
}

describe('leer_mensajes', () => {
  it('45 mensajes se leen hacia atrás como 20, 20 y 5, cada página en orden ascendente', async () => {
    for (let i = 1; i <= 45; i++) await mensaje(servidor, { id: msg(i), conversacion: CV, agente: AG, orden: i, creado: en(i) });
    const ordenes = (p: { mensajes: MensajeHilo[] }) => p.mensajes.map((x) => x.orden);
    const rango = (a: number, b: number) => Array.from({ length: b - a + 1 }, (_, i) => a + i);
    const p1 = await m.leer_mensajes(cliente, CV, null, 20);
    expect([ordenes(p1), p1.hayMasAntes, p1.ancla]).toEqual([rango(26, 45), true, 26]);
    const p2 = await m.leer_mensajes(cliente, CV, p1.ancla, 20);
    expect([ordenes(p2), p2.hayMasAntes, p2.ancla]).toEqual([rango(6, 25), true, 6]);
    const p3 = await m.leer_mensajes(cliente, CV, p2.ancla, 20);
    expect([ordenes(p3), p3.hayMasAntes, p3.ancla]).toEqual([rango(1, 5), false, null]);
  });

  it.each([
    [0, null, 'límite de página inválido: 0'],
    [2.5, null, 'límite de página inválido: 2.5'],
    [20, 1.5, 'ancla inválida: 1.5'],
  ])('límite %s y ancla %s fallan con su texto', async (limite, ancla, texto) => {
    await expect(m.leer_mensajes(cliente, CV, ancla, limite)).rejects.toThrow(texto);
  });

  it('lee la cita y el acuse de los metadatos solo cuando son válidos, el envío del outbox y la imagen con sus cuatro datos', async () => {
    const metadatos: [string | null, string | null, string | null][] = [
      ['{}', null, null],
      ['no es json', null, null],
      ['[1,2]', null, null],
      ['{"quoted_message_id":"","delivery_status":"played"}', null, null],
      [`{"quoted_message_id":"${msg(1)}","delivery_status":"read"}`, msg(1), 'read'],
      ['{"quoted_message_id":7,"delivery_status":"delivered"}', null, 'delivered'],
    ];
    for (const [i, [meta]] of metadatos.entries()) {
      await mensaje(servidor, { id: msg(i + 1), conversacion: CV, agente: AG, orden: i + 1, metadata: meta });
    }
    const p = await m.leer_mensajes(cliente, CV, null, 20);
    expect(p.mensajes.map((x) => [x.citaId, x.deliveryStatus])).toEqual(metadatos.map(([, c, d]) => [c, d]));

    await mensaje(servidor, {
      id: msg(10),
      conversacion: CV,
      agente: AG,
      orden: 10,
      direction: 'outbound',
      automatic: true,
      content: 'Hola',
      providerTimestamp: en(3),
      editado: en(4),
      medio: { ruta: '/medios/x.png', mime: 'image/png', bytes: 3, sha256: 'ab'.repeat(32) },
    });
    await envio(msg(10), 'failed', { attempts: 5, last_error: 'rechazado' });
    expect(await m.leer_mensaje(cliente, CV, msg(10))).toEqual({
      id: msg(10),
      orden: 10,
      direction: 'outbound',
      status: 'pending',
      automatic: true,
      senderName: null,
      messageType: 'image',
      content: 'Hola',
      createdAt: T0,
      providerTimestamp: en(3),
      citaId: null,
      deliveryStatus: null,
      editedAt: en(4),
      envio: { outboxId: 'ob_' + msg(10).slice(4), estado: 'failed', attempts: 5, lastError: 'rechazado', providerMessageId: null, sentAt: null },
      adjunto: { mediaPath: '/medios/x.png', mediaMime: 'image/png', mediaSize: 3, mediaSha256: 'ab'.repeat(32) },
    });
    expect(await m.leer_mensaje(cliente, id_de('cv_', 2), msg(10))).toBeNull();
    expect(() => a_envio({ outboxId: 'ob1', estado: 'perdido' })).toThrow('estado de envío desconocido: perdido');
  });
});

describe('decisiones sobre un envío', () => {
  beforeEach(async () => {
    for (let i = 1; i <= 3; i++) {
      await mensaje(servidor, { id: msg(i), conversacion: CV, agente: AG, orden: i, direction: 'outbound' });
    }
    await envio(msg(1), 'failed', { attempts: 3 });
    await envio(msg(2), 'ambiguous');
    await envio(msg(3), 'ambiguous');
  });

  const fila = async (id: string) =>
    ((await servidor.sql(
      'SELECT estado, attempts, last_error, next_attempt_at, provider_message_id, updated_at FROM lunvare_outbox WHERE mensaje_id = ?',
      [id],
    )) as unknown[])[0];

  it('reintentar vuelve a pendiente sin tocar los intentos; sobre una fila que ya no falló, falla con su texto y no cambia nada', async () => {
    expect(await m.reintentar_envio(cliente, msg(1), en(600))).toMatchObject({ estado: 'pending', attempts: 3, lastError: null });
    expect(await fila(msg(1))).toEqual({
      estado: 'pending',
      attempts: 3,
      last_error: null,
      next_attempt_at: null,
      provider_message_id: null,
      updated_at: en(600),
    });
    await expect(m.reintentar_envio(cliente, msg(1), en(700))).rejects.toThrow(
      `el envío de ${msg(1)} ya no está en «no salió»: no se reintentó`,
    );
    expect(await fila(msg(1))).toMatchObject({ updated_at: en(600) });
  });

  it('un envío de resultado desconocido se reenvía o se da por no enviado; dos veces, la segunda falla', async () => {
    const antes = (await fila(msg(2))) as Record<string, unknown>;
    expect(await m.resolver_ambiguo(cliente, msg(2), 'reenviar', en(600))).toMatchObject({ estado: 'pending', attempts: 2 });
    expect(await fila(msg(2))).toEqual({ ...antes, estado: 'pending', next_attempt_at: null, updated_at: en(600) });
    expect(await m.resolver_ambiguo(cliente, msg(3), 'dar_por_no_enviado', en(600))).toMatchObject({
      estado: 'failed',
      lastError: 'El operador resolvió no reenviar un envío de resultado desconocido.',
    });
    await expect(m.resolver_ambiguo(cliente, msg(3), 'reenviar', en(700))).rejects.toThrow(
      `el envío de ${msg(3)} ya no está en «no se sabe»: no se resolvió`,
    );
  });
});

describe('leer_adjunto', () => {
  it('da los bytes si la huella coincide; un archivo cambiado es "corrupto" y uno que falta "ausente"', async () => {
    const { contenedor_medios } = await import('../datos/contenedores');
    const medios = contenedor_medios();
    const bytes = Uint8Array.from([0x89, 0x50, 0x4e, 0x47, 1, 2, 3]);
    const ruta = await medios.guardar(`${msg(1)}.png`, bytes);
    const sha = await m.huella(bytes);
    const adjunto = { mediaPath: ruta, mediaMime: 'image/png', mediaSize: 999, mediaSha256: sha };
    expect(await m.leer_adjunto(medios, adjunto)).toEqual({ ok: true, bytes, mime: 'image/png' });

    const otros = Uint8Array.from([9, 9, 9]);
    await medios.guardar(`${msg(1)}.png`, otros);
    expect(await m.leer_adjunto(medios, adjunto)).toEqual({
      ok: false,
      fallo: 'corrupto',
      detalle: `la huella del archivo (${(await m.huella(otros)).slice(0, 12)}…) no es la que guardó el mensaje (${sha.slice(0, 12)}…)`,
    });
    await medios.borrar(ruta);
    expect(await m.leer_adjunto(medios, adjunto)).toMatchObject({ ok: false, fallo: 'ausente' });
  });
});
