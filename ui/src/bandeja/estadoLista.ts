// EstadoLista: the state of the conversation list pane.
//
// A full read (tab, search text, agent or tag filter, or a refresh changed) replaces
// the rows, counters and cursor; "load more" appends the next keyset page. Each read
// takes a generation number and an answer that is no longer the latest is dropped.
// A refresh asks for as many rows as are shown (at least a page), so the visible
// window survives it.
//
// Live novelties (a notice of a new message, the operator's own reply) move one row
// without reading the database: `aplicar_novedad` is that rule, pure, and
// `aplicarNovedad` / `selectNewConversation` apply it to the pane.
import { useCallback, useEffect, useRef, useState } from 'react';

import { texto_de_fallo } from '../datos/puente';
import type {
  AgenteBandeja,
  ContadoresBandeja,
  CursorBandeja,
  EtiquetaCatalogo,
  FilaBandeja,
  FiltroBandeja,
  PaginaBandeja,
  Pestana,
  ResultadoBandeja,
} from './lista';

export const FILAS_POR_PAGINA = 20;

export interface PuertoLista {
  leer(filtro: FiltroBandeja, pagina: PaginaBandeja): Promise<ResultadoBandeja>;
  agentes(): Promise<AgenteBandeja[]>;
  marcarNoLeida(id: string): Promise<boolean>;
  etiquetas(): Promise<EtiquetaCatalogo[]>;
}

/** What a novelty acts on: the rows shown, the counters when known, and the filter. */
export interface VistaLista {
  filas: FilaBandeja[];
  contadores: ContadoresBandeja | null;
}

/**
 * `nueva`: the novelty is the first message of its conversation, so the conversation
 * is new to the database and not yet counted. It is counted wherever the filter
 * surely takes it in (not excluded, not uncertain).
 */
export function aplicar_novedad(
  vista: VistaLista,
  filtro: FiltroBandeja,
  fila: FilaBandeja,
  transicion: number,
  nueva = false,
): VistaLista {
  const excluida = filtro.agenteIds !== null && !filtro.agenteIds.includes(fila.agenteId);
  const incierta = filtro.texto.trim() !== '' || filtro.tagIds !== null;
  const presente = vista.filas.some((f) => f.id === fila.id);
  const sin_ella = () => vista.filas.filter((f) => f.id !== fila.id);
  const sale_de_espera = filtro.pestana === 'en_espera' && !fila.enEspera;

  let filas = vista.filas;
  if (excluida) {
    if (presente) filas = sin_ella();
  } else if (!presente) {
    if (!sale_de_espera && !incierta) filas = [fila, ...vista.filas];
  } else {
    filas = sale_de_espera ? sin_ella() : [fila, ...sin_ella()];
  }

  let contadores = vista.contadores;
  if (contadores && nueva && !excluida && !incierta) contadores = { ...contadores, todas: contadores.todas + 1 };
  if (contadores && !excluida && transicion !== 0 && !(incierta && !presente)) {
    const enEspera =
      transicion > 0 ? Math.min(contadores.enEspera + 1, contadores.todas) : Math.max(contadores.enEspera - 1, 0);
    contadores = { ...contadores, enEspera };
  }
  return { filas, contadores };
}

export interface EstadoLista {
  conversations: FilaBandeja[];
  activeTab: Pestana;
  setActiveTab(p: Pestana): void;
  searchTerm: string;
  setSearchTerm(t: string): void;
  selectedAgentIds: string[] | null;
  applyFilters(agenteIds: string[] | null): void;
  selectedTagIds: string[] | null;
  filtrarPorTag(tagIds: string[] | null): void;
  agents: AgenteBandeja[];
  tags: EtiquetaCatalogo[];
  inboxCounters: ContadoresBandeja | null;
  totalConversations: number | null;
  hasMoreConversations: boolean;
  loadMoreConversations(): void;
  loadingConversations: boolean;
  loadingMoreConversations: boolean;
  error: string | null;
  refreshConversations(): void;
  refreshInboxCounters(): void;
  markAsUnread(id: string): void;
  aplicarNovedad(fila: FilaBandeja, transicion: number, nueva?: boolean): void;
  selectNewConversation(fila: FilaBandeja): void;
  conversationCursor: CursorBandeja | null;
  /** How many full reads have completed; the inbox re-checks its guide after each but the first. */
  lecturasCompletas: number;
}

interface Datos extends VistaLista {
  hayMas: boolean;
  cursor: CursorBandeja | null;
}

