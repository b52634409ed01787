// A fresh back end for every test of a file: started, installed as the page's and
// with the page's modules loaded anew before each test, closed after it. Each test
// starts and migrates its own database, which on a loaded machine alone can take
// seconds, so the file's tests get a longer limit.
import { afterEach, beforeEach, vi } from 'vitest';

import { ServidorComandos } from './servidor_comandos';

/** `entorno` is added to the back end's environment (a PATH with stand-in CLIs, say). */
export function servidor_por_prueba(entorno: Record<string, string> = {}): () => ServidorComandos {
  let servidor: ServidorComandos | null = null;
  vi.setConfig({ testTimeout: 30_000 });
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
