// HiloConversacion: the thread pane of the open conversation, made anew for each
// one: its transcript, subscribed to the conversation's mailbox ("nuevo" adds a
// message, "actualizado" patches one), the send decisions of the transcript, and the
// composer with its optimistic bubbles. A stored reply goes to the inbox's novelty
// function with a list row built from this conversation, then its bubble goes.
import { useCallback, useEffect, useState } from 'react';
import { useTranslation } from 'react-i18next';

import { texto_de_fallo } from '../datos/puente';
import type { AlEnviar } from './Bandeja';
import { Composer } from './Composer';
import type { ConversacionMostrada } from './conversacionActiva';
import type { BuzonConversaciones } from './entrada';
import { useEstadoComposer, type PuertoComposer } from './estadoComposer';
import { useEstadoTranscripto, type PuertoTranscripto } from './estadoTranscripto';
import type { PuertoAdjuntos } from './AdjuntoBurbuja';
import type { DecisionAmbiguo, EnvioMensaje, MensajeHilo } from './mensajes';
import type { ListaOptimista, MensajeOptimista } from './optimistas';
import { Transcripto } from './Transcripto';

export interface PuertoEnvio {
  reintentar(mensajeId: string): Promise<EnvioMensaje>;
  resolverAmbiguo(mensajeId: string, decision: DecisionAmbiguo): Promise<EnvioMensaje>;
}

export interface PropsHilo {
  conversacion: ConversacionMostrada;
  puertoTranscripto: PuertoTranscripto;
  puertoComposer: PuertoComposer;
  puertoEnvio: PuertoEnvio;
  puertoAdjuntos: PuertoAdjuntos;
  buzon: BuzonConversaciones;
  optimistas: ListaOptimista;
  alEnviar: AlEnviar;
}

/** Redraws whenever the optimistic entries change. */
function useOptimistas(lista: ListaOptimista, conversacionId: string): MensajeOptimista[] {
  const [, fijarVersion] = useState(0);
  useEffect(() => lista.suscribir(() => fijarVersion((v) => v + 1)), [lista]);
  return lista.de(conversacionId);
}

export function HiloConversacion(props: PropsHilo) {
  const { t } = useTranslation();
  const { conversacion, buzon, optimistas: lista, alEnviar } = props;
  const { id, agenteId } = conversacion;
  const transcripto = useEstadoTranscripto(props.puertoTranscripto, id);
  const optimistas = useOptimistas(lista, id);
  const { agregarMensaje, actualizarMensaje } = transcripto;

  useEffect(
    () => buzon.suscribir(id, (e) => (e.clase === 'nuevo' ? agregarMensaje(e.mensaje) : actualizarMensaje(e.mensaje))),
    [buzon, id, agregarMensaje, actualizarMensaje],
  );

  const { nombre, jid, automatic } = conversacion;
  const composer = useEstadoComposer(props.puertoComposer, id, agenteId, {
    alIntentar: (texto, citaId, mime) => lista.pintar(id, texto, citaId, mime),
    alConfirmar: (localId, mensaje) => {
      alEnviar(
        { id, nombre, jid, agenteId, automatic, seen: true, ultimaInteraccion: mensaje.createdAt, enEspera: false },
        mensaje,
      );
      lista.reconciliar(localId);
    },
    alRechazar: (localId, error) => lista.rechazar(localId, error),
  });

  const decidir = useCallback(
    (m: MensajeHilo, pedido: Promise<EnvioMensaje>) =>
      pedido.then(
        (envio) => transcripto.actualizarEnvio(m.id, envio),
        (e: unknown) => transcripto.avisarFalloEnvio(texto_de_fallo(e)),
      ),
    [transcripto],
  );

  const mostrados = transcripto.activeMessages;
  const motivoRecuperar = (o: MensajeOptimista): string | null => {
    if (composer.newMessage.trim() !== '' || composer.replyingTo !== null) return t('inbox.motivoRecuperar.escribiendo');
    if (o.citaId !== null && !mostrados.some((m) => m.id === o.citaId)) return t('inbox.motivoRecuperar.citaFuera');
    return null;
  };
  const recuperar = (o: MensajeOptimista) => {
    if (motivoRecuperar(o) !== null) return;
    composer.setNewMessage(o.texto);
    composer.setReplyingTo(o.citaId === null ? null : (mostrados.find((m) => m.id === o.citaId) ?? null));
    lista.quitar(o.localId);
  };

  return (
    <div className="hilo-conversacion" data-testid="hilo-conversacion">
      <Transcripto
        estado={transcripto}
        agenteId={agenteId}
        citar={(m) => composer.setReplyingTo(composer.replyingTo?.id === m.id ? null : m)}
        citadoId={composer.replyingTo?.id ?? null}
        optimistas={optimistas}
        recuperar={recuperar}
        motivoRecuperar={motivoRecuperar}
        descartarOptimista={(o) => lista.quitar(o.localId)}
        reintentar={(m) => void decidir(m, props.puertoEnvio.reintentar(m.id))}
        resolverAmbiguo={(m, decision) => void decidir(m, props.puertoEnvio.resolverAmbiguo(m.id, decision))}
        puertoAdjuntos={props.puertoAdjuntos}
      />
      <Composer estado={composer} />
    </div>
  );
}
