// EstadoLista: the state of the conversation list pane.
//
// A full read (tab, search text, agent or tag filter, or a refresh changed) replaces
// the rows and the cursor; "load more" appends the next keyset page. Each read takes a
// generation number and an answer that is no longer the latest is dropped. A refresh
// asks for as many rows as are shown (at least a page), so the visible window
// survives it. The search box's text is read once typing has paused for
// `DEMORA_BUSQUEDA_MS`.
//
// The counters are counted only when what they count changes (the search text, the
// agent or tag filter: never the tab, never "load more") and on the list's own
// refresh, a refresh's count waiting `DEMORA_CUENTA_MS` for the next one. A count goes
// in stretches (`contar` of the port), so the page's other reads take their turn
// between two of them; until the first count of a filter is done the counters are
// unknown. Between counts, live novelties keep them current; a novelty that comes
// while a count is running also goes into what that count has already counted (the
// conversations up to the last stretch's id), and the rest it will count itself.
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
  TramoCuenta,
} from './lista';

export const FILAS_POR_PAGINA = 20;
/** How long the search box waits for the next key before the list reads the text. */
export const DEMORA_BUSQUEDA_MS = 300;
/** How long a refresh's count waits for another refresh, so a burst counts once. */
export const DEMORA_CUENTA_MS = 300;

export interface PuertoLista {
  leer(filtro: FiltroBandeja, pagina: PaginaBandeja): Promise<ResultadoBandeja>;
  /** One stretch of the counters, from after `desde` (null: from the start). */
  contar(filtro: FiltroBandeja, desde: string | null): Promise<TramoCuenta>;
  agentes(): Promise<AgenteBandeja[]>;
  marcarNoLeida(id: string): Promise<boolean>;
  etiquetas(): Promise<EtiquetaCatalogo[]>;
}

/** What a novelty acts on: the rows shown, the counters when known, and the filter. */
export interface VistaLista {
  filas: FilaBandeja[];
  contadores: ContadoresBandeja | null;
}

/** Whether the filter leaves the row out for sure, or cannot tell (search, tags). */
function alcance(filtro: FiltroBandeja, fila: FilaBandeja) {
  return {
    excluida: filtro.agenteIds !== null && !filtro.agenteIds.includes(fila.agenteId),
    incierta: filtro.texto.trim() !== '' || filtro.tagIds !== null,
  };
}

/**
 * The counters after a novelty. `presente`: the row was shown. `nueva`: the novelty is
 * the first message of its conversation, so the conversation is new to the database
 * and not yet counted; it is counted wherever the filter surely takes it in (not
 * excluded, not uncertain).
 */
export function contar_novedad(
  contadores: ContadoresBandeja,
  filtro: FiltroBandeja,
  fila: FilaBandeja,
  transicion: number,
  nueva: boolean,
  presente: boolean,
): ContadoresBandeja {
  const { excluida, incierta } = alcance(filtro, fila);
  let c = contadores;
  if (nueva && !excluida && !incierta) c = { ...c, todas: c.todas + 1 };
  if (!excluida && transicion !== 0 && !(incierta && !presente)) {
    const enEspera = transicion > 0 ? Math.min(c.enEspera + 1, c.todas) : Math.max(c.enEspera - 1, 0);
    c = { ...c, enEspera };
  }
  return c;
}

export function aplicar_novedad(
  vista: VistaLista,
  filtro: FiltroBandeja,
  fila: FilaBandeja,
  transicion: number,
  nueva = false,
): VistaLista {
  const { excluida, incierta } = alcance(filtro, fila);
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
  const contadores = vista.contadores && contar_novedad(vista.contadores, filtro, fila, transicion, nueva, presente);
  return { filas, contadores };
}

