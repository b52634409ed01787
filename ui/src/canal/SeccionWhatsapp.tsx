// SeccionWhatsapp: the "WhatsApp" section of the agent frame: who owns this
// computer's channel (VinculoCanal), then the way to link the business's number to
// this computer (the pairing dialog). The owner comes first: without one the
// transport neither keeps the session up nor stores what comes in.
//
// The pairing card says whether the number is already linked (the transport's state,
// read on mount and whenever the dialog closes): linked, it does not ask for a scan,
// and its button only links it again.
import { useCallback, useEffect, useRef, useState } from 'react';
import { useTranslation } from 'react-i18next';

import { estado_transporte, type EstadoTransporte } from '../datos';
import { ModalWhatsapp } from './ModalWhatsapp';
import type { PuertoCanal } from './puerto_canal';
import type { PuertoVinculacion } from './vinculacion';
import { VinculoCanal } from './VinculoCanal';

export interface PropsSeccionWhatsapp {
  agenteId: string;
  nombre: string;
  puertoCanal: PuertoCanal;
  puertoVinculacion: PuertoVinculacion;
  /** Something other screens read changed (the link): they read again. */
  avisarCambio?: () => void;
  /** The transport's state; never fails (an unknown state reads as not linked). */
  transporte?: () => Promise<EstadoTransporte>;
}

const transporte_real = () => estado_transporte();

export function SeccionWhatsapp({
  agenteId,
  nombre,
  puertoCanal,
  puertoVinculacion,
  avisarCambio,
  transporte = transporte_real,
}: PropsSeccionWhatsapp) {
  const { t } = useTranslation();
  const [abierto, fijarAbierto] = useState(false);
  const [vinculado, fijarVinculado] = useState(false);
  const generacion = useRef(0);

  const medir = useCallback(() => {
    const g = ++generacion.current;
    void transporte().then((e) => {
      if (g === generacion.current) fijarVinculado(e === 'vinculado');
    });
  }, [transporte]);

  useEffect(() => {
    medir();
    return () => {
      generacion.current++;
    };
  }, [medir]);

  return (
    <div className="seccion-whatsapp">
      <VinculoCanal agenteId={agenteId} nombre={nombre} puerto={puertoCanal} alCambiar={avisarCambio} />
      <section className="card vinculo-canal" data-testid="conectar-whatsapp" data-vinculado={vinculado ? 'si' : 'no'}>
        <h2>{t('activacion.whatsapp.titulo')}</h2>
        <p>{t(vinculado ? 'admin.agente.canal.conectadoExplicacion' : 'admin.agente.canal.conectarExplicacion')}</p>
        <div className="vinculo-canal-acciones">
          <button
            type="button"
            className={vinculado ? 'btn' : 'btn btn-primary'}
            data-testid="abrir-modal-whatsapp"
            onClick={() => fijarAbierto(true)}
          >
            {t(vinculado ? 'admin.agente.canal.reconectar' : 'activacion.whatsapp.titulo')}
          </button>
        </div>
      </section>
      {abierto && (
        <ModalWhatsapp
          puerto={puertoVinculacion}
          alVincular={avisarCambio}
          cerrar={() => {
            fijarAbierto(false);
            medir();
          }}
        />
      )}
    </div>
  );
}
