// Rows of the local inbox for its tests, written straight to the back end on a
// migrated database: agents, contacts with their conversations, messages and outbox
// rows, with ids and JIDs as long as the back end's own; and the whole inbox drawn
// over its real ports.
import { act, createElement } from 'react';
import { afterEach, onTestFinished, vi } from 'vitest';

import { dibujar, type Dibujo } from './dibujar';
import type { ServidorComandos } from './servidor_comandos';

export const T0 = '2026-03-01T12:00:00.000Z';

/** An id as the back end makes them: prefix and 24 hex digits from `n`. */
export const id_de = (prefijo: string, n: number | string) => `${prefijo}${String(n).padStart(24, '0')}`;
export const jid_de = (n: number) => `5068${String(n).padStart(7, '0')}@s.whatsapp.net`;

export async function agente(s: ServidorComandos, id: string, nombre = id, creado = T0, zona?: string): Promise<void> {
  await s.sql("INSERT INTO lunvare_agentes (id, name, cli, created_at, updated_at) VALUES (?, ?, 'claude', ?, ?)", [
    id,
    nombre,
    creado,
    creado,
  ]);
  if (zona !== undefined) {
    await s.sql('INSERT INTO lunvare_agente_config (agente_id, timezone, updated_at) VALUES (?, ?, ?)', [id, zona, creado]);
  }
}

export interface Conversacion {
  id: string;
  agente: string;
  jid: string;
  nombre?: string | null;
  ultima?: string | null;
  seen?: boolean;
  automatic?: boolean;
}

export async function conversacion(s: ServidorComandos, c: Conversacion): Promise<void> {
  const contacto = 'ct_' + c.id.slice(3);
  await s.sql('INSERT INTO lunvare_contactos (id, jid, name, created_at, updated_at) VALUES (?, ?, ?, ?, ?)', [
    contacto,
    c.jid,
    c.nombre ?? null,
    T0,
    T0,
  ]);
  await s.sql(
    'INSERT INTO lunvare_conversaciones (id, contacto_id, agente_id, automatic, seen, last_interaction_at, created_at, updated_at) ' +
      'VALUES (?, ?, ?, ?, ?, ?, ?, ?)',
    [c.id, contacto, c.agente, c.automatic === false ? 0 : 1, c.seen ? 1 : 0, c.ultima ?? null, T0, T0],
  );
}

export interface Mensaje {
  id: string;
  conversacion: string;
  agente: string;
  orden: number;
  direction?: 'inbound' | 'outbound';
  creado?: string;
  content?: string | null;
  tipo?: string;
  metadata?: string | null;
  automatic?: boolean;
  senderName?: string | null;
  providerTimestamp?: string | null;
  editado?: string | null;
  medio?: { ruta: string; mime: string; bytes: number; sha256: string };
}

export async function mensaje(s: ServidorComandos, m: Mensaje): Promise<void> {
  await s.sql(
    'INSERT INTO lunvare_mensajes (id, conversacion_id, agente_id, direction, automatic, sender_name, message_type, content, metadata, ' +
      'provider_timestamp, orden, created_at, updated_at, edited_at, media_path, media_mime, media_size, media_sha256) ' +
      'VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?)',
    [
      m.id,
      m.conversacion,
      m.agente,
      m.direction ?? 'inbound',
      m.automatic ? 1 : 0,
      m.senderName ?? null,
      m.tipo ?? (m.medio ? 'image' : 'text'),
      m.content === undefined ? `mensaje ${m.orden}` : m.content,
      m.metadata ?? null,
      m.providerTimestamp ?? null,
      m.orden,
      m.creado ?? T0,
      m.creado ?? T0,
      m.editado ?? null,
      m.medio?.ruta ?? null,
      m.medio?.mime ?? null,
      m.medio?.bytes ?? null,
      m.medio?.sha256 ?? null,
    ],
  );
}

/** A second offset from T0, as a stored time stamp. */
export const en = (segundos: number) => new Date(Date.parse(T0) + segundos * 1000).toISOString();

export async function contar(s: ServidorComandos, sql: string, params: unknown[] = []): Promise<number> {
  const filas = (await s.sql(sql, params)) as { n: number }[];
  return filas[0].n;
}

/**
 * Waits (up to a harness limit, not a tested one) until `condicion` stops throwing, letting the page's timers and promises run
 * inside React's act, so the renders they cause are flushed as they would be.
 */
export async function hasta(condicion: () => void | Promise<void>, limite_ms = 15_000): Promise<void> {
  const fin = Date.now() + limite_ms;
  for (;;) {
    try {
      await condicion();
      return;
    } catch (e) {
      if (Date.now() > fin) throw e;
    }
    await act(async () => {
      await new Promise((r) => setTimeout(r, 10));
    });
  }
}

/**
 * The whole inbox over its real ports, for a file whose tests each get their own back
 * end (`servidor_por_prueba`, called first, so that what is drawn closes before the
 * back end does). The function returned draws it, opening the database first; the
 * drawing is closed after each test.
 */
export function bandeja_por_prueba(): () => Promise<Dibujo> {
  let dibujo: Dibujo | null = null;
  afterEach(async () => {
    await dibujo?.cerrar();
    dibujo = null;
  });
  return async () => {
    const { Bandeja } = await import('../src/bandeja/Bandeja');
    const { puertosBandeja } = await import('../src/bandeja/puertos');
    dibujo = await dibujar(createElement(Bandeja, puertosBandeja));
    return dibujo;
  };
}

/**
 * A stand-in for the page's IntersectionObserver (jsdom has none), installed for the
 * test that calls it: `mostrar(el)` tells every observer watching `el` that it came into
 * view inside its root, as scrolling would.
 */
export function observador_falso(): { mostrar(el: Element | null): void } {
  const vivos = new Set<{ raiz: Element | null; vigilados: Set<Element>; avisar: IntersectionObserverCallback }>();
  class Observador {
    private readonly yo;
    constructor(avisar: IntersectionObserverCallback, opciones?: IntersectionObserverInit) {
      this.yo = { raiz: (opciones?.root as Element | null) ?? null, vigilados: new Set<Element>(), avisar };
      vivos.add(this.yo);
    }
    observe(el: Element) {
      this.yo.vigilados.add(el);
    }
    disconnect() {
      vivos.delete(this.yo);
    }
  }
  vi.stubGlobal('IntersectionObserver', Observador);
  onTestFinished(() => {
    vi.unstubAllGlobals();
  });
  return {
    mostrar(el) {
      for (const o of [...vivos]) {
        if (el && o.vigilados.has(el) && o.raiz?.contains(el)) {
          o.avisar([{ target: el, isIntersecting: true } as IntersectionObserverEntry], o as unknown as IntersectionObserver);
        }
      }
    },
  };
}
