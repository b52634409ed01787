// ClienteDb: the page's one database client.
//
// Every statement of the page goes through `execute` or `select` of the one client
// that `cliente_db` hands out, and reaches the back end as owner 0 of its database
// gate. The client keeps a single queue: each call starts only when every call made
// before it has settled, whether that one succeeded or failed, and each caller gets
// its own value or failure unchanged. A failure never blocks or fails what is queued
// behind it. `transaction` holds the queue from its BEGIN IMMEDIATE until its COMMIT
// or ROLLBACK has completed; its body sends statements through the handle it is given,
// which skips the queue (a call on the client itself from inside a body would wait
// behind the transaction that waits for it, for ever). Transactions do not nest.
//
// Failures are the back end's texts ("prepare: …", "execute: …"), added to nothing.
import { invocar, texto_de_fallo } from './puente';

export interface ResultadoEjecucion {
  rowsAffected: number;
  lastInsertId: number;
}

export type Fila = Record<string, unknown>;

/** The statement handle of a transaction body (and of a migration step). */
export interface ManejadorSentencias {
  execute(sql: string, params?: readonly unknown[]): Promise<ResultadoEjecucion>;
  select<F extends Fila = Fila>(sql: string, params?: readonly unknown[]): Promise<F[]>;
}

function ejecutar_directo(sql: string, params: readonly unknown[] = []): Promise<ResultadoEjecucion> {
  return invocar<ResultadoEjecucion>('lunvare_db_execute', { sql, params: [...params] });
}

function consultar_directo<F extends Fila>(sql: string, params: readonly unknown[] = []): Promise<F[]> {
  return invocar<F[]>('lunvare_db_select', { sql, params: [...params] });
}

const DIRECTO: ManejadorSentencias = { execute: ejecutar_directo, select: consultar_directo };

const DENTRO_DE_TRANSACCION = /within a transaction/i;

export class ClienteDb {
  /** The tail of the queue: settles when everything queued so far has; never fails. */
  private cola: Promise<void> = Promise.resolve();

  execute(sql: string, params: readonly unknown[] = []): Promise<ResultadoEjecucion> {
    return this.encolar(() => ejecutar_directo(sql, params));
  }

  select<F extends Fila = Fila>(sql: string, params: readonly unknown[] = []): Promise<F[]> {
    return this.encolar(() => consultar_directo<F>(sql, params));
  }

  /** Runs `cuerpo` inside one write transaction, queued as one unit. */
  transaction<T>(cuerpo: (tx: ManejadorSentencias) => Promise<T>): Promise<T> {
    return this.encolar(() => transaccion(cuerpo));
  }

  private encolar<T>(operacion: () => Promise<T>): Promise<T> {
    const resultado = this.cola.then(operacion);
    this.cola = resultado.then(
      () => undefined,
      () => undefined,
    );
    return resultado;
  }
}

async function comenzar(): Promise<void> {
  try {
    await ejecutar_directo('BEGIN IMMEDIATE');
  } catch (e) {
    if (!DENTRO_DE_TRANSACCION.test(texto_de_fallo(e))) throw e;
    // A transaction of owner 0 is still open in the back end, left by an earlier
    // life of the page: discard it and begin afresh.
    await ejecutar_directo('ROLLBACK');
    await ejecutar_directo('BEGIN IMMEDIATE');
  }
}

async function transaccion<T>(cuerpo: (tx: ManejadorSentencias) => Promise<T>): Promise<T> {
  await comenzar();
  let valor: T;
  try {
    valor = await cuerpo(DIRECTO);
    await ejecutar_directo('COMMIT');
  } catch (causa) {
    try {
      await ejecutar_directo('ROLLBACK');
    } catch {
      // The caller learns what made the transaction fail, not how the rollback went.
    }
    throw causa;
  }
  return valor;
}

let cliente: ClienteDb | null = null;

/** The page's client, made on first use and the same ever after. */
export function cliente_db(): ClienteDb {
  cliente ??= new ClienteDb();
  return cliente;
}
