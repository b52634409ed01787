// The real back end for the front end's tests: starts <build>/herramientas/
// servidor_comandos with a fresh temporary HOME and lets the page talk to it through
// the same hook the desktop shell installs (`window.__TL__`), with the argument map
// and the reply crossing as JSON text. Every command the page sends is logged. No
// pump runs in the tool, so the shell's events are emitted by the test (`emitir`).
//
// The tool is found through TL_SERVIDOR_COMANDOS, else in the build folder TL_BUILD
// names (`make test BUILD=x` sets it to the folder it tested), else under ../build.
import { spawn, type ChildProcessWithoutNullStreams } from 'node:child_process';
import { existsSync } from 'node:fs';
import { cp, mkdtemp, rm } from 'node:fs/promises';
import { tmpdir } from 'node:os';
import { dirname, join, resolve } from 'node:path';
import { createInterface } from 'node:readline';
import { fileURLToPath } from 'node:url';

const RUTA_HERRAMIENTA =
  process.env.TL_SERVIDOR_COMANDOS ??
  join(
    process.env.TL_BUILD ?? resolve(dirname(fileURLToPath(import.meta.url)), '../../build'),
    'herramientas/servidor_comandos',
  );

/** The application data folder, under HOME. */
const CARPETA_DATOS = 'Library/Application Support/com.brenu.tovikLunvare';

export interface Orden {
  cmd: string;
  args: Record<string, unknown>;
}

/** Fails one command before it reaches the back end when `cuando` says so. */
export type Falla = (orden: Orden) => string | null;

export class ServidorComandos {
  /** Every command sent, in order. */
  readonly ordenes: Orden[] = [];
  /** Faults to inject; each one is asked about every command. */
  readonly fallas: Falla[] = [];
  /** The most commands that were ever in flight at once. */
  max_en_vuelo = 0;
  private en_vuelo = 0;
  private siguiente = 1;
  private readonly pendientes = new Map<number, { ok(v: string): void; error(e: string): void }>();
  /** The page's listeners of the shell's events, by event name (no pump runs here to emit them). */
  private readonly escuchas = new Map<string, Set<(e: { payload: unknown }) => void>>();

  private constructor(
    readonly home: string,
    private readonly proceso: ChildProcessWithoutNullStreams,
  ) {
    createInterface({ input: proceso.stdout }).on('line', (linea) => {
      const r = JSON.parse(linea) as { id: number; ok?: string; error?: string };
      const p = this.pendientes.get(r.id);
      if (!p) return;
      this.pendientes.delete(r.id);
      if (r.error !== undefined) p.error(r.error);
      else p.ok(r.ok ?? 'null');
    });
    proceso.on('exit', () => {
      for (const p of this.pendientes.values()) p.error('servidor_comandos terminó');
      this.pendientes.clear();
    });
  }

  /**
   * `entorno` adds to (or replaces in) the tool's environment, e.g. a PATH with fake CLIs;
   * `datos`, a data folder copied in as the application's before the tool starts.
   */
  static async arrancar(entorno: Record<string, string> = {}, { datos }: { datos?: string } = {}): Promise<ServidorComandos> {
    if (!existsSync(RUTA_HERRAMIENTA)) {
      throw new Error(`falta ${RUTA_HERRAMIENTA}: compilá el programa con "make build" antes de estas pruebas`);
    }
    // In memory where the machine has it: each migration's commit waits on the disk.
    // Inside the run's folder when the run made one (entorno_global.ts).
    const base = process.env.TL_UI_SERVIDORES ?? (existsSync('/dev/shm') ? '/dev/shm' : tmpdir());
    const home = await mkdtemp(join(base, 'tl-ui-'));
    if (datos) await cp(datos, join(home, CARPETA_DATOS), { recursive: true });
    const proceso = spawn(RUTA_HERRAMIENTA, [], { env: { ...process.env, ...entorno, HOME: home }, stdio: 'pipe' });
    proceso.stderr.resume();
    return new ServidorComandos(home, proceso);
  }

  /** The application data folder under the temporary HOME. */
  get carpeta(): string {
    return join(this.home, CARPETA_DATOS);
  }

  /** One command over the wire: JSON text out, JSON text back, a failure as its text. */
  enviar(cmd: string, args: Record<string, unknown>): Promise<string> {
    const id = this.siguiente++;
    return new Promise((ok, error) => {
      this.pendientes.set(id, { ok, error });
      this.proceso.stdin.write(JSON.stringify({ id, cmd, args: JSON.stringify(args) }) + '\n');
    });
  }

  /** What the shell's page script does for `invocar`. */
  async invocar(cmd: string, args: Record<string, unknown> = {}): Promise<unknown> {
    const orden = { cmd, args };
    this.ordenes.push(orden);
    for (const falla of this.fallas) {
      const texto = falla(orden);
      if (texto !== null) throw texto;
    }
    this.en_vuelo += 1;
    this.max_en_vuelo = Math.max(this.max_en_vuelo, this.en_vuelo);
    try {
      return JSON.parse(await this.enviar(cmd, args));
    } finally {
      this.en_vuelo -= 1;
    }
  }

  /** Makes this back end the page's, as the shell's injected script would. */
  instalar(): void {
    Object.defineProperty(globalThis, '__TL__', {
      configurable: true,
      value: {
        invocar: (cmd: string, args: Record<string, unknown>) => this.invocar(cmd, args),
        escuchar: async (evento: string, fn: (e: { payload: unknown }) => void) => {
          const propia = (e: { payload: unknown }) => fn(e);
          let de_este = this.escuchas.get(evento);
          if (!de_este) this.escuchas.set(evento, (de_este = new Set()));
          de_este.add(propia);
          return () => void de_este.delete(propia);
        },
      },
    });
  }

  /** Emits a shell event to the page's listeners, as the back end's notices do. */
  emitir(evento: string, payload: unknown): void {
    for (const fn of [...(this.escuchas.get(evento) ?? [])]) fn({ payload });
  }

  /** How many listeners of `evento` the page has registered. */
  oyentes(evento: string): number {
    return this.escuchas.get(evento)?.size ?? 0;
  }

  /** The SQL texts sent through the two database commands, in order. */
  sentencias(): string[] {
    return this.ordenes
      .filter((o) => o.cmd === 'lunvare_db_execute' || o.cmd === 'lunvare_db_select')
      .map((o) => String(o.args.sql));
  }

  /** One statement straight to the back end, outside any page. */
  async sql(sql: string, params: unknown[] = []): Promise<unknown> {
    const cmd = /^\s*(select|pragma\s+\w+\s*$)/i.test(sql) ? 'lunvare_db_select' : 'lunvare_db_execute';
    return JSON.parse(await this.enviar(cmd, { sql, params }));
  }

  /**
   * One statement of the program's own (not the page's) on the same database: what the
   * page may no longer do once its schema is migrated, such as rebuilding a table.
   */
  async sql_del_programa(sql: string, params: unknown[] = []): Promise<void> {
    await this.enviar('sql_del_programa', { sql, params });
  }

  async cerrar(): Promise<void> {
    Reflect.deleteProperty(globalThis, '__TL__');
    try {
      // A tool ended by a signal has no exit code but has already exited: waiting for
      // its exit would never end.
      if (this.proceso.exitCode === null && this.proceso.signalCode === null) {
        const fin = new Promise((r) => this.proceso.once('exit', r));
        this.proceso.stdin.end();
        await fin;
      }
    } finally {
      await rm(this.home, { recursive: true, force: true });
    }
  }
}
