// EstadoTranscripto: the messages of the open conversation, read in pages of 20
// backwards from the newest, merged with the messages and updates that arrive live.
//
// Live messages are kept apart (the live list) until the first page comes and are
// then shown with it, in `orden`, without the ones the page already holds. Every live
// update is remembered as a patch {content, editedAt, deliveryStatus, envio} by message
// id and applied wherever that message shows up: already shown, in a page read later,
// or arriving live after its update did. The update is the message read afresh, so
// its send state (a reply confirmed by its echo, or left uncertain) is as current as
// its text; a decision of the operator's on the send replaces the remembered one. An
// update of a message the pane does not hold yet brings the message itself: it takes
// its place by `orden` unless it is older than what is shown and older pages remain
// (then the page that holds it shows it, patched). Each read takes a generation
// number; a stale answer is dropped.
import { useCallback, useEffect, useRef, useState } from 'react';

import { texto_de_fallo } from '../datos/puente';
import { zona_del_equipo } from '../i18n/fechas';
import type { EnvioMensaje, MensajeHilo, PaginaMensajes } from './mensajes';

export const MENSAJES_POR_PAGINA = 20;

export interface PuertoTranscripto {
  leer(conversacionId: string, ancla: number | null, limite: number): Promise<PaginaMensajes>;
  zonas(): Promise<Record<string, string>>;
}

type Parche = Pick<MensajeHilo, 'content' | 'editedAt' | 'deliveryStatus' | 'envio'>;

export interface EstadoTranscripto {
  activeMessages: MensajeHilo[];
  agregarMensaje(m: MensajeHilo): void;
  actualizarMensaje(m: MensajeHilo): void;
  actualizarEnvio(mensajeId: string, envio: EnvioMensaje): void;
  avisarFalloEnvio(texto: string): void;
  errorEnvio: string | null;
  loadingMessages: boolean;
  loadingMoreMessages: boolean;
  hasMoreMessages: boolean;
  loadMoreMessages(): void;
  messageAncla: number | null;
  getAgentTimezone(agenteId: string): string;
  error: string | null;
}

/** `m` in its place by `orden` in a list kept in ascending `orden`. */
function en_su_lugar(lista: MensajeHilo[], m: MensajeHilo): MensajeHilo[] {
  let i = lista.length;
  while (i > 0 && lista[i - 1].orden > m.orden) i--;
  return [...lista.slice(0, i), m, ...lista.slice(i)];
}

/**
 * Whether a message the pane does not show belongs to what it shows: with older pages
 * still to read, only one newer than the oldest shown does (an older one comes with its
 * page).
 */
function cabe(mostrados: MensajeHilo[], hayMasAntes: boolean, m: MensajeHilo): boolean {
  return !hayMasAntes || mostrados.length === 0 || m.orden > mostrados[0].orden;
}

