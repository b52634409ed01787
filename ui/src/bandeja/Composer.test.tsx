import { act } from 'react';
import { afterEach, describe, expect, it } from 'vitest';

import { dibujar, pulsar, type Dibujo } from '../../pruebas/dibujar';
import { Composer } from './Composer';
import { useEstadoComposer, type EstadoComposer, type PuertoComposer } from './estadoComposer';
import type { MensajeHilo } from './mensajes';
import type { SolicitudRespuesta } from './respuesta';

let d: Dibujo | null = null;
afterEach(async () => {
  await d?.cerrar();
  d = null;
});

function puerto_manual() {
  const pedidos: { solicitud: SolicitudRespuesta; ok(m: MensajeHilo): void; mal(e: Error): void }[] = [];
  const puerto: PuertoComposer = { enviar: (solicitud) => new Promise((ok, mal) => pedidos.push({ solicitud, ok, mal })) };
  return { puerto, pedidos };
}

async function montar(puerto: PuertoComposer) {
  const eventos: string[] = [];
  const ref: { estado: EstadoComposer | null } = { estado: null };
  function Prueba() {
    const estado = useEstadoComposer(puerto, 'cv1', 'ag1', {
      alIntentar: (texto, citaId, mime) => {
        eventos.push(`intento ${texto}|${citaId}|${mime}`);
        return 'opt-x';
      },
      alConfirmar: (localId, m) => eventos.push(`confirmado ${localId} ${m.id}`),
      alRechazar: (localId, error) => eventos.push(`rechazado ${localId} ${error}`),
    });
    ref.estado = estado;
    return <Composer estado={estado} />;
  }
  d = await dibujar(<Prueba />);
  return { ref, eventos };
}

const png = (bytes: number) => ({ mime: 'image/png', bytes: new Uint8Array(bytes) });

describe('Composer', () => {
  it('4096 caracteres se pueden enviar; 4097 dan el motivo exacto y el botón queda deshabilitado; la cuenta aparece desde 3897', async () => {
    const { ref } = await montar(puerto_manual().puerto);
    const enviar = () => d!.por('composer-enviar') as HTMLButtonElement;
    expect(d!.por('composer-motivo')?.textContent).toBe('Escribí un mensaje o adjuntá una imagen para enviarlo.');
    const casos: [number, string | null, string | null][] = [
      [3896, null, null],
      [3897, '3897 / 4096', null],
      [4096, '4096 / 4096', null],
      [4097, '4097 / 4096', 'El mensaje tiene 4097 caracteres y el máximo de WhatsApp es 4096.'],
    ];
    for (const [n, cuenta, motivo] of casos) {
      await act(async () => ref.estado!.setNewMessage(' ' + 'x'.repeat(n) + ' '));
      expect([n, d!.por('composer-cuenta')?.textContent ?? null, d!.por('composer-motivo')?.textContent ?? null]).toEqual([n, cuenta, motivo]);
      expect(enviar().disabled).toBe(motivo !== null);
      expect(enviar().title).toBe(motivo ?? 'Enviar (Enter)');
    }
  });

  it('una imagen de más de 5 MB, un archivo vacío o un PDF se rechazan con su texto y dejan la imagen elegida antes', async () => {
    const { ref } = await montar(puerto_manual().puerto);
    await act(async () => ref.estado!.elegirAdjunto(png(2048 + 1)));
    expect(d!.por('composer-adjunto')?.textContent).toContain('Imagen adjunta · image/png · 3 KB');
    const casos: [{ mime: string; bytes: Uint8Array }, string][] = [
      [png(6 * 1024 * 1024), 'La imagen supera los 5 MB.'],
      [png(0), 'El archivo está vacío.'],
      [{ mime: 'application/pdf', bytes: new Uint8Array(10) }, 'Sólo se pueden adjuntar imágenes (image/png, image/jpeg, image/gif, image/webp).'],
    ];
    for (const [imagen, texto] of casos) {
      await act(async () => ref.estado!.elegirAdjunto(imagen));
      expect(d!.por('composer-error-adjunto')?.textContent).toBe(texto);
      expect(ref.estado!.adjunto?.bytes.length).toBe(2049);
    }
    // With an image, blank text can be sent.
    expect((d!.por('composer-enviar') as HTMLButtonElement).disabled).toBe(false);
    await pulsar(d!.raiz.querySelector('.composer-adjunto button'));
    expect([ref.estado!.adjunto, ref.estado!.errorAdjunto]).toEqual([null, null]);
  });

  it('al enviar pinta, vacía la caja y no envía dos veces; un fallo deja el error y reabre la caja', async () => {
    const m = puerto_manual();
    const { ref, eventos } = await montar(m.puerto);
    await act(async () => ref.estado!.setNewMessage('  hola  '));
    await act(async () => ref.estado!.setReplyingTo({ id: 'msg1', content: 'precio?', direction: 'inbound', senderName: null } as MensajeHilo));
    expect(d!.por('composer-cita')?.textContent).toContain('En respuesta a Contactoprecio?');
    await act(async () => {
      ref.estado!.sendMessage();
      ref.estado!.sendMessage();
    });
    expect(m.pedidos.map((p) => p.solicitud)).toEqual([{ conversacionId: 'cv1', agenteId: 'ag1', texto: 'hola', citaId: 'msg1', adjunto: null }]);
    expect(eventos).toEqual(['intento hola|msg1|null']);
    expect((d!.por('composer-texto') as HTMLTextAreaElement).value).toBe('');
    expect(d!.por('composer-enviar')?.textContent).toBe('Guardando…');
    expect(d!.por('composer-motivo')).toBeNull();
    await act(async () => m.pedidos[0].mal(new Error('execute: database is locked')));
    expect(eventos.at(-1)).toBe('rechazado opt-x execute: database is locked');
    expect(d!.por('composer-error')?.textContent).toBe('No se pudo guardar el mensaje: execute: database is locked');
    expect(ref.estado!.sendingMessage).toBe(false);
  });
});
