// Live updates of the local inbox: the back end's event "lunvare://transporte" turned
// into freshly read records for the panes that show them.
//
//  * `escuchar_transporte`: the shell's listener, keeping only well-formed payloads: a
//    new message {conversacionId, mensajeId} (no `clase`, or null) or an update
//    {conversacionId, mensajeId, clase: "actualizado"}; anything else is ignored.
//  * `conectar_entrada`: waits for the database, then listens, sending updates to
//    `avisar_actualizado` and new messages to `avisar_mensaje_nuevo`. This is the
//    inbox's `conectarEntrada`.
//  * `avisar_mensaje_nuevo` / `avisar_actualizado`: re-read the message (and, for a new
//    one, its conversation's list row with the waiting transition) and publish an
//    `AvisoEntrada` on `BusEntrada`. Failures and vanished rows publish nothing.
//  * `BusEntrada`: the process-wide set of subscribers (`bus_entrada`). Publishing
//    calls each subscriber of a copy taken at the start; one that throws does not
//    keep the others from the notice.
//  * `BuzonConversaciones`: one handler per conversation id (the open transcript) and
//    a first-in-first-out queue for a conversation nobody has subscribed yet, drained
//    into the handler when it subscribes.
//
// Nothing here reports a failure to the user or retries: the next read of the list or
// the transcript shows the current state. Everything runs on the page's event loop;
// `conectar_entrada` handles one event after the other, so notices go out in the order
// their events arrived.
import { abrir_base } from '../datos/abrir_base';
import type { ClienteDb } from '../datos/cliente_db';
import { escuchar } from '../datos/puente';
import { leer_fila_bandeja, type FilaBandeja } from './lista';
import { leer_mensaje, type MensajeHilo } from './mensajes';

export const EVENTO_TRANSPORTE = 'lunvare://transporte';

export interface NuevoMensaje {
  conversacionId: string;
  mensajeId: string;
}

export interface MensajeActualizado extends NuevoMensaje {
  clase: 'actualizado';
}

export type CargaTransporte = NuevoMensaje | MensajeActualizado;

export type AvisoEntrada =
  | { tipo: 'mensaje_nuevo'; conversacionId: string; mensaje: MensajeHilo; fila: FilaBandeja; transicion: -1 | 0 | 1 }
  | { tipo: 'delivery_status_update'; conversacionId: string; mensaje: MensajeHilo };

export interface EntregaBuzon {
  clase: 'nuevo' | 'actualizado';
  mensaje: MensajeHilo;
}

const es_id = (v: unknown): v is string => typeof v === 'string' && v !== '';

/** A payload as the inbox accepts it, or null to ignore it. */
export function leer_carga(carga: unknown): CargaTransporte | null {
  if (carga === null || typeof carga !== 'object' || Array.isArray(carga)) return null;
  const c = carga as Record<string, unknown>;
  if (!es_id(c.conversacionId) || !es_id(c.mensajeId)) return null;
  if (c.clase === undefined || c.clase === null) return { conversacionId: c.conversacionId, mensajeId: c.mensajeId };
  if (c.clase !== 'actualizado') return null;
  return { conversacionId: c.conversacionId, mensajeId: c.mensajeId, clase: 'actualizado' };
}

/** The shell's listen operation: the payload of each event, and how to stop. */
export type Escuchador = (evento: string, fn: (carga: unknown) => void) => Promise<() => Promise<void>>;

/**
 * Listens to the transport event until the returned function is called. Registration
 * is asynchronous: stopping before it completes unregisters the listener as soon as
 * it does. A failed registration leaves the inbox without live updates, silently.
 */
export function escuchar_transporte(manejador: (carga: CargaTransporte) => void, escuchador: Escuchador = escuchar): () => void {
  let parado = false;
  let dejar: (() => Promise<void>) | null = null;
  const soltar = (d: () => Promise<void>) => void d().catch(() => {});
  escuchador(EVENTO_TRANSPORTE, (carga) => {
    if (parado) return;
    const leida = leer_carga(carga);
    if (leida) manejador(leida);
  }).then(
    (d) => {
      if (parado) soltar(d);
      else dejar = d;
    },
    () => {},
  );
  return () => {
    if (parado) return;
    parado = true;
    if (dejar) soltar(dejar);
    dejar = null;
  };
}

// ---------------------------------------------------------------------------
// The bus and the mailboxes

