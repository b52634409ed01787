// Bandeja: the local WhatsApp inbox as a whole. It owns the state its panes share
// (the list state, the per-conversation mailboxes, the optimistic bubbles of replies
// being stored, the open conversation), routes the
// live notices of `BusEntrada` (a new message moves its list row and reaches the
// conversation's mailbox; an update reaches the mailbox only), starts the live
// updates once (`conectarEntrada`) and stops them when it goes away.
//
// Layout: one row of three panes, the list on the left, the open conversation in the
// middle with its header, and the card pane on the right (shown or hidden from the
// header). The panes themselves are ListaConversaciones (the list), HiloConversacion
// (transcript and composer, made anew for each conversation) and PanelLateralFicha;
// with nothing open and nothing come in yet, the middle pane holds the first-run
// guide. This file only wires them.
import { useCallback, useEffect, useState } from 'react';
import { useTranslation } from 'react-i18next';

import type { MensajeVisto } from '../contacto/FichaContacto';
import { numero_de_jid, titulo_contacto } from '../contacto/numero';
import type { PuertoAdjuntos } from './AdjuntoBurbuja';
import { BotonFicha, PanelLateralFicha, type PuertosFicha } from './BandejaFicha';
import { useConversacionActiva, type PuertoInbox } from './conversacionActiva';
import { bus_entrada, BuzonConversaciones, type BusEntrada } from './entrada';
import type { PuertoComposer } from './estadoComposer';
import { useEstadoLista, type PuertoLista } from './estadoLista';
import type { PuertoTranscripto } from './estadoTranscripto';
import { HiloConversacion, type PuertoEnvio } from './HiloConversacion';
import type { FilaBandeja } from './lista';
import { ListaConversaciones } from './ListaConversaciones';
import type { MensajeHilo } from './mensajes';
import { guia_visible, usar_estado_onboarding, type PuertoOnboarding } from './onboarding';
import { OnboardingBandeja } from './OnboardingBandeja';
import { ListaOptimista } from './optimistas';
import './bandeja.css';

export interface PuertosBandeja extends PuertosFicha {
  puertoLista: PuertoLista;
  puertoInbox: PuertoInbox;
  puertoTranscripto: PuertoTranscripto;
  puertoComposer: PuertoComposer;
  puertoEnvio: PuertoEnvio;
  puertoAdjuntos: PuertoAdjuntos;
  conectarEntrada(): () => void;
  /** Without it the first-run guide never shows. */
  puertoOnboarding?: PuertoOnboarding;
  /** The page's bus unless a test gives its own. */
  bus?: BusEntrada;
}

/** What the inbox does with a novelty: a live notice, or the operator's own stored reply (no transition). */
export type AlEnviar = (fila: FilaBandeja, mensaje: MensajeHilo, transicion?: number) => void;

