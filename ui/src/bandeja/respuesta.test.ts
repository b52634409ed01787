import { beforeEach, describe, expect, it } from 'vitest';

import { agente, contar, conversacion, en, id_de, jid_de, mensaje } from '../../pruebas/bandeja';
import type { ServidorComandos } from '../../pruebas/servidor_comandos';
import { servidor_por_prueba } from '../../pruebas/servidor_por_prueba';
import type { ClienteDb } from '../datos/cliente_db';
import type { ClienteContenedor } from '../datos/contenedores';
import { validar_imagen } from './respuesta';

const servidor_actual = servidor_por_prueba();

let servidor: ServidorComandos;
let cliente: ClienteDb;
let medios: ClienteContenedor;
let r: typeof import('./respuesta');
const AG = id_de('ag_', 1);
const CV = id_de('cv_', 1);
const IDS = { mensajeId: 'b3a1c9e4-5f2d-4a7b-9c8e-1d2f3a4b5c6d', outboxId: '0e9d8c7b-6a5f-4e3d-8c2b-1a0f9e8d7c6b', ahora: en(300) };
const PNG = Uint8Array.from([0x89, 0x50, 0x4e, 0x47, 0x0d, 0x0a, 0x1a, 0x0a, 1, 2, 3]);

beforeEach(async () => {
  servidor = servidor_actual();
  cliente = await (await import('../datos/abrir_base')).abrir_base();
  medios = (await import('../datos/contenedores')).contenedor_medios();
  r = await import('./respuesta');
  await agente(servidor, AG);
  await conversacion(servidor, { id: CV, agente: AG, jid: jid_de(1), ultima: en(10) });
});

const solicitud = (cambios: Partial<import('./respuesta').SolicitudRespuesta> = {}) => ({
  conversacionId: CV,
  agenteId: AG,
  texto: 'Hola, ya te lo mando',
  citaId: null,
  adjunto: null,
  ...cambios,
});

it.each([
  ['image/png', 0, 'vacio'],
  ['application/pdf', 10, 'tipo'],
  ['image/png', 5 * 1024 * 1024 + 1, 'tamano'],
  ['image/webp', 5 * 1024 * 1024, null],
  ['image/jpeg', 1, null],
])('validar_imagen(%s, %i) = %s', (mime, tamano, esperado) => {
  expect(validar_imagen(mime, tamano)).toBe(esperado);
});