export class BusEntrada {
  private readonly suscriptores = new Set<(aviso: AvisoEntrada) => void>();

  publicar(aviso: AvisoEntrada): void {
    for (const fn of [...this.suscriptores]) {
      try {
        fn(aviso);
      } catch {
        // One subscriber's fault is its own: the others still get the notice.
      }
    }
  }

  suscribir(fn: (aviso: AvisoEntrada) => void): () => void {
    // A function subscribed twice is called twice; each cancel removes its own entry.
    const propia = (aviso: AvisoEntrada) => fn(aviso);
    this.suscriptores.add(propia);
    return () => void this.suscriptores.delete(propia);
  }
}

/** The page's one bus. */
export const bus_entrada = new BusEntrada();

export class BuzonConversaciones {
  private readonly manejadores = new Map<string, (entrega: EntregaBuzon) => void>();
  private readonly colas = new Map<string, EntregaBuzon[]>();

  entregar(conversacionId: string, entrega: EntregaBuzon): void {
    const manejador = this.manejadores.get(conversacionId);
    if (manejador) {
      manejador(entrega);
      return;
    }
    const cola = this.colas.get(conversacionId);
    if (cola) cola.push(entrega);
    else this.colas.set(conversacionId, [entrega]);
  }

  suscribir(conversacionId: string, manejador: (entrega: EntregaBuzon) => void): () => void {
    this.manejadores.set(conversacionId, manejador);
    const cola = this.colas.get(conversacionId);
    if (cola) {
      this.colas.delete(conversacionId);
      for (const entrega of cola) manejador(entrega);
    }
    return () => {
      if (this.manejadores.get(conversacionId) === manejador) this.manejadores.delete(conversacionId);
    };
  }
}

// ---------------------------------------------------------------------------
// Notices

/**
 * Reads the message of an event and publishes the notice `armar` makes of it: true when
 * a notice went out; a message or row that is gone, or any failure, is false.
 */
async function avisar(
  cliente: ClienteDb,
  { conversacionId, mensajeId }: NuevoMensaje,
  bus: BusEntrada,
  armar: (mensaje: MensajeHilo) => Promise<AvisoEntrada | null>,
): Promise<boolean> {
  try {
    const mensaje = await leer_mensaje(cliente, conversacionId, mensajeId);
    if (!mensaje) return false;
    const aviso = await armar(mensaje);
    if (!aviso) return false;
    bus.publicar(aviso);
    return true;
  } catch {
    return false;
  }
}

export function avisar_mensaje_nuevo(cliente: ClienteDb, evento: NuevoMensaje, bus: BusEntrada = bus_entrada): Promise<boolean> {
  const { conversacionId } = evento;
  return avisar(cliente, evento, bus, async (mensaje) => {
    const leida = await leer_fila_bandeja(cliente, conversacionId, mensaje.orden);
    return leida && { tipo: 'mensaje_nuevo', conversacionId, mensaje, fila: leida.fila, transicion: leida.transicion };
  });
}

export function avisar_actualizado(cliente: ClienteDb, evento: NuevoMensaje, bus: BusEntrada = bus_entrada): Promise<boolean> {
  const { conversacionId } = evento;
  return avisar(cliente, evento, bus, async (mensaje) => ({ tipo: 'delivery_status_update', conversacionId, mensaje }));
}

/**
 * The inbox's live updates: once the database is open, every well-formed event
 * becomes a notice on the bus. Stopped before the database opens, it never listens;
 * a database that fails to open is ignored the same way.
 */
export function conectar_entrada(
  abrir: () => Promise<ClienteDb> = abrir_base,
  escuchador: Escuchador = escuchar,
  bus: BusEntrada = bus_entrada,
): () => void {
  let parado = false;
  let dejar: (() => void) | null = null;
  abrir().then(
    (cliente) => {
      if (parado) return;
      // One event's reads finish before the next event's start, so notices go out in
      // the order the events came even when a new message (two reads) is followed by
      // an update (one read).
      let cadena: Promise<unknown> = Promise.resolve();
      dejar = escuchar_transporte((carga) => {
        cadena = cadena.then(() =>
          'clase' in carga ? avisar_actualizado(cliente, carga, bus) : avisar_mensaje_nuevo(cliente, carga, bus),
        );
      }, escuchador);
    },
    () => {},
  );
  return () => {
    parado = true;
    dejar?.();
    dejar = null;
  };
}
