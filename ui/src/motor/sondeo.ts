// The engine CLI's probes: finding the executable, one probe of its sign-in state or of
// a generation, the classification of the outcome into seven states, and the probe
// cache with its pause after repeated failures.
//
//  * `buscar_cli`: the PATH's folders, then seven known installation folders; the first
//    candidate that exists is the executable.
//  * `probar_cli`: one probe. A failed run or generation becomes an `inservible` record,
//    never a failed probe; only the search's own failures (`entorno`, `existe`) fail it.
//  * `clasificar_sonda`: pure; the rules apply in a fixed order (time-out, start
//    failure, the family's positive verdict, expiry, busy, the family's other verdict,
//    sign-in, a plain answer, nothing proven).
//  * `Sondeador` (`sondear_cli`): results kept 5 minutes per tool and mode; after three
//    failing probes of a tool in a row (time-out, unusable, busy) probing of that tool
//    pauses 2 minutes and the answer says so without running anything. Only an
//    available result resets the count. Counters and cache live in memory, shared by
//    every panel of the page, and are lost with it. Two probes started together both
//    run; each updates the counters when it ends.
// These probes neither read nor write the engine state the reply side keeps.
import { cliente_cli, type ClienteCli, type SalidaCli } from './cliente_cli';

export type EstadoSonda = 'disponible' | 'ausente' | 'deslogueado' | 'vencido' | 'ocupado' | 'timeout' | 'inservible';
export type ModoSonda = 'sesion' | 'generacion';
export type TonoSonda = 'listo' | 'ausente' | 'sesion' | 'espera' | 'fallo';

export const ESTADOS_SONDA: readonly EstadoSonda[] = [
  'disponible',
  'ausente',
  'deslogueado',
  'vencido',
  'ocupado',
  'timeout',
  'inservible',
];

export const TONO_SONDA: Readonly<Record<EstadoSonda, TonoSonda>> = {
  disponible: 'listo',
  ausente: 'ausente',
  deslogueado: 'sesion',
  vencido: 'sesion',
  ocupado: 'espera',
  timeout: 'fallo',
  inservible: 'fallo',
};

export interface Sondeo {
  estado: EstadoSonda;
  ruta: string | null;
  salida: SalidaCli | null;
  detalle: string;
}

export interface RespuestaSondeo {
  sondeo: Sondeo;
  deCache: boolean;
  breakerAbierto: boolean;
  restanteMs: number;
}

export const CARPETAS_CONOCIDAS = [
  '~/.npm-global/bin',
  '~/.local/bin',
  '~/bin',
  '~/.codex/bin',
  '/opt/homebrew/bin',
  '/usr/local/bin',
  '/usr/bin',
] as const;

export const LIMITE_SESION_MS = 15_000;
export const LIMITE_GENERACION_MS = 30_000;
export const VIDA_CACHE_MS = 300_000;
export const PAUSA_MS = 120_000;
export const FALLOS_PARA_PAUSA = 3;

const PATRON_VENCIDO =
  /session (has )?expired|token (has )?expired|credentials? (have )?expired|expired (session|token|credential)|sesi[oó]n (ha )?(expirad|vencid)|token (expirad|vencid)/i;
const PATRON_OCUPADO =
  /rate ?limit|too many requests|429|overloaded|usage limit|quota exceeded|server is busy|try again later|already (running|in progress)|resource busy|l[ií]mite de uso/i;
const PATRON_SESION =
  /not logged in|logged out|log ?in|sign in|not authenticated|unauthenticated|unauthorized|no api key|missing (api )?key|invalid (api )?(key|credential)|no autenticad|sin sesi[oó]n/i;

type Familia = 'claude' | 'codex' | 'generica';

function familia(cli: string): Familia {
  const nombre = cli.toLowerCase();
  if (nombre.includes('claude')) return 'claude';
  if (nombre.includes('codex')) return 'codex';
  return 'generica';
}

/** The sign-in probe's arguments of the tool's family. */
export function argumentos_sesion(cli: string): string[] {
  return familia(cli) === 'codex' ? ['login', 'status'] : ['auth', 'status'];
}

interface Veredicto {
  estado: EstadoSonda;
  detalle: string;
}

