// A fresh back end for every test of a file: started, installed as the page's and
// with the page's modules loaded anew before each test, closed after it. Each test
// starts and migrates its own database, which on a loaded machine alone can take
// seconds, so the file's tests get a longer limit. `servidor_con_agente` is the same
// with the page's database opened and one live agent stored before each test, the
// start of the screens and ports that work on one agent.
import { afterEach, beforeEach, vi } from 'vitest';

import { agente } from './filas';
import { ServidorComandos } from './servidor_comandos';

/** `entorno` is added to the back end's environment (a PATH with stand-in CLIs, say). */
export function servidor_por_prueba(entorno: Record<string, string> = {}): () => ServidorComandos {
  let servidor: ServidorComandos | null = null;
  beforeEach(async () => {
    servidor = await ServidorComandos.arrancar(entorno);
    servidor.instalar();
    vi.resetModules();
  });
  // Registered before the file's own closing hooks, so it runs after them.
  afterEach(async () => {
    vi.useRealTimers();
    await servidor?.cerrar();
    servidor = null;
  });
  return () => {
    if (!servidor) throw new Error('el servidor de pruebas solo existe durante una prueba');
    return servidor;
  };
}

export interface AgenteDePrueba {
  nombre?: string;
  contexto?: string;
  /** Added to the back end's environment, as in `servidor_por_prueba`. */
  entorno?: Record<string, string>;
}

/** `servidor_por_prueba`, then the page's `abrir_base` and the agent `id` before each test. */
export function servidor_con_agente(id: string, { nombre, contexto, entorno }: AgenteDePrueba = {}): () => ServidorComandos {
  const servidor = servidor_por_prueba(entorno);
  beforeEach(async () => {
    const { abrir_base } = await import('../src/datos');
    await abrir_base();
    await agente(servidor(), id, nombre, contexto);
  });
  return servidor;
}
