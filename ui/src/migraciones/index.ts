// The schema's migrations, in the order they are applied.
//
// `DEFINICIONES` holds the statements themselves (the same list is exported as JSON
// for the back end's tests); `MIGRACIONES` is that list in the form the migration
// runner takes: each record's `up` and `down` run its statements one per call, in
// order, on the statement handle they are given, and stop at the first failure.
import type { DefinicionMigracion } from './tipos';
import { migracion as m001 } from './001_bitacora';
import { migracion as m002 } from './002_agentes';
import { migracion as m003 } from './003_persona';
import { migracion as m004 } from './004_documentos';
import { migracion as m005 } from './005_documento_chunks';
import { migracion as m006 } from './006_contactos';
import { migracion as m007 } from './007_conversaciones';
import { migracion as m008 } from './008_mensajes';
import { migracion as m009 } from './009_tags';
import { migracion as m010 } from './010_handoff';
import { migracion as m011 } from './011_inbox';
import { migracion as m012 } from './012_outbox';
import { migracion as m013 } from './013_indices_base';
import { migracion as m014 } from './014_indices_colas';
import { migracion as m015 } from './015_soft_delete';
import { migracion as m016 } from './016_agente_canvas';
import { migracion as m017 } from './017_agente_config';
import { migracion as m018 } from './018_documentos_archivos';
import { migracion as m019 } from './019_agente_guards';
import { migracion as m020 } from './020_indices_bandeja';
import { migracion as m021 } from './021_orden_causal';
import { migracion as m022 } from './022_automatico';
import { migracion as m023 } from './023_adjuntos';
import { migracion as m024 } from './024_claim_cobertura';
import { migracion as m025 } from './025_edicion';
import { migracion as m026 } from './026_canal';
import { migracion as m027 } from './027_epoca';
import { migracion as m028 } from './028_huerfano';
import { migracion as m029 } from './029_medio';
import { migracion as m030 } from './030_motor';
import { migracion as m031 } from './031_resumen';
import { migracion as m032 } from './032_vectores';
import { migracion as m033 } from './033_cuenta';
import { migracion as m034 } from './034_sesion';

export type { DefinicionMigracion } from './tipos';

export const DEFINICIONES: readonly DefinicionMigracion[] = [
  m001,
  m002,
  m003,
  m004,
  m005,
  m006,
  m007,
  m008,
  m009,
  m010,
  m011,
  m012,
  m013,
  m014,
  m015,
  m016,
  m017,
  m018,
  m019,
  m020,
  m021,
  m022,
  m023,
  m024,
  m025,
  m026,
  m027,
  m028,
  m029,
  m030,
  m031,
  m032,
  m033,
  m034,
];

/** What a migration step needs of the database client: one statement per call. */
export interface EjecutorSentencias {
  execute(sql: string, params?: readonly unknown[]): Promise<unknown>;
}

/** One migration as the runner takes it. */
export interface Migracion {
  readonly id: number;
  readonly name: string;
  up(ejecutor: EjecutorSentencias): Promise<void>;
  down(ejecutor: EjecutorSentencias): Promise<void>;
}

async function ejecutarEnOrden(ejecutor: EjecutorSentencias, sentencias: readonly string[]) {
  for (const sql of sentencias) await ejecutor.execute(sql);
}

export function comoMigracion(definicion: DefinicionMigracion): Migracion {
  return {
    id: definicion.id,
    name: definicion.name,
    up: (ejecutor) => ejecutarEnOrden(ejecutor, definicion.sube),
    down: (ejecutor) => ejecutarEnOrden(ejecutor, definicion.baja),
  };
}

export const MIGRACIONES: readonly Migracion[] = DEFINICIONES.map(comoMigracion);
