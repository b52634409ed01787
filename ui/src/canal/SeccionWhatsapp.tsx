// SeccionWhatsapp: the "WhatsApp" section of the agent frame: who owns this
// computer's channel (VinculoCanal), then the way to link the business's number to
// this computer (the pairing dialog). The owner comes first: without one the
// transport neither keeps the session up nor stores what comes in.
import { useState } from 'react';
import { useTranslation } from 'react-i18next';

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
}

export function SeccionWhatsapp({ agenteId, nombre, puertoCanal, puertoVinculacion, avisarCambio }: PropsSeccionWhatsapp) {
  const { t } = useTranslation();
  const [abierto, fijarAbierto] = useState(false);
  return (
    <div className="seccion-whatsapp">
      <VinculoCanal agenteId={agenteId} nombre={nombre} puerto={puertoCanal} />
      <section className="card vinculo-canal">
        <h2>{t('activacion.whatsapp.titulo')}</h2>
        <p>{t('admin.agente.canal.conectarExplicacion')}</p>
        <div className="vinculo-canal-acciones">
          <button type="button" className="btn btn-primary" data-testid="abrir-modal-whatsapp" onClick={() => fijarAbierto(true)}>
            {t('activacion.whatsapp.titulo')}
          </button>
        </div>
      </section>
      {abierto && (
        <ModalWhatsapp puerto={puertoVinculacion} alVincular={avisarCambio} cerrar={() => fijarAbierto(false)} />
      )}
    </div>
  );
}
