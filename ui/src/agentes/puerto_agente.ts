// One agent's settings: its instructions (`context` of its row), its persona blocks,
// its flow canvas and its conversation settings (`lunvare_agente_config`, one row per
// agent, made by the first save with the table's defaults for what that save does
// not set).
//
// `PuertoAgente` is the "General" section's port; every method opens the database
// first and takes "now" once. The routines `guardar_contexto`, `leer_config`,
// `guardar_journey`, `guardar_traspaso` and `zonas_horarias` take the client and are
// shared with other screens.
import { abrir_base, ahora, type ClienteDb } from '../datos';
import { nuevo_id } from './puerto_agentes';

export type Pronombre = 'tú' | 'vos' | 'usted';
export const PRONOMBRES: readonly Pronombre[] = ['tú', 'vos', 'usted'];

/** The catalogue key of a pronoun's label, which says in the chosen language what it is. */
export const clave_pronombre = (p: Pronombre) => `admin.agente.journey.pronombres.${p === 'tú' ? 'tu' : p}`;

export interface ConfigAgente {
  agente_id: string;
  customer_journey: string;
  pronoun_type: Pronombre;
  send_to_human_message: string;
  enable_follow_up: number;
  /** The stored JSON text of the follow-up settings. */
  follow_up: string;
  timezone: string;
}

export type ObjetoSeguimiento = Record<string, unknown>;

export interface BloquePersona {
  id: string;
  agente_id: string;
  kind: string;
  category: string | null;
  title: string | null;
  content: string;
  is_active: number;
  source: string;
  priority: number;
  created_at: string;
  updated_at: string;
}

export interface NodoLienzo {
  id: string;
  type: string;
  position: { x: number; y: number };
  data: { formData: Record<string, unknown> };
}

export interface AristaLienzo {
  id: string;
  source: string;
  target: string;
  sourceHandle: string | null;
}

export interface VistaLienzo {
  x: number;
  y: number;
  zoom: number;
}

export interface DatosLienzo {
  nodes: NodoLienzo[];
  edges: AristaLienzo[];
  viewport: VistaLienzo;
}

export const lienzo_vacio = (): DatosLienzo => ({ nodes: [], edges: [], viewport: { x: 0, y: 0, zoom: 1 } });

export interface LecturaAgente {
  context: string;
  bloques: BloquePersona[];
  lienzo: DatosLienzo;
  config: ConfigAgente;
}

export interface PuertoAgente {
  leer(agenteId: string): Promise<LecturaAgente>;
  guardarContexto(agenteId: string, texto: string): Promise<void>;
  guardarLienzo(agenteId: string, lienzo: DatosLienzo): Promise<void>;
  agregarBloque(agenteId: string, tipo: string | undefined, contenido: string): Promise<void>;
  reordenarBloques(agenteId: string, ids: readonly string[]): Promise<void>;
  activarBloque(bloqueId: string, activo: boolean): Promise<void>;
  guardarJourney(agenteId: string, journey: string, pronombre: Pronombre): Promise<void>;
  guardarTraspaso(agenteId: string, texto: string): Promise<void>;
  guardarSeguimiento(agenteId: string, activo: boolean, zona: string, objeto: ObjetoSeguimiento | null): Promise<void>;
  nuevoId(): string;
}

type Db = Pick<ClienteDb, 'select' | 'execute'>;

const config_por_defecto = (agente_id: string): ConfigAgente => ({
  agente_id,
  customer_journey: '',
  pronoun_type: 'tú',
  send_to_human_message: '',
  enable_follow_up: 0,
  follow_up: '{}',
  timezone: '',
});

/** The agent's settings, or the table's defaults when it has no row yet. */
export async function leer_config(db: Pick<ClienteDb, 'select'>, agenteId: string): Promise<ConfigAgente> {
  const filas = await db.select<ConfigAgente & Record<string, unknown>>(
    'SELECT agente_id, customer_journey, pronoun_type, send_to_human_message, enable_follow_up, follow_up, timezone FROM lunvare_agente_config WHERE agente_id = ?',
    [agenteId],
  );
  return filas[0] ?? config_por_defecto(agenteId);
}

