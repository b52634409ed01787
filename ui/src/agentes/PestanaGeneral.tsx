// The "General" section of the agent frame: the agent's instructions, its persona
// blocks, its flow canvas and its conversation settings.
//
// The section reads everything at once through its port. The instructions editor,
// the canvas and the journey tabs start from the first read and keep their own edits
// across later reads (the component is keyed by agent, so another agent starts them
// afresh); the persona list follows every read. Actions of the persona list and the
// journey tabs run through `ejecutar`: the action, its failure (if any) in the
// section's notice, a new read (which clears the notice unless the action failed),
// then `onCambio`.
import { useCallback, useEffect, useRef, useState } from 'react';
import { useTranslation } from 'react-i18next';

import { texto_de_fallo } from '../datos';
import { EditorInstrucciones } from './EditorInstrucciones';
import { EditorPersona } from './EditorPersona';
import { Lienzo } from './Lienzo';
import { PestanasJourney, type AccionesJourney } from './PestanasJourney';
import type { DatosLienzo, LecturaAgente, PuertoAgente } from './puerto_agente';

export interface PropsPestanaGeneral {
  agenteId: string;
  puerto: PuertoAgente;
  onCambio?: () => void;
  marcarSinGuardar?(marcado: boolean): void;
}

/** Runs a section action and answers whether it succeeded. */
export type EjecutarAccion = (hacer: () => Promise<void>) => Promise<boolean>;

export function PestanaGeneral(props: PropsPestanaGeneral) {
  // Another agent starts the whole section afresh: nothing typed for one agent is
  // shown for, or saved to, another.
  return <General key={props.agenteId} {...props} />;
}

function General({ agenteId, puerto, onCambio, marcarSinGuardar }: PropsPestanaGeneral) {
  const { t } = useTranslation();
  const [inicial, fijarInicial] = useState<LecturaAgente | null>(null);
  const [datos, fijarDatos] = useState<LecturaAgente | null>(null);
  const [error, fijarError] = useState('');
  const generacion = useRef(0);
  const vivo = useRef(true);
  const alCambiar = useRef(onCambio);
  alCambiar.current = onCambio;

  const leer = useCallback(
    async (errorDeAccion: string) => {
      const g = ++generacion.current;
      try {
        const d = await puerto.leer(agenteId);
        if (g !== generacion.current || !vivo.current) return;
        fijarDatos(d);
        fijarInicial((i) => i ?? d);
        fijarError(errorDeAccion);
      } catch (e) {
        if (g !== generacion.current || !vivo.current) return;
        fijarError(texto_de_fallo(e));
      }
    },
    [puerto, agenteId],
  );

  useEffect(() => {
    vivo.current = true;
    void leer('');
    return () => {
      vivo.current = false;
    };
  }, [leer]);

  const ejecutar: EjecutarAccion = useCallback(
    async (hacer) => {
      let fallo = '';
      try {
        await hacer();
      } catch (e) {
        fallo = texto_de_fallo(e);
      }
      await leer(fallo);
      if (vivo.current) alCambiar.current?.();
      return fallo === '';
    },
    [leer],
  );

  const guardarContexto = useCallback((texto: string) => puerto.guardarContexto(agenteId, texto), [puerto, agenteId]);
  const guardarLienzo = useCallback((lienzo: DatosLienzo) => puerto.guardarLienzo(agenteId, lienzo), [puerto, agenteId]);

  const acciones: AccionesJourney = {
    guardarJourney: (journey, pronombre) => ejecutar(() => puerto.guardarJourney(agenteId, journey, pronombre)),
    guardarTraspaso: (texto) => ejecutar(() => puerto.guardarTraspaso(agenteId, texto)),
    guardarSeguimiento: (activo, zona, objeto) => ejecutar(() => puerto.guardarSeguimiento(agenteId, activo, zona, objeto)),
  };

  return (
    <div className="pestana-general" data-testid="pestana-general">
      <h3>{t('admin.agente.general.titulo')}</h3>
      {error !== '' && (
        <p className="notice notice-warning" role="alert" data-testid="general-error">
          {error}
        </p>
      )}
      {!inicial || !datos ? (
        error === '' && <p className="nota">{t('admin.agente.leyendo')}</p>
      ) : (
        <>
          <EditorInstrucciones inicial={inicial.context} guardar={guardarContexto} />
          <EditorPersona
            bloques={datos.bloques}
            ejecutar={ejecutar}
            agregar={(tipo, contenido) => puerto.agregarBloque(agenteId, tipo, contenido)}
            reordenar={(ids) => puerto.reordenarBloques(agenteId, ids)}
            activar={(id, activo) => puerto.activarBloque(id, activo)}
          />
          <Lienzo inicial={inicial.lienzo} guardar={guardarLienzo} nuevoId={puerto.nuevoId} />
          <PestanasJourney config={inicial.config} acciones={acciones} marcarSinGuardar={marcarSinGuardar} />
        </>
      )}
    </div>
  );
}
