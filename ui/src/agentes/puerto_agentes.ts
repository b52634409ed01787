// The agents of the business: their rows, the list and the trash.
//
// `PuertoAgentes` is the only place where the list's SQL runs. Every method opens the
// database first (`abrir_base`) and takes "now" once, as one front-end time stamp for
// every column it sets. Deleting is soft (`deleted_at` set): an agent in the trash
// keeps its conversations and documents and can be restored. Erasing for good is
// only for agents in the trash; the schema's foreign keys take the agent's rows with
// it, and the port then deletes the stored copies of its documents from the
// "documentos" container (after the commit, so a failure there leaves the database
// consistent and the start-up sweep removes what is left).
//
// The four routines `listar_agentes`, `leer_agente`, `crear_agente` and
// `renombrar_agente` take the database client and are shared with other screens.
import { abrir_base, ahora, contenedor_documentos, type ClienteContenedor, type ClienteDb, type ManejadorSentencias } from '../datos';

export interface FilaAgente {
  id: string;
  name: string;
  description: string;
  greeting: string;
  context: string;
  cli: 'claude' | 'codex';
  cli_model: string | null;
  is_active: number;
  created_at: string;
  updated_at: string;
  deleted_at: string | null;
}

export type CliAgente = FilaAgente['cli'];

const COLUMNAS = 'id, name, description, greeting, context, cli, cli_model, is_active, created_at, updated_at, deleted_at';

export const NOMBRE_VACIO = 'El nombre del agente no puede estar vacío';

/** A new random version-4 UUID in lower case. */
export function nuevo_id(): string {
  return crypto.randomUUID().toLowerCase();
}

function nombre_valido(nombre: string): string {
  const limpio = nombre.trim();
  if (limpio === '') throw new Error(NOMBRE_VACIO);
  return limpio;
}

/** Live agents, oldest first. */
export function listar_agentes(db: Pick<ClienteDb, 'select'>): Promise<FilaAgente[]> {
  return db.select<FilaAgente & Record<string, unknown>>(
    `SELECT ${COLUMNAS} FROM lunvare_agentes WHERE deleted_at IS NULL ORDER BY created_at, id`,
  );
}

/** The agent with that id, live or in the trash, or null. */
export async function leer_agente(db: Pick<ClienteDb, 'select'>, id: string): Promise<FilaAgente | null> {
  const filas = await db.select<FilaAgente & Record<string, unknown>>(`SELECT ${COLUMNAS} FROM lunvare_agentes WHERE id = ?`, [id]);
  return filas[0] ?? null;
}

/** Inserts a new live agent (the name trimmed, "claude" unless told) and reads it back. */
export async function crear_agente(
  db: Pick<ClienteDb, 'select' | 'execute'>,
  id: string,
  nombre: string,
  cli: CliAgente | undefined,
  ahora_: string,
): Promise<FilaAgente> {
  const limpio = nombre_valido(nombre);
  await db.execute(
    'INSERT INTO lunvare_agentes (id, name, cli, is_active, created_at, updated_at) VALUES (?, ?, ?, 1, ?, ?)',
    [id, limpio, cli ?? 'claude', ahora_, ahora_],
  );
  const fila = await leer_agente(db, id);
  if (!fila) throw new Error(`el agente ${id} no quedó guardado`);
  return fila;
}

/** Renames a live agent; the same name (after trimming) writes nothing. */
export async function renombrar_agente(db: Pick<ClienteDb, 'execute'>, id: string, nombre: string, ahora_: string): Promise<void> {
  const limpio = nombre_valido(nombre);
  await db.execute('UPDATE lunvare_agentes SET name = ?, updated_at = ? WHERE id = ? AND deleted_at IS NULL AND name <> ?', [
    limpio,
    ahora_,
    id,
    limpio,
  ]);
}

/**
 * Pauses (`activo` false) or resumes a live agent; an agent already in that state is
 * not written. A paused agent is never administered and does not answer.
 */
export async function fijar_activo(db: Pick<ClienteDb, 'execute'>, id: string, activo: boolean, ahora_: string): Promise<void> {
  const valor = activo ? 1 : 0;
  await db.execute('UPDATE lunvare_agentes SET is_active = ?, updated_at = ? WHERE id = ? AND deleted_at IS NULL AND is_active <> ?', [
    valor,
    ahora_,
    id,
    valor,
  ]);
}

export interface ListasAgentes {
  vivos: FilaAgente[];
  papelera: FilaAgente[];
  /** The agent the WhatsApp channel belongs to (pausing it stops what comes in), or null. */
  duenoCanal?: string | null;
}