function veredicto_familia(cli: string, salida: SalidaCli): Veredicto | null {
  switch (familia(cli)) {
    case 'claude': {
      let leido: unknown;
      try {
        leido = JSON.parse(salida.stdout.trim());
      } catch {
        return null;
      }
      if (leido === null || typeof leido !== 'object') return null;
      const { loggedIn, authMethod } = leido as { loggedIn?: unknown; authMethod?: unknown };
      if (loggedIn === true) {
        const metodo = authMethod === undefined || authMethod === null ? 'método n/d' : String(authMethod);
        return { estado: 'disponible', detalle: `auth status: loggedIn=true (${metodo})` };
      }
      if (loggedIn === false) return { estado: 'deslogueado', detalle: 'auth status: loggedIn=false' };
      return null;
    }
    case 'codex': {
      const texto = `${salida.stdout}\n${salida.stderr}`;
      if (/not logged in|no autenticad/i.test(texto)) return { estado: 'deslogueado', detalle: 'login status: sin sesión' };
      if (salida.status === 0 && /logged in/i.test(texto)) {
        return { estado: 'disponible', detalle: `login status: ${texto.slice(0, 60).trim()}` };
      }
      return null;
    }
    case 'generica':
      return null;
  }
}

/** The text trimmed, its runs of white space made one blank, cut to 160 characters. */
export function resumen(texto: string): string {
  return texto.trim().replace(/\s+/g, ' ').slice(0, 160);
}

/** The state and detail of one run; `respuesta` is the answer text the probe judged. */
export function clasificar_sonda(cli: string, salida: SalidaCli, respuesta: string): Veredicto {
  const base = `${salida.stdout}\n${salida.stderr}`;
  const pajar = respuesta === salida.stdout ? base : `${respuesta}\n${base}`;
  if (salida.agotado) return { estado: 'timeout', detalle: `el CLI no contestó en ${salida.ms} ms y se cortó el proceso` };
  if (salida.error !== null && salida.error !== undefined) {
    return { estado: 'inservible', detalle: `no se pudo ejecutar (${salida.error}); sesión no demostrada` };
  }
  const veredicto = veredicto_familia(cli, salida);
  if (veredicto?.estado === 'disponible') {
    if (salida.status === 0) return veredicto;
    return {
      estado: 'inservible',
      detalle: `${veredicto.detalle}; DESCARTADO: la sonda salió con exit=${salida.status} (positivo contradictorio)`,
    };
  }
  if (PATRON_VENCIDO.test(pajar)) return { estado: 'vencido', detalle: `la sesión del CLI está vencida: ${resumen(pajar)}` };
  if (PATRON_OCUPADO.test(pajar)) return { estado: 'ocupado', detalle: `el CLI está ocupado o limitado: ${resumen(pajar)}` };
  if (veredicto) return veredicto;
  if (PATRON_SESION.test(pajar)) return { estado: 'deslogueado', detalle: `el CLI pidió iniciar sesión: ${resumen(pajar)}` };
  const recortada = respuesta.trim();
  if (salida.status === 0 && recortada !== '') {
    return { estado: 'disponible', detalle: `respondió con exit=0 y salida: ${resumen(respuesta)}` };
  }
  let detalle = `sin prueba de sesión (exit=${salida.status}, respuesta=${recortada.length}B)`;
  if (pajar.trim() !== '') detalle += `: ${resumen(pajar)}`;
  return { estado: 'inservible', detalle };
}

function carpetas_candidatas(home: string | null, path: string | null): string[] {
  const carpetas = (path ?? '').split(':').filter((c) => c !== '');
  for (const conocida of CARPETAS_CONOCIDAS) {
    if (!conocida.startsWith('~/')) carpetas.push(conocida);
    // Without a home folder the folders under it cannot be named: they are skipped.
    else if (home) carpetas.push(`${home.replace(/\/+$/, '')}/${conocida.slice(2)}`);
  }
  return carpetas;
}

/** The full path of the tool's executable, or null when no candidate exists. */
export async function buscar_cli(cliente: ClienteCli, cli: string): Promise<string | null> {
  const { home, path } = await cliente.entorno();
  const vistos = new Set<string>();
  for (const carpeta of carpetas_candidatas(home, path)) {
    const candidato = `${carpeta.replace(/\/+$/, '')}/${cli}`;
    if (vistos.has(candidato)) continue;
    vistos.add(candidato);
    if (await cliente.existe(candidato)) return candidato;
  }
  return null;
}