export function useEstadoLista(puerto: PuertoLista): EstadoLista {
  const [activeTab, setActiveTab] = useState<Pestana>('todas');
  const [searchTerm, setSearchTerm] = useState('');
  const [selectedAgentIds, applyFilters] = useState<string[] | null>(null);
  const [selectedTagIds, fijarTags] = useState<string[] | null>(null);
  const [agents, fijarAgentes] = useState<AgenteBandeja[]>([]);
  const [tags, fijarEtiquetas] = useState<EtiquetaCatalogo[]>([]);
  const [datos, fijarDatos] = useState<Datos>({ filas: [], contadores: null, hayMas: false, cursor: null });
  const [loadingConversations, fijarLeyendo] = useState(true);
  const [loadingMoreConversations, fijarLeyendoMas] = useState(false);
  const [error, fijarError] = useState<string | null>(null);
  const [refresco, fijarRefresco] = useState(0);
  const [lecturasCompletas, fijarLecturas] = useState(0);

  const generacion = useRef(0);
  const mantenerVentana = useRef(false);
  const filtro: FiltroBandeja = { pestana: activeTab, texto: searchTerm, agenteIds: selectedAgentIds, tagIds: selectedTagIds };
  const filtroActual = useRef(filtro);
  filtroActual.current = filtro;
  const datosActuales = useRef(datos);
  datosActuales.current = datos;
  const leyendo = useRef(false);

  useEffect(() => {
    puerto.agentes().then(fijarAgentes, () => fijarAgentes([]));
  }, [puerto]);

  useEffect(() => {
    puerto.etiquetas().then(
      (lista) => {
        fijarEtiquetas(lista);
        fijarTags((elegidas) => {
          if (elegidas === null) return null;
          const vivas = elegidas.filter((id) => lista.some((t) => t.id === id));
          return vivas.length === 0 ? null : vivas;
        });
      },
      () => fijarEtiquetas([]),
    );
  }, [puerto, refresco]);

  useEffect(() => {
    const g = ++generacion.current;
    const limite = mantenerVentana.current
      ? Math.max(FILAS_POR_PAGINA, datosActuales.current.filas.length)
      : FILAS_POR_PAGINA;
    mantenerVentana.current = false;
    leyendo.current = true;
    fijarLeyendo(true);
    fijarLeyendoMas(false);
    puerto.leer(filtroActual.current, { cursor: null, limite }).then(
      (r) => {
        if (g !== generacion.current) return;
        leyendo.current = false;
        fijarLeyendo(false);
        fijarDatos({ filas: r.filas, contadores: r.contadores, hayMas: r.hayMas, cursor: r.cursor });
        fijarError(null);
        fijarLecturas((n) => n + 1);
      },
      (e: unknown) => {
        if (g !== generacion.current) return;
        leyendo.current = false;
        fijarLeyendo(false);
        fijarError(texto_de_fallo(e));
      },
    );
    // The filter's parts are the dependencies; the ref carries them whole.
  }, [puerto, activeTab, searchTerm, selectedAgentIds, selectedTagIds, refresco]);

  const loadMoreConversations = useCallback(() => {
    const d = datosActuales.current;
    if (!d.hayMas || !d.cursor || leyendo.current) return;
    const g = ++generacion.current;
    leyendo.current = true;
    fijarLeyendoMas(true);
    puerto.leer(filtroActual.current, { cursor: d.cursor, limite: FILAS_POR_PAGINA }).then(
      (r) => {
        if (g !== generacion.current) return;
        leyendo.current = false;
        fijarLeyendoMas(false);
        fijarDatos((antes) => {
          const vistas = new Set(antes.filas.map((f) => f.id));
          return {
            filas: [...antes.filas, ...r.filas.filter((f) => !vistas.has(f.id))],
            contadores: r.contadores,
            hayMas: r.hayMas,
            cursor: r.cursor,
          };
        });
        fijarError(null);
      },
      (e: unknown) => {
        if (g !== generacion.current) return;
        leyendo.current = false;
        fijarLeyendoMas(false);
        fijarError(texto_de_fallo(e));
      },
    );
  }, [puerto]);

  const refreshConversations = useCallback(() => {
    mantenerVentana.current = true;
    fijarRefresco((n) => n + 1);
  }, []);

  const markAsUnread = useCallback(
    (id: string) => {
      puerto.marcarNoLeida(id).then(
        () => refreshConversations(),
        (e: unknown) => {
          fijarError(texto_de_fallo(e));
          refreshConversations();
        },
      );
    },
    [puerto, refreshConversations],
  );

  const aplicarNovedad = useCallback((fila: FilaBandeja, transicion: number, nueva = false) => {
    fijarDatos((d) => ({ ...d, ...aplicar_novedad(d, filtroActual.current, fila, transicion, nueva) }));
  }, []);

  const selectNewConversation = useCallback((fila: FilaBandeja) => {
    fijarDatos((d) => {
      const mostrada = d.filas.find((f) => f.id === fila.id);
      return { ...d, ...aplicar_novedad(d, filtroActual.current, fila, mostrada?.enEspera ? -1 : 0) };
    });
  }, []);

  const c = datos.contadores;
  return {
    conversations: datos.filas,
    activeTab,
    setActiveTab,
    searchTerm,
    setSearchTerm,
    selectedAgentIds,
    applyFilters,
    selectedTagIds,
    filtrarPorTag: fijarTags,
    agents,
    tags,
    inboxCounters: c,
    totalConversations: c === null ? null : activeTab === 'en_espera' ? c.enEspera : c.todas,
    hasMoreConversations: datos.hayMas,
    loadMoreConversations,
    loadingConversations,
    loadingMoreConversations,
    error,
    refreshConversations,
    refreshInboxCounters: refreshConversations,
    markAsUnread,
    aplicarNovedad,
    selectNewConversation,
    conversationCursor: datos.cursor,
    lecturasCompletas,
  };
}