describe('enviar_respuesta', () => {
  it('guarda el mensaje, su fila del outbox y la actividad de la conversación en una transacción, sin tocar el modo automático', async () => {
    await mensaje(servidor, { id: id_de('msg_', 1), conversacion: CV, agente: AG, orden: 1 });
    const guardado = await r.enviar_respuesta(cliente, medios, solicitud({ texto: '  Hola, ya te lo mando \n', citaId: id_de('msg_', 1) }), IDS);
    expect(guardado).toMatchObject({ id: IDS.mensajeId, orden: 2, content: 'Hola, ya te lo mando', citaId: id_de('msg_', 1), messageType: 'text' });
    expect(guardado.envio).toEqual({ outboxId: IDS.outboxId, estado: 'pending', attempts: 0, lastError: null, providerMessageId: null, sentAt: null });
    expect(
      await servidor.sql(
        'SELECT direction, status, automatic, message_type, content, metadata, orden, created_at, media_path FROM lunvare_mensajes WHERE id = ?',
        [IDS.mensajeId],
      ),
    ).toEqual([
      {
        direction: 'outbound',
        status: 'pending',
        automatic: 0,
        message_type: 'text',
        content: 'Hola, ya te lo mando',
        metadata: `{"quoted_message_id":"${id_de('msg_', 1)}"}`,
        orden: 2,
        created_at: en(300),
        media_path: null,
      },
    ]);
    expect(
      await servidor.sql('SELECT id, mensaje_id, idempotency_key, estado, attempts, next_attempt_at FROM lunvare_outbox'),
    ).toEqual([{ id: IDS.outboxId, mensaje_id: IDS.mensajeId, idempotency_key: IDS.mensajeId, estado: 'pending', attempts: 0, next_attempt_at: null }]);
    expect(await servidor.sql('SELECT automatic, seen, last_interaction_at, updated_at FROM lunvare_conversaciones')).toEqual([
      { automatic: 1, seen: 0, last_interaction_at: en(300), updated_at: en(300) },
    ]);
    // Same result through the read of the transcript.
    const { leer_mensaje } = await import('./mensajes');
    expect(await leer_mensaje(cliente, CV, IDS.mensajeId)).toEqual(guardado);
  });

  it('mide el texto en unidades UTF-16 tras recortarlo: 4096 entra, 4097 no; vacío sin imagen no se encola', async () => {
    const casos: [string, string | null][] = [
      ['a'.repeat(4096), null],
      [' ' + 'a'.repeat(4097) + ' ', 'el mensaje supera el límite de 4096 caracteres: 4097'],
      ['😀'.repeat(2049), 'el mensaje supera el límite de 4096 caracteres: 4098'],
      [' \n\t ', 'un mensaje vacío no se encola'],
    ];
    for (const [i, [texto, fallo]] of casos.entries()) {
      const ids = { ...IDS, mensajeId: `${IDS.mensajeId.slice(0, -1)}${i}`, outboxId: `${IDS.outboxId.slice(0, -1)}${i}` };
      const envio = r.enviar_respuesta(cliente, medios, solicitud({ texto }), ids);
      if (fallo) await expect(envio).rejects.toThrow(fallo);
      else await expect(envio).resolves.toMatchObject({ orden: 1 });
    }
    expect(await contar(servidor, 'SELECT COUNT(*) AS n FROM lunvare_mensajes')).toBe(1);
  });

  it('una imagen se guarda como <id del mensaje>.png con su huella; solo blancos y una imagen dan un mensaje "image" sin contenido', async () => {
    const guardado = await r.enviar_respuesta(cliente, medios, solicitud({ texto: '   ', adjunto: { mime: 'image/png', bytes: PNG } }), IDS);
    const { huella } = await import('./mensajes');
    const [ruta] = await medios.listar();
    expect(ruta.endsWith(`${IDS.mensajeId}.png`)).toBe(true);
    expect(guardado.adjunto).toEqual({ mediaPath: ruta, mediaMime: 'image/png', mediaSize: PNG.length, mediaSha256: await huella(PNG) });
    expect(await servidor.sql('SELECT message_type, content, media_path, media_sha256, media_size FROM lunvare_mensajes')).toEqual([
      { message_type: 'image', content: null, media_path: ruta, media_sha256: await huella(PNG), media_size: PNG.length },
    ]);
    expect(await medios.leer(ruta)).toEqual(PNG);
  });

  it('si falla la actualización de la conversación no queda mensaje, ni fila del outbox, ni archivo', async () => {
    servidor.fallas.push((o) => (/^UPDATE lunvare_conversaciones/.test(String(o.args.sql)) ? 'execute: disk I/O error' : null));
    await expect(
      r.enviar_respuesta(cliente, medios, solicitud({ adjunto: { mime: 'image/png', bytes: PNG } }), IDS),
    ).rejects.toThrow('execute: disk I/O error');
    expect(await contar(servidor, 'SELECT COUNT(*) AS n FROM lunvare_mensajes')).toBe(0);
    expect(await contar(servidor, 'SELECT COUNT(*) AS n FROM lunvare_outbox')).toBe(0);
    expect(await medios.listar()).toEqual([]);
    expect(servidor.sentencias().slice(-1)).toEqual(['ROLLBACK']);
  });

  it('una cita de otra conversación o una imagen no admitida se rechazan con su texto', async () => {
    await conversacion(servidor, { id: id_de('cv_', 2), agente: AG, jid: jid_de(2) });
    await mensaje(servidor, { id: id_de('msg_', 9), conversacion: id_de('cv_', 2), agente: AG, orden: 1 });
    await expect(r.enviar_respuesta(cliente, medios, solicitud({ citaId: id_de('msg_', 9) }), IDS)).rejects.toThrow(
      `el mensaje citado ${id_de('msg_', 9)} no es de esta conversación`,
    );
    await expect(
      r.enviar_respuesta(cliente, medios, solicitud({ adjunto: { mime: 'application/pdf', bytes: PNG } }), IDS),
    ).rejects.toThrow('Sólo se pueden adjuntar imágenes (image/png, image/jpeg, image/gif, image/webp).');
    expect(await medios.listar()).toEqual([]);
    expect(await contar(servidor, 'SELECT COUNT(*) AS n FROM lunvare_outbox')).toBe(0);
  });
});