export function Bandeja(puertos: PuertosBandeja) {
  const { t } = useTranslation();
  const { puertoLista, puertoInbox, conectarEntrada } = puertos;
  const bus = puertos.bus ?? bus_entrada;
  const lista = useEstadoLista(puertoLista);
  const [buzon] = useState(() => new BuzonConversaciones());
  const [optimistas] = useState(() => new ListaOptimista());
  const [ultimoMensaje, fijarUltimoMensaje] = useState<MensajeVisto | null>(null);
  const activa = useConversacionActiva(puertoInbox, lista.conversations);
  const guia = usar_estado_onboarding(puertos.puertoOnboarding);
  const { aplicarNovedad, selectNewConversation, lecturasCompletas } = lista;
  const { revalidar } = guia;

  const alEnviar = useCallback<AlEnviar>(
    (fila, mensaje, transicion) => {
      if (transicion === undefined) selectNewConversation(fila);
      // A conversation is stored with its first message (`orden` 1): that notice brings it new.
      else aplicarNovedad(fila, transicion, mensaje.orden === 1);
      buzon.entregar(fila.id, { clase: 'nuevo', mensaje });
      fijarUltimoMensaje({ conversacionId: fila.id });
      revalidar();
    },
    [aplicarNovedad, selectNewConversation, buzon, revalidar],
  );

  // Every completed read of the list but the first may have brought the first conversation.
  useEffect(() => {
    if (lecturasCompletas > 1) revalidar();
  }, [lecturasCompletas, revalidar]);

  useEffect(
    () =>
      bus.suscribir((aviso) => {
        if (aviso.tipo === 'mensaje_nuevo') alEnviar(aviso.fila, aviso.mensaje, aviso.transicion);
        else buzon.entregar(aviso.conversacionId, { clase: 'actualizado', mensaje: aviso.mensaje });
      }),
    [bus, alEnviar, buzon],
  );

  useEffect(() => conectarEntrada(), [conectarEntrada]);

  const { fase, activeChat } = activa;
  let hilo;
  if (activeChat) {
    hilo = (
      <>
        <header className="hilo-cabecera" data-testid="hilo-cabecera">
          <div>
            <h2 className="hilo-titulo" dir="auto">
              {titulo_contacto(activeChat.nombre, activeChat.jid, t('inbox.contacto.sinNumero'))}
            </h2>
            {activeChat.nombre?.trim() && numero_de_jid(activeChat.jid) !== null && (
              <span className="hilo-jid">{numero_de_jid(activeChat.jid)}</span>
            )}
          </div>
          <div className="hilo-acciones">
            <BotonFicha mostrar={activa.showInfoPanel} cambiar={activa.setShowInfoPanel} />
            <button type="button" className="btn" data-testid="cerrar-conversacion" onClick={activa.clearActiveChat}>
              {t('inbox.shell.cerrar')}
            </button>
          </div>
        </header>
        <HiloConversacion
          key={activeChat.id}
          conversacion={activeChat}
          puertoTranscripto={puertos.puertoTranscripto}
          puertoComposer={puertos.puertoComposer}
          puertoEnvio={puertos.puertoEnvio}
          puertoAdjuntos={puertos.puertoAdjuntos}
          buzon={buzon}
          optimistas={optimistas}
          alEnviar={alEnviar}
        />
      </>
    );
  } else if (fase.tipo === 'ausente') {
    hilo = <p className="notice notice-info">{t('inbox.shell.ausente')}</p>;
  } else if (fase.tipo === 'error') {
    hilo = <p className="notice notice-warning">{t('inbox.shell.errorAbrir', { detalle: fase.detalle })}</p>;
  } else {
    hilo = (
      <>
        {fase.tipo === 'abriendo' && <p className="bandeja-nota">{t('inbox.shell.abriendo')}</p>}
        {guia_visible(guia.estado, lista.conversations.length) ? (
          <OnboardingBandeja estado={guia.estado} revisar={guia.revisar} />
        ) : (
          <p className="bandeja-nota" data-testid="bandeja-vacia">
            {t('inbox.shell.vacio')}
          </p>
        )}
      </>
    );
  }

  return (
    <div className="marco-bandeja" data-testid="bandeja">
      <div className="bandeja-lista">
        <ListaConversaciones estado={lista} activaId={activa.activeChatId} alElegir={activa.handleSelectChat} />
      </div>
      <div className="bandeja-hilo" data-testid="bandeja-hilo">
        {hilo}
      </div>
      <PanelLateralFicha
        conversacionId={activeChat?.id ?? null}
        mostrar={activa.showInfoPanel}
        puertoFicha={puertos.puertoFicha}
        puertoTags={puertos.puertoTags}
        puertoAutomatico={puertos.puertoAutomatico}
        cancelarMotor={puertos.cancelarMotor}
        refrescarLista={lista.refreshConversations}
        refrescarActiva={activa.refrescarActiva}
        ultimoMensaje={ultimoMensaje}
      />
    </div>
  );
}
