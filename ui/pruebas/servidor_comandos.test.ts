import type { ChildProcess } from 'node:child_process';
import { existsSync } from 'node:fs';
import { dirname } from 'node:path';
import { describe, expect, it } from 'vitest';

import { ServidorComandos } from './servidor_comandos';

const proceso_de = (s: ServidorComandos) => (s as unknown as { proceso: ChildProcess }).proceso;

describe('el back end de las pruebas', () => {
  it.each([
    ['cerrado con normalidad', null],
    ['muerto por una señal antes de cerrarlo', 'SIGKILL' as const],
  ])('%s, su HOME temporal se borra y cerrar termina', async (_caso, senal) => {
    const s = await ServidorComandos.arrancar();
    // Inside the run's own folder, which the end of the run removes whatever is left in it.
    expect(dirname(s.home)).toBe(process.env.TL_UI_SERVIDORES);
    expect(await s.sql('SELECT 1 AS n')).toEqual([{ n: 1 }]);
    expect(existsSync(s.carpeta)).toBe(true);
    if (senal) {
      const p = proceso_de(s);
      await new Promise((ok) => p.once('exit', ok).kill(senal));
    }
    await s.cerrar();
    expect(existsSync(s.home)).toBe(false);
  });
});
