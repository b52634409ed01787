// Saving while the user types: the last value typed is stored a moment after the
// typing stops, or at once when the editor goes away.
//
// States: `limpio` (nothing typed yet), `pendiente` (a value waits for its timer),
// `guardando`, `guardado`, `error` (with the failure's text). Every change replaces
// the pending value and restarts the timer. When the timer fires, or on `vaciar`
// (the editor closing), the pending value is taken and handed to the save call that
// is current at that moment. A save can start while an earlier one is still running;
// the database client runs them in the order they were issued, so the last value
// stays stored.
//
// A failed save puts its value back as pending unless something newer was typed
// since (a newer value, pending or already on its way, must not be overwritten by an
// older one), and is saved by the next flush. Only the newest save issued moves the
// state: an older one settling late says nothing about what is stored last.
import { useEffect, useRef, useState } from 'react';

import { texto_de_fallo } from '../datos';

export type EstadoGuardado = 'limpio' | 'pendiente' | 'guardando' | 'guardado' | 'error';

export interface SituacionGuardado {
  estado: EstadoGuardado;
  error: string;
}

/** The catalogue key of each state's label; `limpio` shows nothing. */
export const ETIQUETAS_GUARDADO: Record<EstadoGuardado, string | null> = {
  limpio: null,
  pendiente: 'admin.agente.guardado.pendiente',
  guardando: 'admin.agente.guardado.guardando',
  guardado: 'admin.agente.guardado.guardado',
  error: 'admin.agente.guardado.error',
};

export class Autoguardado<T> {
  private pendiente: { valor: T; numero: number } | null = null;
  private reloj: ReturnType<typeof setTimeout> | null = null;
  /** Number of the newest value typed, and of the newest save issued. */
  private ultimo = 0;
  private ultimoEmitido = 0;
  private situacion: SituacionGuardado = { estado: 'limpio', error: '' };

  constructor(
    private readonly guardar: () => (valor: T) => Promise<void>,
    private readonly retraso: number,
    private readonly avisar: (s: SituacionGuardado) => void = () => {},
  ) {}

  get estado(): SituacionGuardado {
    return this.situacion;
  }

  cambiar(valor: T): void {
    this.pendiente = { valor, numero: ++this.ultimo };
    this.fijar({ estado: 'pendiente', error: this.situacion.error });
    this.parar();
    this.reloj = setTimeout(() => {
      this.reloj = null;
      void this.vaciar();
    }, this.retraso);
  }

  /** Saves the pending value now, if there is one; settles when that save has. Never fails. */
  vaciar(): Promise<void> {
    this.parar();
    const tomado = this.pendiente;
    if (!tomado) return Promise.resolve();
    this.pendiente = null;
    this.ultimoEmitido = tomado.numero;
    this.fijar({ estado: 'guardando', error: this.situacion.error });
    let llamada: Promise<void>;
    try {
      llamada = this.guardar()(tomado.valor);
    } catch (e) {
      llamada = Promise.reject(e);
    }
    return llamada.then(
      () => {
        if (tomado.numero !== this.ultimoEmitido) return;
        this.fijar({ estado: this.pendiente ? 'pendiente' : 'guardado', error: '' });
      },
      (e: unknown) => {
        if (tomado.numero === this.ultimo) this.pendiente = tomado;
        if (tomado.numero !== this.ultimoEmitido) return;
        this.fijar({ estado: 'error', error: texto_de_fallo(e) });
      },
    );
  }

  private parar(): void {
    if (this.reloj !== null) clearTimeout(this.reloj);
    this.reloj = null;
  }

  private fijar(s: SituacionGuardado): void {
    this.situacion = s;
    this.avisar(s);
  }
}

export interface Autoguardar<T> extends SituacionGuardado {
  cambiar(valor: T): void;
  vaciar(): Promise<void>;
}

/**
 * The editor's autosave: `guardar` is read anew at each save, and whatever is pending
 * when the editor unmounts is saved then (with the call the editor last rendered).
 */
export function useAutoguardar<T>(guardar: (valor: T) => Promise<void>, retraso: number): Autoguardar<T> {
  const llamada = useRef(guardar);
  llamada.current = guardar;
  const montado = useRef(true);
  const [situacion, fijarSituacion] = useState<SituacionGuardado>({ estado: 'limpio', error: '' });
  const maquina = useRef<Autoguardado<T> | null>(null);
  maquina.current ??= new Autoguardado<T>(
    () => llamada.current,
    retraso,
    (s) => {
      if (montado.current) fijarSituacion(s);
    },
  );
  useEffect(() => {
    const m = maquina.current!;
    montado.current = true;
    return () => {
      montado.current = false;
      void m.vaciar();
    };
  }, []);
  const m = maquina.current;
  return { ...situacion, cambiar: (v) => m.cambiar(v), vaciar: () => m.vaciar() };
}