function fallo_de_ejecucion(ruta: string, e: unknown): Sondeo {
  const texto = e instanceof Error ? e.message : String(e);
  return { estado: 'inservible', ruta, salida: null, detalle: `no se pudo ejecutar (${texto}); sesión no demostrada` };
}

/** One probe of the tool in the mode; fails only when the search fails. */
export async function probar_cli(cliente: ClienteCli, cli: string, modo: ModoSonda): Promise<Sondeo> {
  const ruta = await buscar_cli(cliente, cli);
  if (ruta === null) {
    return {
      estado: 'ausente',
      ruta: null,
      salida: null,
      detalle: `no está en el PATH ni en los ${CARPETAS_CONOCIDAS.length} directorios de instalación conocidos`,
    };
  }
  if (modo === 'sesion') {
    let salida: SalidaCli;
    try {
      salida = await cliente.ejecutar(ruta, argumentos_sesion(cli), LIMITE_SESION_MS);
    } catch (e) {
      return fallo_de_ejecucion(ruta, e);
    }
    return { ruta, salida, ...clasificar_sonda(cli, salida, salida.stdout) };
  }
  let generacion;
  try {
    generacion = await cliente.generar(cli, ruta, 'ok', LIMITE_GENERACION_MS);
  } catch (e) {
    return fallo_de_ejecucion(ruta, e);
  }
  return { ruta, salida: generacion.salida, ...clasificar_sonda(cli, generacion.salida, generacion.texto) };
}

const CUENTAN_COMO_FALLO: ReadonlySet<EstadoSonda> = new Set(['timeout', 'inservible', 'ocupado']);

interface Contador {
  fallos: number;
  abiertoHasta: number | null;
}

/** The probe cache and the pause of each tool. */
export class Sondeador {
  private readonly cache = new Map<string, { sondeo: Sondeo; en: number }>();
  private readonly contadores = new Map<string, Contador>();

  constructor(
    private readonly cliente: ClienteCli,
    private readonly reloj: () => number = Date.now,
  ) {}

  private contador(cli: string): Contador {
    let c = this.contadores.get(cli);
    if (!c) {
      c = { fallos: 0, abiertoHasta: null };
      this.contadores.set(cli, c);
    }
    return c;
  }

  private restante(c: Contador, ahora: number): number {
    return c.abiertoHasta === null ? 0 : Math.max(0, c.abiertoHasta - ahora);
  }

  async sondear(cli: string, modo: ModoSonda, forzado: boolean): Promise<RespuestaSondeo> {
    const c = this.contador(cli);
    const pausa = this.restante(c, this.reloj());
    if (pausa > 0) {
      const s = Math.ceil(pausa / 1000);
      return {
        sondeo: {
          estado: 'ocupado',
          ruta: null,
          salida: null,
          detalle: `Prueba pausada: ${FALLOS_PARA_PAUSA} fallos seguidos del CLI. Volvé a intentar en ${s} s.`,
        },
        deCache: false,
        breakerAbierto: true,
        restanteMs: pausa,
      };
    }
    const clave = `${cli}:${modo}`;
    const guardado = this.cache.get(clave);
    if (!forzado && guardado && this.reloj() - guardado.en < VIDA_CACHE_MS) {
      return { sondeo: guardado.sondeo, deCache: true, breakerAbierto: false, restanteMs: 0 };
    }
    const sondeo = await probar_cli(this.cliente, cli, modo);
    const ahora = this.reloj();
    this.cache.set(clave, { sondeo, en: ahora });
    if (sondeo.estado === 'disponible') {
      c.fallos = 0;
      c.abiertoHasta = null;
    } else if (CUENTAN_COMO_FALLO.has(sondeo.estado)) {
      c.fallos += 1;
      if (c.fallos >= FALLOS_PARA_PAUSA) c.abiertoHasta = ahora + PAUSA_MS;
    }
    return { sondeo, deCache: false, breakerAbierto: false, restanteMs: this.restante(c, ahora) };
  }
}

let sondeador: Sondeador | null = null;

/** The page's one probe cache, made on first use (a failed creation is tried again next time). */
export function sondear_cli(cli: string, modo: ModoSonda, forzado: boolean): Promise<RespuestaSondeo> {
  try {
    sondeador ??= new Sondeador(cliente_cli());
  } catch (e) {
    return Promise.reject(e);
  }
  return sondeador.sondear(cli, modo, forzado);
}