/** a ≤ b in the database's order of texts (their UTF-8 bytes, that is their code points). */
export function no_despues(a: string, b: string): boolean {
  const x = [...a];
  const y = [...b];
  for (let i = 0; i < Math.min(x.length, y.length); i++) {
    const d = x[i].codePointAt(0)! - y[i].codePointAt(0)!;
    if (d !== 0) return d < 0;
  }
  return x.length <= y.length;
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

/** A count under way: what it has counted so far, up to the conversation id `hasta`. */
interface Conteo {
  hasta: string | null;
  parcial: ContadoresBandeja;
}

export function useEstadoLista(puerto: PuertoLista): EstadoLista {
  const [activeTab, setActiveTab] = useState<Pestana>('todas');
  const [searchTerm, setSearchTerm] = useState('');
  const [textoBuscado, fijarTextoBuscado] = useState('');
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
  const generacionCuenta = useRef(0);
  const conteo = useRef<Conteo | null>(null);
  const claveContada = useRef<string | null>(null);
  const mantenerVentana = useRef(false);
  const filtro: FiltroBandeja = { pestana: activeTab, texto: textoBuscado, agenteIds: selectedAgentIds, tagIds: selectedTagIds };
  // What the counters depend on: everything of the filter but the tab.
  const claveCuenta = JSON.stringify([textoBuscado, selectedAgentIds, selectedTagIds]);
  const filtroActual = useRef(filtro);
  filtroActual.current = filtro;
  const datosActuales = useRef(datos);
  datosActuales.current = datos;
  const leyendo = useRef(false);

  useEffect(() => {
    puerto.agentes().then(fijarAgentes, () => fijarAgentes([]));
  }, [puerto]);

  // The box's text reaches the filter once typing pauses.
  useEffect(() => {
    const texto = searchTerm.trim();
    const espera = setTimeout(() => fijarTextoBuscado(texto), DEMORA_BUSQUEDA_MS);
    return () => clearTimeout(espera);
  }, [searchTerm]);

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
        fijarDatos((d) => ({ filas: r.filas, contadores: d.contadores, hayMas: r.hayMas, cursor: r.cursor }));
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
  }, [puerto, activeTab, textoBuscado, selectedAgentIds, selectedTagIds, refresco]);

  // The counters: at once for a filter not counted yet (unknown meanwhile), after a
  // pause for a refresh of the one counted (the old ones stay shown meanwhile).
  useEffect(() => {
    const g = ++generacionCuenta.current;
    conteo.current = null;
    const nueva = claveContada.current !== claveCuenta;
    if (nueva) {
      claveContada.current = claveCuenta;
      fijarDatos((d) => (d.contadores === null ? d : { ...d, contadores: null }));
    }
    const filtroCuenta = filtroActual.current;
    const contar = async () => {
      const actual: Conteo = { hasta: null, parcial: { todas: 0, enEspera: 0 } };
      conteo.current = actual;
      let desde: string | null = null;
      try {
        for (;;) {
          const tramo = await puerto.contar(filtroCuenta, desde);
          if (g !== generacionCuenta.current) return;
          actual.parcial = {
            todas: actual.parcial.todas + tramo.contadores.todas,
            enEspera: actual.parcial.enEspera + tramo.contadores.enEspera,
          };
          if (tramo.siguiente === null) break;
          actual.hasta = desde = tramo.siguiente;
        }
      } catch (e: unknown) {
        if (g !== generacionCuenta.current) return;
        conteo.current = null;
        fijarError(texto_de_fallo(e));
        return;
      }
      conteo.current = null;
      fijarDatos((d) => ({ ...d, contadores: actual.parcial }));
    };
    if (nueva) {
      void contar();
      return;
    }
    const espera = setTimeout(() => void contar(), DEMORA_CUENTA_MS);
    return () => clearTimeout(espera);
    // The ref carries the filter whole; the count depends on its key and the refresh.
  }, [puerto, claveCuenta, refresco]);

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
            contadores: antes.contadores,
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

  // A novelty also goes into what a running count has already counted.
  const novedad = useCallback((fila: FilaBandeja, transicion: (d: Datos) => number, nueva: boolean) => {
    const filtroAhora = filtroActual.current;
    const presente = datosActuales.current.filas.some((f) => f.id === fila.id);
    const t = transicion(datosActuales.current);
    const c = conteo.current;
    if (c && c.hasta !== null && no_despues(fila.id, c.hasta)) {
      c.parcial = contar_novedad(c.parcial, filtroAhora, fila, t, nueva, presente);
    }
    fijarDatos((d) => ({ ...d, ...aplicar_novedad(d, filtroAhora, fila, transicion(d), nueva) }));
  }, []);

  const aplicarNovedad = useCallback(
    (fila: FilaBandeja, transicion: number, nueva = false) => novedad(fila, () => transicion, nueva),
    [novedad],
  );

  const selectNewConversation = useCallback(
    (fila: FilaBandeja) =>
      novedad(fila, (d) => (d.filas.find((f) => f.id === fila.id)?.enEspera ? -1 : 0), false),
    [novedad],
  );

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
