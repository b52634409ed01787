// VinculoCanal: the "WhatsApp" section of the agent frame. It says which agent owns
// this computer's channel and lets the user link it to the administered agent, ask
// for a hand-over from another agent, cancel a pending hand-over, or unlink it. It
// reads on start and again after every action, so it always shows the stored state;
// a failed action shows its text and the section stays usable.
import { useCallback, useEffect, useRef, useState } from 'react';
import { useTranslation } from 'react-i18next';

import { texto_de_fallo } from '../datos';
import type { DuenoCanal, PuertoCanal } from './puerto_canal';
import './canal.css';

export interface PropsVinculoCanal {
  agenteId: string;
  nombre: string;
  puerto: PuertoCanal;
  /** After every action: other screens read the owner too (the agents list, the channels step). */
  alCambiar?: () => void;
}

type Boton = { clave: string; habilitado: boolean };

/** The main button's label and whether it can be pressed, for this agent. */
export function boton_vinculo(dueno: DuenoCanal | null, agente_id: string): Boton {
  if (dueno?.pendienteId === agente_id) return { clave: 'pedido', habilitado: false };
  if (dueno?.agenteId === agente_id) {
    return dueno.pendienteId === null
      ? { clave: 'vinculado', habilitado: false }
      : { clave: 'cancelarCambio', habilitado: true };
  }
  return { clave: 'vincular', habilitado: true };
}

export function VinculoCanal({ agenteId, nombre, puerto, alCambiar }: PropsVinculoCanal) {
  const { t } = useTranslation();
  const [dueno, fijarDueno] = useState<DuenoCanal | null>(null);
  const [cargando, fijarCargando] = useState(true);
  const [error, fijarError] = useState<string | null>(null);
  const generacion = useRef(0);

  const leer = useCallback(async () => {
    const g = ++generacion.current;
    fijarCargando(true);
    try {
      const d = await puerto.leer();
      if (g !== generacion.current) return;
      fijarDueno(d);
    } catch (e) {
      if (g === generacion.current) fijarError(texto_de_fallo(e));
    } finally {
      if (g === generacion.current) fijarCargando(false);
    }
  }, [puerto]);

  useEffect(() => {
    void leer();
  }, [leer]);

  const actuar = async (accion: () => Promise<void>) => {
    fijarCargando(true);
    try {
      await accion();
      fijarError(null);
    } catch (e) {
      fijarError(texto_de_fallo(e));
    }
    await leer();
    alCambiar?.();
  };

  let estado: string;
  if (cargando && dueno === null) estado = t('admin.agente.canal.leyendo');
  else if (dueno === null) estado = t('admin.agente.canal.sinDueno');
  else if (dueno.nombre === null) estado = t('admin.agente.canal.duenoInexistente', { id: dueno.agenteId });
  else if (dueno.disponible) estado = t('admin.agente.canal.vinculadoA', { nombre: dueno.nombre });
  else estado = t('admin.agente.canal.vinculadoPausado', { nombre: dueno.nombre });

  const boton = boton_vinculo(dueno, agenteId);

  return (
    <section className="card vinculo-canal" data-testid="vinculo-canal">
      <h2>{t('admin.agente.canal.titulo')}</h2>
      <p>{t('admin.agente.canal.explicacion')}</p>
      <p data-testid="vinculo-canal-estado">{estado}</p>
      {dueno?.pendienteId != null && (
        <p className="notice notice-info" data-testid="vinculo-canal-pendiente">
          {t('admin.agente.canal.pendiente', {
            nuevo: dueno.pendienteNombre ?? dueno.pendienteId,
            actual: dueno.nombre ?? dueno.agenteId,
          })}
        </p>
      )}
      {error !== null && (
        <p className="notice notice-error" role="alert" data-testid="vinculo-canal-error">
          {error}
        </p>
      )}
      <div className="vinculo-canal-acciones">
        <button
          type="button"
          className="btn btn-primary"
          data-testid="vinculo-canal-vincular"
          disabled={cargando || !boton.habilitado}
          onClick={() => void actuar(() => puerto.vincular(agenteId))}
        >
          {t(`admin.agente.canal.boton.${boton.clave}`, { nombre })}
        </button>
        {dueno !== null && (
          <button
            type="button"
            className="btn"
            data-testid="vinculo-canal-desvincular"
            disabled={cargando}
            onClick={() => void actuar(() => puerto.desvincular())}
          >
            {t('admin.agente.canal.desvincular')}
          </button>
        )}
      </div>
    </section>
  );
}
