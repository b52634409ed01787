// An inline question before a step that cannot be taken back: a warning with the role
// of an alert dialog, the caller's message, a confirm button in the danger style with
// the caller's label and "Cancelar" (or the caller's label for staying). It does
// nothing by itself: the caller closes it.
import { useTranslation } from 'react-i18next';

export interface PropsConfirmacion {
  mensaje: string;
  confirmar: string;
  alConfirmar(): void;
  alCancelar(): void;
  /** The label of the button that stays; "Cancelar" unless told. */
  cancelar?: string;
  /** Prefix of the test hooks: `<prefijo>`, `<prefijo>-si`, `<prefijo>-no`. */
  testid?: string;
}

export function Confirmacion({ mensaje, confirmar, alConfirmar, alCancelar, cancelar, testid = 'confirmacion' }: PropsConfirmacion) {
  const { t } = useTranslation();
  return (
    <div className="notice notice-warning confirmacion" role="alertdialog" aria-label={mensaje} data-testid={testid}>
      <p className="confirmacion-mensaje">{mensaje}</p>
      <div className="confirmacion-acciones">
        <button type="button" className="btn btn-peligro" data-testid={`${testid}-si`} onClick={alConfirmar}>
          {confirmar}
        </button>
        <button type="button" className="btn" data-testid={`${testid}-no`} onClick={alCancelar}>
          {cancelar ?? t('admin.marco.confirmacion.cancelar')}
        </button>
      </div>
    </div>
  );
}
