// The inbox's third pane, the card pane, and the toggle in the thread's header that
// shows or hides it. 320 px wide beside the thread; hidden, it collapses to no width
// (the change is animated) and drops its content. Without an open conversation it
// says so; with one it holds that conversation's PanelFicha, made anew (keyed by the
// conversation) whenever another one opens, so nothing of one card reaches the next.
import { useTranslation } from 'react-i18next';

import { PanelFicha, type PropsPanelFicha } from '../contacto/PanelFicha';
import type { CancelarMotor, PuertoAutomatico, PuertoFicha, PuertoTags } from '../contacto/puertos';
import './bandeja_ficha.css';

export interface PuertosFicha {
  puertoFicha: PuertoFicha;
  puertoTags: PuertoTags;
  puertoAutomatico: PuertoAutomatico;
  cancelarMotor: CancelarMotor;
}

export interface PropsPanelLateral extends Omit<PropsPanelFicha, 'conversacionId'> {
  /** The conversation shown in the thread pane, or null. */
  conversacionId: string | null;
  mostrar: boolean;
}

export function PanelLateralFicha({ conversacionId, mostrar, ...ficha }: PropsPanelLateral) {
  const { t } = useTranslation();
  return (
    <aside className="bandeja-ficha" data-testid="bandeja-ficha" data-visible={mostrar ? 'si' : 'no'}>
      {mostrar &&
        (conversacionId === null ? (
          <p className="bandeja-ficha-vacia">{t('inbox.shell.fichaVacia')}</p>
        ) : (
          <PanelFicha key={conversacionId} conversacionId={conversacionId} {...ficha} />
        ))}
    </aside>
  );
}

export function BotonFicha({ mostrar, cambiar }: { mostrar: boolean; cambiar(mostrar: boolean): void }) {
  const { t } = useTranslation();
  return (
    <button type="button" className="btn" data-testid="alternar-ficha" aria-pressed={mostrar} onClick={() => cambiar(!mostrar)}>
      {mostrar ? t('inbox.shell.ocultarFicha') : t('inbox.shell.verFicha')}
    </button>
  );
}