export async function guardar_journey(db: Db, agenteId: string, journey: string, pronombre: Pronombre, ahora_: string): Promise<void> {
  await db.execute(
    'INSERT INTO lunvare_agente_config (agente_id, customer_journey, pronoun_type, updated_at) VALUES (?, ?, ?, ?) ' +
      'ON CONFLICT(agente_id) DO UPDATE SET customer_journey = excluded.customer_journey, pronoun_type = excluded.pronoun_type, updated_at = excluded.updated_at',
    [agenteId, journey, pronombre, ahora_],
  );
}

export async function guardar_traspaso(db: Db, agenteId: string, texto: string, ahora_: string): Promise<void> {
  await db.execute(
    'INSERT INTO lunvare_agente_config (agente_id, send_to_human_message, updated_at) VALUES (?, ?, ?) ' +
      'ON CONFLICT(agente_id) DO UPDATE SET send_to_human_message = excluded.send_to_human_message, updated_at = excluded.updated_at',
    [agenteId, texto, ahora_],
  );
}

/** Stores the instructions, also of an agent in the trash; a missing row fails. */
export async function guardar_contexto(db: Db, agenteId: string, texto: string, ahora_: string): Promise<void> {
  const r = await db.execute('UPDATE lunvare_agentes SET context = ?, updated_at = ? WHERE id = ?', [texto, ahora_, agenteId]);
  if (r.rowsAffected === 0) throw new Error(`el agente ${agenteId} ya no existe: el prompt NO se guardó`);
}

/** Every agent's time zone, by agent id. */
export async function zonas_horarias(db: Pick<ClienteDb, 'select'>): Promise<Map<string, string>> {
  const filas = await db.select<{ agente_id: string; timezone: string }>('SELECT agente_id, timezone FROM lunvare_agente_config');
  return new Map(filas.map((f) => [f.agente_id, f.timezone]));
}

/** The stored follow-up text as an object: anything but a JSON object is an empty one. */
export function objeto_seguimiento(texto: string): ObjetoSeguimiento {
  try {
    const v: unknown = JSON.parse(texto);
    return v !== null && typeof v === 'object' && !Array.isArray(v) ? (v as ObjetoSeguimiento) : {};
  } catch {
    return {};
  }
}

const COLUMNAS_BLOQUE = 'id, agente_id, kind, category, title, content, is_active, source, priority, created_at, updated_at';

export function leer_bloques(db: Pick<ClienteDb, 'select'>, agenteId: string): Promise<BloquePersona[]> {
  return db.select<BloquePersona & Record<string, unknown>>(
    `SELECT ${COLUMNAS_BLOQUE} FROM lunvare_persona WHERE agente_id = ? ORDER BY priority, created_at, id`,
    [agenteId],
  );
}

function json_de(columna: string, texto: unknown): unknown {
  try {
    return JSON.parse(String(texto));
  } catch {
    throw new Error(`el lienzo guardado no es JSON válido (${columna})`);
  }
}

export async function leer_lienzo(db: Pick<ClienteDb, 'select'>, agenteId: string): Promise<DatosLienzo> {
  const filas = await db.select<{ nodes: string; edges: string; viewport: string }>(
    'SELECT nodes, edges, viewport FROM lunvare_agente_canvas WHERE agente_id = ?',
    [agenteId],
  );
  if (filas.length === 0) return lienzo_vacio();
  const f = filas[0];
  return {
    nodes: json_de('nodes', f.nodes) as NodoLienzo[],
    edges: json_de('edges', f.edges) as AristaLienzo[],
    viewport: json_de('viewport', f.viewport) as VistaLienzo,
  };
}

export const TIPO_VACIO = 'El tipo del bloque no puede estar vacío';

