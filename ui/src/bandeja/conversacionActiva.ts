// ConversacionActiva: which conversation the inbox has open, and the phase of opening
// it. Opening marks the conversation seen (`abrir`); `refrescarActiva` reads it again
// without the mark. An answer for a request that is no longer the latest is ignored,
// so clicking A then B ends with B open whatever order the answers come in.
import { useCallback, useRef, useState } from 'react';

import { texto_de_fallo } from '../datos/puente';
import type { ConversacionAbierta, FilaBandeja } from './lista';

export interface PuertoInbox {
  abrir(id: string): Promise<ConversacionAbierta | null>;
  releer(id: string): Promise<ConversacionAbierta | null>;
}

export type FaseConversacion =
  | { tipo: 'vacio' }
  | { tipo: 'abriendo'; id: string }
  | { tipo: 'abierta'; id: string }
  | { tipo: 'ausente'; id: string }
  | { tipo: 'error'; id: string; detalle: string };

/** What the thread pane shows of the open conversation. */
export interface ConversacionMostrada {
  id: string;
  nombre: string | null;
  jid: string;
  agenteId: string;
  automatic: boolean;
}

export interface ConversacionActiva {
  activeChatId: string | null;
  abierta: ConversacionAbierta | null;
  fase: FaseConversacion;
  showInfoPanel: boolean;
  setShowInfoPanel(v: boolean): void;
  handleSelectChat(id: string): void;
  clearActiveChat(): void;
  refrescarActiva(): void;
  /** The conversation shown, from the list's row when the list has it. */
  activeChat: ConversacionMostrada | null;
}

export function useConversacionActiva(puerto: PuertoInbox, filas: readonly FilaBandeja[]): ConversacionActiva {
  const [activeChatId, fijarId] = useState<string | null>(null);
  const [abierta, fijarAbierta] = useState<ConversacionAbierta | null>(null);
  const [fase, fijarFase] = useState<FaseConversacion>({ tipo: 'vacio' });
  const [showInfoPanel, setShowInfoPanel] = useState(true);
  const ultima = useRef<string | null>(null);

  const asentar = useCallback((id: string, pedido: Promise<ConversacionAbierta | null>) => {
    pedido.then(
      (r) => {
        if (ultima.current !== id) return;
        if (r) fijarAbierta(r);
        fijarFase(r ? { tipo: 'abierta', id } : { tipo: 'ausente', id });
      },
      (e: unknown) => {
        if (ultima.current !== id) return;
        fijarFase({ tipo: 'error', id, detalle: texto_de_fallo(e) });
      },
    );
  }, []);

  const handleSelectChat = useCallback(
    (id: string) => {
      ultima.current = id;
      fijarId(id);
      fijarFase({ tipo: 'abriendo', id });
      asentar(id, puerto.abrir(id));
    },
    [puerto, asentar],
  );

  const clearActiveChat = useCallback(() => {
    ultima.current = null;
    fijarId(null);
    fijarAbierta(null);
    fijarFase({ tipo: 'vacio' });
  }, []);

  const refrescarActiva = useCallback(() => {
    const id = ultima.current;
    if (id !== null) asentar(id, puerto.releer(id));
  }, [puerto, asentar]);

  let activeChat: ConversacionMostrada | null = null;
  const perdida = fase.tipo === 'ausente' || fase.tipo === 'error';
  if (activeChatId !== null && !perdida) {
    activeChat = filas.find((f) => f.id === activeChatId) ?? (abierta?.id === activeChatId ? abierta : null);
  }
  return {
    activeChatId,
    abierta,
    fase,
    showInfoPanel,
    setShowInfoPanel,
    handleSelectChat,
    clearActiveChat,
    refrescarActiva,
    activeChat,
  };
}
