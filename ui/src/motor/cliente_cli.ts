// ClienteCli: the page's client of the four engine-CLI commands of the back end.
//
//  * `entorno`: `lunvare_cli_entorno`, the application's HOME and PATH (each null when
//    unset or not valid text);
//  * `existe`: `lunvare_cli_existe`, whether a path names an existing file;
//  * `ejecutar`: `lunvare_cli_ejecutar`, one run of an engine CLI with a time limit;
//  * `generar`: `lunvare_motor_generar`, one isolated generation of a reply.
// Failures are the back end's texts. One client serves the page (`cliente_cli`).
import { invocar } from '../datos/puente';

/** One command-line run as the back end reports it. */
export interface SalidaCli {
  status: number | null;
  stdout: string;
  stderr: string;
  agotado: boolean;
  abortado: boolean;
  error: string | null;
  ms: number;
  fugados: number[];
}

export interface EntornoCli {
  home: string | null;
  path: string | null;
}

export interface Generacion {
  salida: SalidaCli;
  texto: string;
}

export interface ClienteCli {
  entorno(): Promise<EntornoCli>;
  existe(ruta: string): Promise<boolean>;
  ejecutar(ruta: string, argv: readonly string[], timeoutMs: number): Promise<SalidaCli>;
  generar(bin: string, ruta: string, prompt: string, timeoutMs: number): Promise<Generacion>;
}

function crear_cliente_cli(): ClienteCli {
  return {
    entorno: () => invocar<EntornoCli>('lunvare_cli_entorno', {}),
    existe: (ruta) => invocar<boolean>('lunvare_cli_existe', { ruta }),
    ejecutar: (ruta, argv, timeoutMs) => invocar<SalidaCli>('lunvare_cli_ejecutar', { ruta, argv: [...argv], timeoutMs }),
    generar: (bin, ruta, prompt, timeoutMs) => invocar<Generacion>('lunvare_motor_generar', { bin, ruta, prompt, timeoutMs }),
  };
}

let cliente: ClienteCli | null = null;

/** The page's client, built on first use and reused. */
export function cliente_cli(): ClienteCli {
  cliente ??= crear_cliente_cli();
  return cliente;
}
