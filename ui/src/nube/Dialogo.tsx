// The frame of the cloud-channel dialogs: the dimmed backdrop (a press on it, not
// inside the dialog, closes), the modal dialog labelled by its title with the focus
// trap (Escape closes, Tab stays inside, the focus goes back on closing), the title
// row with its close button, the body and an optional footer.
import { useId, type MouseEvent, type ReactNode } from 'react';
import { useTranslation } from 'react-i18next';

import { atrapar_foco } from '../canal/foco';
import '../canal/canal.css';
import './nube.css';

export function Dialogo({
  testid,
  titulo,
  cerrarTexto,
  cerrar,
  datos,
  ancho = false,
  pie,
  children,
}: {
  testid: string;
  titulo: string;
  cerrarTexto: string;
  cerrar: () => void;
  /** The dialog's data-* attributes (state for tests and styles). */
  datos: Record<string, string | number | undefined>;
  ancho?: boolean;
  pie?: ReactNode;
  children: ReactNode;
}) {
  const idTitulo = useId();
  const dialogo = atrapar_foco<HTMLDivElement>(cerrar);
  const alPulsarFondo = (e: MouseEvent<HTMLDivElement>) => {
    if (e.target === e.currentTarget) cerrar();
  };
  const atributos = Object.fromEntries(Object.entries(datos).map(([k, v]) => [`data-${k}`, v]));
  return (
    <div className="modal-fondo" data-testid="activacion-modal-fondo" onMouseDown={alPulsarFondo}>
      <div
        ref={dialogo}
        className={ancho ? 'modal-dialogo modal-ancho' : 'modal-dialogo'}
        role="dialog"
        aria-modal="true"
        aria-labelledby={idTitulo}
        tabIndex={-1}
        data-testid={testid}
        {...atributos}
      >
        <header className="modal-cabecera">
          <h2 id={idTitulo}>{titulo}</h2>
          <button type="button" className="btn" data-testid={`${testid}-cerrar`} onClick={cerrar}>
            {cerrarTexto}
          </button>
        </header>
        <div className="modal-cuerpo">{children}</div>
        {pie && <footer className="modal-pie">{pie}</footer>}
      </div>
    </div>
  );
}

/** The notice that the cloud session is missing, with the way to the account step when there is one. */
export function AvisoSinSesion({
  testid,
  testidBoton,
  texto,
  etiqueta,
  cerrar,
  irACuenta,
}: {
  testid: string;
  testidBoton: string;
  texto: string;
  etiqueta: string;
  cerrar: () => void;
  irACuenta?: () => void;
}) {
  return (
    <div className="notice notice-info" data-testid={testid}>
      <p>{texto}</p>
      {irACuenta && (
        <button
          type="button"
          className="btn"
          data-testid={testidBoton}
          onClick={() => {
            cerrar();
            irACuenta();
          }}
        >
          {etiqueta}
        </button>
      )}
    </div>
  );
}

/**
 * What a cloud channel's tile opens in a build without the maker's cloud: the same
 * frame, saying that this channel cannot be connected here and that nothing was sent.
 */
export function DialogoNoConfigurado({ cerrar }: { cerrar: () => void }) {
  const { t } = useTranslation();
  return (
    <Dialogo
      testid="activacion-modal-no-configurada"
      titulo={t('activacion.nube.noConfigurada.titulo')}
      cerrarTexto={t('activacion.nube.noConfigurada.cerrar')}
      cerrar={cerrar}
      datos={{}}
    >
      <p className="notice notice-info" data-testid="activacion-nube-no-configurada">
        {t('activacion.nube.noConfigurada.texto')}
      </p>
    </Dialogo>
  );
}