/** The section's port over the page's client. */
export function puerto_agente(base: () => Promise<ClienteDb> = abrir_base): PuertoAgente {
  return {
    async leer(agenteId) {
      const db = await base();
      const [fila, bloques, lienzo, config] = await Promise.all([
        db.select<{ context: string }>('SELECT context FROM lunvare_agentes WHERE id = ?', [agenteId]),
        leer_bloques(db, agenteId),
        leer_lienzo(db, agenteId),
        leer_config(db, agenteId),
      ]);
      return { context: fila[0]?.context ?? '', bloques, lienzo, config };
    },

    async guardarContexto(agenteId, texto) {
      const db = await base();
      await guardar_contexto(db, agenteId, texto, ahora());
    },

    async guardarLienzo(agenteId, lienzo) {
      const db = await base();
      await db.execute(
        'INSERT INTO lunvare_agente_canvas (agente_id, nodes, edges, viewport, updated_at) VALUES (?, ?, ?, ?, ?) ' +
          'ON CONFLICT(agente_id) DO UPDATE SET nodes = excluded.nodes, edges = excluded.edges, viewport = excluded.viewport, updated_at = excluded.updated_at',
        [agenteId, JSON.stringify(lienzo.nodes), JSON.stringify(lienzo.edges), JSON.stringify(lienzo.viewport), ahora()],
      );
    },

    async agregarBloque(agenteId, tipo, contenido) {
      const limpio = (tipo ?? 'instruction').trim();
      if (limpio === '') throw new Error(TIPO_VACIO);
      const db = await base();
      const t = ahora();
      const id = nuevo_id();
      await db.transaction(async (tx) => {
        const [{ siguiente }] = await tx.select<{ siguiente: number }>(
          'SELECT COALESCE(MAX(priority), -1) + 1 AS siguiente FROM lunvare_persona WHERE agente_id = ?',
          [agenteId],
        );
        await tx.execute(
          'INSERT INTO lunvare_persona (id, agente_id, kind, title, content, is_active, source, priority, created_at, updated_at) ' +
            "VALUES (?, ?, ?, ?, ?, 1, 'user', ?, ?, ?)",
          [id, agenteId, limpio, null, contenido, siguiente, t, t],
        );
        await tx.select(`SELECT ${COLUMNAS_BLOQUE} FROM lunvare_persona WHERE id = ?`, [id]);
      });
    },

    async reordenarBloques(agenteId, ids) {
      const db = await base();
      const t = ahora();
      await db.transaction(async (tx) => {
        for (const [p, id] of ids.entries()) {
          await tx.execute('UPDATE lunvare_persona SET priority = ?, updated_at = ? WHERE id = ? AND agente_id = ?', [p, t, id, agenteId]);
        }
      });
    },

    async activarBloque(bloqueId, activo) {
      const db = await base();
      const v = activo ? 1 : 0;
      await db.execute('UPDATE lunvare_persona SET is_active = ?, updated_at = ? WHERE id = ? AND is_active <> ?', [v, ahora(), bloqueId, v]);
    },

    async guardarJourney(agenteId, journey, pronombre) {
      const db = await base();
      await guardar_journey(db, agenteId, journey, pronombre, ahora());
    },

    async guardarTraspaso(agenteId, texto) {
      const db = await base();
      await guardar_traspaso(db, agenteId, texto, ahora());
    },

    async guardarSeguimiento(agenteId, activo, zona, objeto) {
      const db = await base();
      await db.execute(
        'INSERT INTO lunvare_agente_config (agente_id, enable_follow_up, follow_up, timezone, updated_at) VALUES (?, ?, ?, ?, ?) ' +
          'ON CONFLICT(agente_id) DO UPDATE SET enable_follow_up = excluded.enable_follow_up, follow_up = excluded.follow_up, timezone = excluded.timezone, updated_at = excluded.updated_at',
        [agenteId, activo ? 1 : 0, JSON.stringify(objeto ?? {}), zona, ahora()],
      );
    },

    nuevoId: nuevo_id,
  };
}
