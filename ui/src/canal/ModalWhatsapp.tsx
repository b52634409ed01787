// ModalWhatsapp: the dialog that links the business's WhatsApp number to this
// computer's channel. Nothing is asked until «Generar código»; from then on the
// pairing state is followed by `vinculacion_whatsapp` and the code the back end
// rendered is drawn as one SVG path. A press on the backdrop, «Cerrar» and Escape
// all close it; closing only drops the dialog and its timer.
import { useEffect, useId, useRef, useState, type MouseEvent } from 'react';
import { useTranslation } from 'react-i18next';

import { atrapar_foco } from './foco';
import { SEGUNDOS_SIN_CODIGO, trazo_qr, type EstadoVinculacion } from './qr';
import { vinculacion_whatsapp, type PuertoVinculacion, type Vinculacion } from './vinculacion';
import './canal.css';

export interface PropsModalWhatsapp {
  puerto: PuertoVinculacion;
  alVincular?: () => void;
  cerrar: () => void;
}

const CLAVE_ESTADO: Record<EstadoVinculacion['tipo'], string> = {
  cerrado: 'cerrado',
  pidiendo: 'pidiendo',
  esperando: 'esperando',
  vigente: 'vigente',
  expirado: 'expirado',
  vinculado: 'vinculado',
  rechazado: 'rechazado',
  no_conecta: 'noConecta',
  desconocido: 'desconocido',
  fallo: 'fallo',
};

export function FiguraQr({ lado, modulos, etiqueta }: { lado: number; modulos: readonly boolean[]; etiqueta: string }) {
  return (
    <svg
      className="qr-figura"
      data-testid="whatsapp-qr"
      role="img"
      aria-label={etiqueta}
      viewBox={`0 0 ${lado} ${lado}`}
      shapeRendering="crispEdges"
    >
      <rect x="0" y="0" width={lado} height={lado} fill="#ffffff" />
      <path d={trazo_qr(lado, modulos)} className="qr-modulos" />
    </svg>
  );
}