export interface PuertoAgentes {
  listar(): Promise<ListasAgentes>;
  crear(nombre: string): Promise<void>;
  renombrar(id: string, nombre: string): Promise<void>;
  duplicar(id: string): Promise<void>;
  pausar(id: string): Promise<void>;
  reanudar(id: string): Promise<void>;
  eliminar(id: string): Promise<void>;
  restaurar(id: string): Promise<void>;
  purgar(id: string): Promise<void>;
  vaciarPapelera(): Promise<void>;
}

type Rutas = { local_path: string };

async function borrar_copias(archivos: ClienteContenedor, rutas: readonly string[]): Promise<void> {
  // One after the other, in the order read; the first failure stops and fails.
  for (const ruta of rutas) await archivos.borrar(ruta);
}

async function rutas_de(tx: ManejadorSentencias, sql: string, params: unknown[] = []): Promise<string[]> {
  return (await tx.select<Rutas>(sql, params)).map((f) => f.local_path);
}

/** The port over the page's client and the "documentos" container. */
export function puerto_agentes(
  base: () => Promise<ClienteDb> = abrir_base,
  archivos: () => ClienteContenedor = contenedor_documentos,
): PuertoAgentes {
  return {
    async listar() {
      const db = await base();
      const [vivos, papelera, canal] = await Promise.all([
        listar_agentes(db),
        db.select<FilaAgente & Record<string, unknown>>(
          `SELECT ${COLUMNAS} FROM lunvare_agentes WHERE deleted_at IS NOT NULL ORDER BY deleted_at DESC, id`,
        ),
        db.select<{ agente_id: string }>("SELECT agente_id FROM lunvare_canal WHERE id = 'local'"),
      ]);
      return { vivos, papelera, duenoCanal: canal[0]?.agente_id ?? null };
    },

    async crear(nombre) {
      const limpio = nombre_valido(nombre);
      const db = await base();
      await crear_agente(db, nuevo_id(), limpio, undefined, ahora());
    },

    async renombrar(id, nombre) {
      const limpio = nombre_valido(nombre);
      const db = await base();
      await renombrar_agente(db, id, limpio, ahora());
    },

    async duplicar(id) {
      const db = await base();
      const t = ahora();
      const origen = await leer_agente(db, id);
      if (!origen || origen.deleted_at !== null) throw new Error(`No hay agente vivo con id ${id}`);
      await db.execute(
        'INSERT INTO lunvare_agentes (id, name, description, greeting, context, cli, cli_model, is_active, created_at, updated_at) ' +
          'VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?, ?)',
        [
          nuevo_id(),
          origen.name + ' (copia)',
          origen.description,
          origen.greeting,
          origen.context,
          origen.cli,
          origen.cli_model,
          origen.is_active,
          t,
          t,
        ],
      );
    },

    async pausar(id) {
      await fijar_activo(await base(), id, false, ahora());
    },

    async reanudar(id) {
      await fijar_activo(await base(), id, true, ahora());
    },

    async eliminar(id) {
      const db = await base();
      const t = ahora();
      await db.transaction((tx) =>
        tx.execute('UPDATE lunvare_agentes SET deleted_at = ?, updated_at = ? WHERE id = ? AND deleted_at IS NULL', [t, t, id]),
      );
    },

    async restaurar(id) {
      const db = await base();
      const t = ahora();
      await db.transaction((tx) =>
        tx.execute('UPDATE lunvare_agentes SET deleted_at = NULL, updated_at = ? WHERE id = ? AND deleted_at IS NOT NULL', [t, id]),
      );
    },

    async purgar(id) {
      const db = await base();
      const enPapelera = await db.select('SELECT id FROM lunvare_agentes WHERE id = ? AND deleted_at IS NOT NULL', [id]);
      if (enPapelera.length === 0) return;
      const rutas = await db.transaction(async (tx) => {
        const leidas = await rutas_de(tx, 'SELECT local_path FROM lunvare_documentos WHERE agente_id = ? ORDER BY created_at, id', [id]);
        const r = await tx.execute('DELETE FROM lunvare_agentes WHERE id = ? AND deleted_at IS NOT NULL', [id]);
        return r.rowsAffected > 0 ? leidas : [];
      });
      await borrar_copias(archivos(), rutas);
    },

    async vaciarPapelera() {
      const db = await base();
      const rutas = await db.transaction(async (tx) => {
        const leidas = await rutas_de(
          tx,
          'SELECT d.local_path FROM lunvare_documentos d JOIN lunvare_agentes a ON a.id = d.agente_id ' +
            'WHERE a.deleted_at IS NOT NULL ORDER BY d.created_at, d.id',
        );
        await tx.execute('DELETE FROM lunvare_agentes WHERE deleted_at IS NOT NULL');
        const siguen = new Set(await rutas_de(tx, 'SELECT local_path FROM lunvare_documentos'));
        return leidas.filter((r) => !siguen.has(r));
      });
      await borrar_copias(archivos(), rutas);
    },
  };
}