export function useEstadoTranscripto(puerto: PuertoTranscripto, conversacionId: string | null): EstadoTranscripto {
  const [mostrados, fijarMostrados] = useState<MensajeHilo[]>([]);
  const [loadingMessages, fijarLeyendo] = useState(false);
  const [loadingMoreMessages, fijarLeyendoAntes] = useState(false);
  const [hayMasAntes, fijarHayMas] = useState(false);
  const [ancla, fijarAncla] = useState<number | null>(null);
  const [error, fijarError] = useState<string | null>(null);
  const [errorEnvio, fijarErrorEnvio] = useState<string | null>(null);
  const [zonas, fijarZonas] = useState<Record<string, string>>({});

  const generacion = useRef(0);
  const leyendo = useRef(false);
  const vivos = useRef<MensajeHilo[]>([]);
  const parches = useRef(new Map<string, Parche>());
  const estado = useRef({ hayMasAntes, ancla, conversacionId });
  estado.current = { hayMasAntes, ancla, conversacionId };

  const parchear = useCallback((m: MensajeHilo): MensajeHilo => {
    const p = parches.current.get(m.id);
    return p ? { ...m, ...p } : m;
  }, []);

  useEffect(() => {
    puerto.zonas().then(fijarZonas, () => fijarZonas({}));
  }, [puerto]);

  useEffect(() => {
    const g = ++generacion.current;
    vivos.current = [];
    parches.current = new Map();
    fijarMostrados([]);
    fijarError(null);
    fijarErrorEnvio(null);
    fijarAncla(null);
    fijarHayMas(false);
    fijarLeyendoAntes(false);
    if (conversacionId === null) {
      leyendo.current = false;
      fijarLeyendo(false);
      return;
    }
    leyendo.current = true;
    fijarLeyendo(true);
    puerto.leer(conversacionId, null, MENSAJES_POR_PAGINA).then(
      (p) => {
        if (g !== generacion.current) return;
        leyendo.current = false;
        fijarLeyendo(false);
        const en_pagina = new Set(p.mensajes.map((m) => m.id));
        let juntos = p.mensajes;
        for (const m of vivos.current)
          if (!en_pagina.has(m.id) && cabe(p.mensajes, p.hayMasAntes, m)) juntos = en_su_lugar(juntos, m);
        fijarMostrados(juntos.map(parchear));
        fijarHayMas(p.hayMasAntes);
        fijarAncla(p.ancla);
      },
      (e: unknown) => {
        if (g !== generacion.current) return;
        leyendo.current = false;
        fijarLeyendo(false);
        fijarError(texto_de_fallo(e));
      },
    );
  }, [puerto, conversacionId, parchear]);

  const loadMoreMessages = useCallback(() => {
    const { conversacionId: id, hayMasAntes: mas, ancla: desde } = estado.current;
    if (id === null || !mas || desde === null || leyendo.current) return;
    const g = ++generacion.current;
    leyendo.current = true;
    fijarLeyendoAntes(true);
    puerto.leer(id, desde, MENSAJES_POR_PAGINA).then(
      (p) => {
        if (g !== generacion.current) return;
        leyendo.current = false;
        fijarLeyendoAntes(false);
        fijarMostrados((antes) => {
          const vistos = new Set(antes.map((m) => m.id));
          return [...p.mensajes.filter((m) => !vistos.has(m.id)).map(parchear), ...antes];
        });
        fijarHayMas(p.hayMasAntes);
        fijarAncla(p.ancla);
        fijarError(null);
      },
      (e: unknown) => {
        if (g !== generacion.current) return;
        leyendo.current = false;
        fijarLeyendoAntes(false);
        fijarError(texto_de_fallo(e));
      },
    );
  }, [puerto, parchear]);

  /** A message that arrived live, as it stands: kept for the first page, shown in its place. */
  const recibir = useCallback((m: MensajeHilo) => {
    // While the first page is being read, that page's answer puts it in place again.
    if (!vivos.current.some((x) => x.id === m.id)) vivos.current = [...vivos.current, m];
    fijarMostrados((antes) =>
      antes.some((x) => x.id === m.id) || !cabe(antes, estado.current.hayMasAntes, m) ? antes : en_su_lugar(antes, m),
    );
  }, []);

  // An update may have come before its message: the remembered patch holds.
  const agregarMensaje = useCallback((m: MensajeHilo) => recibir(parchear(m)), [recibir, parchear]);

  const actualizarMensaje = useCallback(
    (m: MensajeHilo) => {
      const parche: Parche = { content: m.content, editedAt: m.editedAt, deliveryStatus: m.deliveryStatus, envio: m.envio };
      parches.current.set(m.id, parche);
      const aplicar = (lista: MensajeHilo[]) => lista.map((x) => (x.id === m.id ? { ...x, ...parche } : x));
      vivos.current = aplicar(vivos.current);
      fijarMostrados(aplicar);
      // A change of a message not held yet (its own notice never came, or came while
      // nothing was open) brings it: the update is the whole message, read afresh.
      recibir(m);
    },
    [recibir],
  );

  const actualizarEnvio = useCallback((mensajeId: string, envio: EnvioMensaje) => {
    const recordado = parches.current.get(mensajeId);
    if (recordado) parches.current.set(mensajeId, { ...recordado, envio });
    const aplicar = (lista: MensajeHilo[]) => lista.map((x) => (x.id === mensajeId ? { ...x, envio } : x));
    vivos.current = aplicar(vivos.current);
    fijarMostrados(aplicar);
  }, []);

  // An agent without a zone of its own shows its times in this computer's zone, as the
  // conversation list does, so one message never reads as two different hours.
  const getAgentTimezone = useCallback((agenteId: string) => zonas[agenteId] || zona_del_equipo(), [zonas]);

  return {
    activeMessages: mostrados,
    agregarMensaje,
    actualizarMensaje,
    actualizarEnvio,
    avisarFalloEnvio: fijarErrorEnvio,
    errorEnvio,
    loadingMessages,
    loadingMoreMessages,
    hasMoreMessages: hayMasAntes,
    loadMoreMessages,
    messageAncla: ancla,
    getAgentTimezone,
    error,
  };
}
