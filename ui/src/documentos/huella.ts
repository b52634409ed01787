// sha256_hex: a file's content digest, off the window's thread. The web view computes
// SHA-256 on the thread that runs the page, and a file of 25 MB held it for a sixth of
// a second; a worker of its own does it beside the page instead. Where no worker can
// be had (the test runner's engine, or a worker that fails to start) the page's own
// `crypto.subtle` does it.

interface Respuesta {
  id: number;
  huella?: string;
  error?: string;
}

interface Pendiente {
  ok(huella: string): void;
  error(e: Error): void;
}

let trabajador: Worker | null | undefined;
let siguiente = 1;
const pendientes = new Map<number, Pendiente>();

function trabajador_huella(): Worker | null {
  if (trabajador !== undefined) return trabajador;
  try {
    trabajador = typeof Worker === 'function' ? new Worker(new URL('./huella.worker.ts', import.meta.url), { type: 'module' }) : null;
  } catch {
    trabajador = null;
  }
  if (trabajador) {
    trabajador.addEventListener('message', (e: MessageEvent<Respuesta>) => {
      const p = pendientes.get(e.data.id);
      if (!p) return;
      pendientes.delete(e.data.id);
      if (e.data.huella !== undefined) p.ok(e.data.huella);
      else p.error(new Error(e.data.error ?? 'el cálculo de la huella falló'));
    });
    // A worker that cannot run gives way to the page's own digest, now and from then on.
    trabajador.addEventListener('error', () => {
      trabajador?.terminate();
      trabajador = null;
      for (const p of pendientes.values()) p.error(new Error('sin trabajador'));
      pendientes.clear();
    });
  }
  return trabajador;
}

async function en_la_pagina(bytes: Uint8Array): Promise<string> {
  const resumen = new Uint8Array(await crypto.subtle.digest('SHA-256', bytes as Uint8Array<ArrayBuffer>));
  return Array.from(resumen, (b) => b.toString(16).padStart(2, '0')).join('');
}

/** The SHA-256 of `bytes` as 64 lowercase hex digits. */
export async function sha256_hex(bytes: Uint8Array): Promise<string> {
  const t = trabajador_huella();
  if (!t) return en_la_pagina(bytes);
  const id = siguiente++;
  try {
    return await new Promise<string>((ok, error) => {
      pendientes.set(id, { ok, error });
      // Copied to the worker: the caller keeps its bytes.
      t.postMessage({ id, bytes });
    });
  } catch (e) {
    if (trabajador === null) return en_la_pagina(bytes);
    throw e;
  }
}
