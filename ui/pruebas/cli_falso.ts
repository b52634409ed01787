// A folder holding the back end's stand-ins of the claude and codex CLIs
// (tests/motor/falsos), for a PATH of the test tool. Each stand-in reads `control`
// beside it (shell assignments: SALIDA, ERRORES, CODIGO, DORMIR, …); `fijar` and
// `guion` rewrite it, and `argumentos` reads what the last run of a stand-in was given.
import { copyFileSync, existsSync, mkdtempSync, readFileSync, rmSync, writeFileSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { dirname, join, resolve } from 'node:path';
import { fileURLToPath } from 'node:url';

const FALSOS = resolve(dirname(fileURLToPath(import.meta.url)), '../../tests/motor/falsos');

export class CliFalso {
  readonly carpeta: string;

  constructor(clis: readonly ('claude' | 'codex')[] = ['claude', 'codex']) {
    this.carpeta = mkdtempSync(join(tmpdir(), 'tl-cli-falso-'));
    for (const cli of clis) copyFileSync(join(FALSOS, cli), join(this.carpeta, cli));
    this.fijar({});
  }

  /** Writes the stand-ins' `control`: each value quoted for the shell. */
  fijar(control: Record<string, string | number>): void {
    const lineas = Object.entries({ REGISTRO: join(this.carpeta, 'registro'), ...control }).map(
      ([k, v]) => `${k}='${String(v).replaceAll("'", "'\\''")}'`,
    );
    writeFileSync(join(this.carpeta, 'control'), lineas.join('\n') + '\n');
  }

  /** Writes `control` as shell text of its own (it may branch on the arguments, "$1"). */
  guion(texto: string): void {
    writeFileSync(join(this.carpeta, 'control'), `REGISTRO='${join(this.carpeta, 'registro')}'\n${texto}\n`);
  }

  /** The arguments of the last run, or null when nothing ran. */
  argumentos(): string[] | null {
    const archivo = join(this.carpeta, 'registro.argv');
    if (!existsSync(archivo)) return null;
    return readFileSync(archivo, 'utf8').split('\0').slice(0, -1);
  }

  borrar(): void {
    rmSync(this.carpeta, { recursive: true, force: true });
  }
}
