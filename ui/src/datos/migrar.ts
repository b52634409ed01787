// migrar: the schema's migration runner.
//
// It checks the list, turns foreign keys on (and reads them back), reads the
// database's version (`PRAGMA user_version`) and checks the ledger
// `lunvare_schema_migrations` against the list; then it applies every missing
// migration, each in its own transaction of the client together with its ledger row
// and the new version, so a migration is all or nothing. It always migrates to the
// newest version the list knows (its length). A database newer than the list, or
// whose ledger does not match it, is refused without any change.
//
// Every refusal is a `MigrationError`. A command that fails outside a migration's
// transaction propagates with the back end's text; inside one, it is wrapped in the
// "falló la migración" text with the version the schema stayed at.
import type { ClienteDb, ManejadorSentencias } from './cliente_db';
import { texto_de_fallo } from './puente';

/** One migration as the runner takes it. */
export interface RegistroMigracion {
  readonly id: number;
  readonly name: string;
  up(tx: ManejadorSentencias): Promise<void>;
  down(tx: ManejadorSentencias): Promise<void>;
}

export interface InformeMigracion {
  from: number;
  to: number;
  direction: 'none' | 'up';
  applied: string[];
}

export class MigrationError extends Error {
  /** The migration concerned, or null when the failure concerns no single one. */
  readonly migration: string | null;

  constructor(mensaje: string, migration: string | null, causa?: unknown) {
    super(mensaje, causa === undefined ? undefined : { cause: causa });
    this.name = 'MigrationError';
    this.migration = migration;
  }
}

const FORMA_NOMBRE = /^[0-9]{3}_[a-z0-9_]+$/;

function json(valor: unknown): string {
  return JSON.stringify(valor ?? null);
}

function tres_digitos(n: number): string {
  return String(n).padStart(3, '0');
}

/** Fails with the first fault of the list, in the order the checks are listed. */
export function revisar_lista(lista: readonly RegistroMigracion[]): void {
  const vistos = new Set<string>();
  lista.forEach((m, p) => {
    const { id, name } = m as { id: unknown; name: unknown };
    const nombre = typeof name === 'string' ? name : null;
    if (typeof id !== 'number' || !Number.isInteger(id)) {
      throw new MigrationError(`migración en posición ${p}: id no entero (${String(id)})`, nombre);
    }
    if (id !== p + 1) {
      throw new MigrationError(
        `migraciones no contiguas/desordenadas: en posición ${p} se esperaba id ${p + 1} y vino ${id}`,
        nombre,
      );
    }
    if (nombre === null || !FORMA_NOMBRE.test(nombre)) {
      throw new MigrationError(`nombre de migración inválido: ${json(name)} (formato NNN_nombre)`, null);
    }
    const prefijo = tres_digitos(id);
    if (!nombre.startsWith(`${prefijo}_`)) {
      throw new MigrationError(
        `el nombre ${nombre} no corresponde a la migración ${id} (se esperaba ${prefijo}_…)`,
        nombre,
      );
    }
    if (vistos.has(nombre)) throw new MigrationError(`nombre de migración duplicado: ${nombre}`, nombre);
    vistos.add(nombre);
    if (typeof m.up !== 'function' || typeof m.down !== 'function') {
      throw new MigrationError(`la migración ${nombre} no define up/down explícitos`, nombre);
    }
  });
}

/** The version as it may be written into `PRAGMA user_version` (which takes no parameters). */
export function version_valida(valor: unknown): number {
  if (typeof valor !== 'number' || !Number.isInteger(valor) || valor < 0) {
    throw new MigrationError(`versión de esquema inválida: ${json(valor)}`, null);
  }
  return valor;
}

async function activar_claves_foraneas(cliente: ClienteDb): Promise<void> {
  await cliente.execute('PRAGMA foreign_keys = ON');
  const filas = await cliente.select('PRAGMA foreign_keys');
  if (filas[0]?.foreign_keys !== 1) {
    throw new MigrationError(
      `PRAGMA foreign_keys=ON no quedó activo en la conexión del migrator (leído: ${json(filas[0])}). ` +
        'El backend no garantiza pragmas por conexión.',
      null,
    );
  }
}

async function leer_version(cliente: ClienteDb): Promise<number> {
  const filas = await cliente.select('PRAGMA user_version');
  const v = filas[0]?.user_version;
  if (typeof v !== 'number') throw new MigrationError('no se pudo leer PRAGMA user_version', null);
  // The pragma holds any signed 32-bit number; a negative one would make the runner
  // pick migrations from the end of the list.
  return version_valida(v);
}

async function revisar_bitacora(
  cliente: ClienteDb,
  lista: readonly RegistroMigracion[],
  v: number,
): Promise<void> {
  let filas: { id: unknown; name: unknown }[];
  try {
    filas = await cliente.select<{ id: unknown; name: unknown }>(
      'SELECT id, name FROM lunvare_schema_migrations ORDER BY id',
    );
  } catch (e) {
    throw new MigrationError(
      `user_version=${v} pero la bitácora lunvare_schema_migrations no es legible: base inconsistente`,
      null,
      e,
    );
  }
  if (filas.length !== v) {
    throw new MigrationError(`base inconsistente: user_version=${v} pero la bitácora tiene ${filas.length} filas`, null);
  }
  filas.forEach((fila, i) => {
    const r = i + 1;
    if (fila.id !== r) {
      throw new MigrationError(
        `base inconsistente: user_version=${v} exige la bitácora 1..${v}, pero en la posición ${r} ` +
          `está anotada la migración ${String(fila.id)} ("${String(fila.name)}"): historia no contigua`,
        null,
      );
    }
    const esperado = lista[i].name;
    if (fila.name !== esperado) {
      throw new MigrationError(
        `la migración ${r} cambió de identidad: la base tiene "${String(fila.name)}" y el código trae "${esperado}"`,
        esperado,
      );
    }
  });
}

async function aplicar(cliente: ClienteDb, m: RegistroMigracion): Promise<void> {
  const k = version_valida(m.id);
  try {
    await cliente.transaction(async (tx) => {
      await m.up(tx);
      await tx.execute(
        "INSERT INTO lunvare_schema_migrations (id, name, applied_at) VALUES (?, ?, strftime('%Y-%m-%dT%H:%M:%fZ','now'))",
        [k, m.name],
      );
      await tx.execute(`PRAGMA user_version = ${k}`);
    });
  } catch (e) {
    throw new MigrationError(
      `falló la migración ${m.name} (up): ${texto_de_fallo(e)}. La transacción revirtió entera; el esquema quedó en ${k - 1}.`,
      m.name,
      e,
    );
  }
}

/** Takes the database to the newest version of `lista`. */
export async function migrar(cliente: ClienteDb, lista: readonly RegistroMigracion[]): Promise<InformeMigracion> {
  revisar_lista(lista);
  const n = lista.length;
  await activar_claves_foraneas(cliente);
  const v = await leer_version(cliente);
  if (v > n) {
    throw new MigrationError(
      `la base está en la versión ${v} y esta app solo conoce hasta ${n}: actualizá la aplicación`,
      null,
    );
  }
  if (v > 0) await revisar_bitacora(cliente, lista, v);
  if (v === n) return { from: v, to: v, direction: 'none', applied: [] };
  const applied: string[] = [];
  for (const m of lista.slice(v)) {
    await aplicar(cliente, m);
    applied.push(m.name);
  }
  return { from: v, to: n, direction: 'up', applied };
}