export function ModalWhatsapp({ puerto, alVincular, cerrar }: PropsModalWhatsapp) {
  const { t } = useTranslation();
  const titulo = useId();
  const [estado, fijarEstado] = useState<EstadoVinculacion>({ tipo: 'cerrado' });
  const dialogo = atrapar_foco<HTMLDivElement>(cerrar);

  // The latest port and callback, read when a request starts and when the link arrives.
  const puertoActual = useRef(puerto);
  puertoActual.current = puerto;
  const avisar = useRef(alVincular);
  avisar.current = alVincular;

  // One pairing for the dialog's whole life, made with its first drawing: «Generar
  // código» works from the moment it shows, and a new port object only serves the
  // requests that follow.
  const [vinculacion] = useState<Vinculacion>(() =>
    vinculacion_whatsapp(
      { vincular: () => puertoActual.current.vincular(), qr: () => puertoActual.current.qr() },
      fijarEstado,
      () => avisar.current?.(),
    ),
  );
  useEffect(() => () => vinculacion.cerrar(), [vinculacion]);

  const generar = () => vinculacion.generar();
  const alPulsarFondo = (e: MouseEvent<HTMLDivElement>) => {
    if (e.target === e.currentTarget) cerrar();
  };

  const aviso = (clave: string, valores?: Record<string, unknown>) => (
    <p className="notice notice-warning" data-testid="whatsapp-aviso">
      {t(clave, valores)}
    </p>
  );

  let cuerpo;
  switch (estado.tipo) {
    case 'cerrado':
      cuerpo = (
        <>
          <p>{t('activacion.whatsapp.cuandoListo')}</p>
          <button type="button" className="btn btn-primary btn-grande" data-testid="whatsapp-generar" onClick={generar}>
            {t('activacion.whatsapp.generar')}
          </button>
        </>
      );
      break;
    case 'pidiendo':
      cuerpo = <p>{t('activacion.whatsapp.abriendo')}</p>;
      break;
    case 'esperando':
      cuerpo = estado.demorado
        ? aviso('activacion.whatsapp.demorado', { segundos: SEGUNDOS_SIN_CODIGO })
        : <p>{t('activacion.whatsapp.esperandoCodigo')}</p>;
      break;
    case 'vigente':
      cuerpo = (
        <>
          <FiguraQr
            lado={estado.lado}
            modulos={estado.modulos}
            etiqueta={t('activacion.whatsapp.qrEtiqueta', { n: estado.n, lado: estado.lado })}
          />
          <p className="qr-nota">{t('activacion.whatsapp.renovacion')}</p>
        </>
      );
      break;
    case 'expirado':
      cuerpo = estado.demorado
        ? aviso('activacion.whatsapp.expirado.sinRelevo', { segundos: SEGUNDOS_SIN_CODIGO })
        : aviso('activacion.whatsapp.expirado.esperandoRelevo');
      break;
    case 'vinculado':
      cuerpo = (
        <p className="notice notice-info" data-testid="whatsapp-vinculado">
          {t('activacion.whatsapp.vinculado')}
        </p>
      );
      break;
    case 'rechazado':
      cuerpo = aviso('activacion.whatsapp.rechazado', { motivo: estado.motivo });
      break;
    case 'no_conecta':
      cuerpo = aviso('activacion.whatsapp.noConecta');
      break;
    case 'desconocido':
      cuerpo = aviso('activacion.whatsapp.desconocido');
      break;
    case 'fallo':
      cuerpo = aviso('activacion.whatsapp.fallo', { detalle: estado.detalle });
      break;
  }

  const reintenta =
    estado.tipo === 'expirado' ||
    estado.tipo === 'rechazado' ||
    estado.tipo === 'no_conecta' ||
    estado.tipo === 'desconocido' ||
    estado.tipo === 'fallo' ||
    (estado.tipo === 'esperando' && estado.demorado);

  return (
    <div className="modal-fondo" data-testid="modal-whatsapp-fondo" onMouseDown={alPulsarFondo}>
      <div
        ref={dialogo}
        className="modal-dialogo"
        role="dialog"
        aria-modal="true"
        aria-labelledby={titulo}
        tabIndex={-1}
        data-testid="modal-whatsapp"
        data-estado={estado.tipo}
      >
        <header className="modal-cabecera">
          <h2 id={titulo}>{t('activacion.whatsapp.titulo')}</h2>
          <button type="button" className="btn" data-testid="whatsapp-cerrar" onClick={cerrar}>
            {t('activacion.whatsapp.cerrar')}
          </button>
        </header>
        <div className="modal-cuerpo">
          <p className="modal-subtitulo" data-testid="whatsapp-estado">
            {t(`activacion.whatsapp.estado.${CLAVE_ESTADO[estado.tipo]}`)}
          </p>
          {/* The steps guide the scan; once linked there is no code left to point at. */}
          {estado.tipo !== 'vinculado' && (
            <ol className="whatsapp-pasos" data-testid="whatsapp-pasos">
              <li>{t('activacion.whatsapp.pasos.abrir')}</li>
              <li>{t('activacion.whatsapp.pasos.menu')}</li>
              <li>{t('activacion.whatsapp.pasos.vincular')}</li>
            </ol>
          )}
          {cuerpo}
        </div>
        {(reintenta || estado.tipo === 'vinculado') && (
          <footer className="modal-pie">
            {reintenta ? (
              <button type="button" className="btn btn-primary" data-testid="whatsapp-reintentar" onClick={generar}>
                {t(estado.tipo === 'expirado' ? 'activacion.whatsapp.pedirOtro' : 'activacion.whatsapp.reintentar')}
              </button>
            ) : (
              <button type="button" className="btn btn-primary" data-testid="whatsapp-listo" onClick={cerrar}>
                {t('activacion.whatsapp.listoCerrar')}
              </button>
            )}
          </footer>
        )}
      </div>
    </div>
  );
}
