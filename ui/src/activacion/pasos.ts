// The wizard's five steps and its figures, from the measured progress: which steps
// are done, the percentage (the installation step always counts), whether all is
// done, and which step "next" opens. An undetermined step never counts as done and is
// visited like a pending one.
//
// In a build without the account service the account step can never be done, and
// nothing local needs it: it is "no_hace_falta", counted neither as done nor as
// missing (the percentage is over the other four), and "next" passes it by. It can
// still be opened, to read why.
//
// A linked WhatsApp makes the channels step done whoever keeps what comes in; its text
// says who does (the owner, by name) or that nothing comes into the inbox yet.
import type { AvanceActivacion, EstadoPaso } from '../shell/areas';
import type { AtencionCanal } from './canales';

export type ClavePaso = 'instalacion' | 'cuenta' | 'canales' | 'documentos' | 'agente';

/** A step's state as the wizard shows it: the measured one, or not needed in this build. */
export type EstadoVisible = EstadoPaso | 'no_hace_falta';

export interface Paso {
  clave: ClavePaso;
  /** translation key of the title */
  titulo: string;
  estado: EstadoVisible;
  /** translation key of the text for this state */
  detalle: string;
  /** values of that text's placeholders */
  valores?: Record<string, string>;
  abrible: boolean;
}

export const TOTAL_PASOS = 5;

const DETALLE: Record<EstadoPaso, string> = {
  hecho: 'detalleHecho',
  pendiente: 'detallePendiente',
  no_se_sabe: 'detalleNoSeSabe',
};

const DETALLE_ATENCION: Record<AtencionCanal['tipo'], string> = {
  guarda: 'detalleAtiende',
  sin_dueno: 'detalleSinDueno',
  dueno_borrado: 'detalleDuenoBorrado',
  dueno_pausado: 'detalleDuenoPausado',
};

const PASOS_MEDIDOS = ['cuenta', 'canales', 'documentos', 'agente'] as const;

export function lista_pasos(avance: AvanceActivacion, cuentaConfigurada: boolean): Paso[] {
  const medido = (clave: (typeof PASOS_MEDIDOS)[number]): Paso => {
    if (clave === 'cuenta' && !cuentaConfigurada) {
      return {
        clave,
        titulo: 'activacion.pasos.cuenta.titulo',
        estado: 'no_hace_falta',
        detalle: 'activacion.pasos.cuenta.detalleNoConfigurada',
        abrible: true,
      };
    }
    const atencion = clave === 'canales' && avance.canales === 'hecho' ? avance.atencionCanal : null;
    return {
      clave,
      titulo: `activacion.pasos.${clave}.titulo`,
      estado: avance[clave],
      detalle: `activacion.pasos.${clave}.${atencion ? DETALLE_ATENCION[atencion.tipo] : DETALLE[avance[clave]]}`,
      valores: atencion && 'nombre' in atencion ? { nombre: atencion.nombre } : undefined,
      abrible: true,
    };
  };
  return [
    {
      clave: 'instalacion',
      titulo: 'activacion.pasos.instalacion.titulo',
      estado: 'hecho',
      detalle: 'activacion.pasos.instalacion.detalle',
      abrible: false,
    },
    medido('cuenta'),
    medido('canales'),
    medido('documentos'),
    medido('agente'),
  ];
}

export interface Cifras {
  hechos: number;
  porcentaje: number;
  terminado: boolean;
}

/** Whether a step still asks for something: neither done nor needless in this build. */
const falta = (p: Paso) => p.estado !== 'hecho' && p.estado !== 'no_hace_falta';

export function cifras(pasos: Paso[]): Cifras {
  const hechos = pasos.filter((p) => p.estado === 'hecho').length;
  const cuentan = pasos.filter((p) => p.estado !== 'no_hace_falta').length;
  return {
    hechos,
    porcentaje: Math.floor((hechos * 100) / cuentan),
    terminado: !pasos.some(falta),
  };
}

/** The first openable step still asking for something, from position `desde` on; null when there is none. */
function primero_pendiente(pasos: Paso[], desde: number): ClavePaso | null {
  for (let i = desde; i < pasos.length; i++) {
    if (pasos[i].abrible && falta(pasos[i])) return pasos[i].clave;
  }
  return null;
}

/** The step the wizard opens by itself, the first time something is known. */
export function paso_automatico(pasos: Paso[]): ClavePaso | null {
  return primero_pendiente(pasos, 0);
}

/** "Next": the first openable step not done after the open one (from the first when none is). */
export function siguiente(pasos: Paso[], abierto: ClavePaso | null): ClavePaso | null {
  const i = abierto === null ? -1 : pasos.findIndex((p) => p.clave === abierto);
  return primero_pendiente(pasos, i + 1);
}

/** Whether the progress carries at least one measured state. */
export function algo_medido(avance: AvanceActivacion): boolean {
  return PASOS_MEDIDOS.some((clave) => avance[clave] !== 'no_se_sabe');
}
