// The update gate: the outermost component of the page. It checks once for a newer
// version while the application beneath it already runs. Nothing newer, a failed
// check or no answer in 5 s removes the gate for the page's life; a newer version
// keeps a modal card over the application that only an install and restart gets
// past. While the card shows it swallows every key aimed at the application, and
// Escape does nothing.
import { useCallback, useEffect, useRef, useState, type ReactNode } from 'react';
import { useTranslation } from 'react-i18next';

import {
  abrir_instalador_manual,
  buscar_actualizacion,
  con_evento,
  ESTADO_INICIAL,
  instalar_actualizacion,
  porcentaje,
  type EstadoPuerta,
  type ResultadoBusqueda,
} from './actualizacion';

export interface RutinasActualizacion {
  buscar: () => Promise<ResultadoBusqueda>;
  instalar: typeof instalar_actualizacion;
  abrir_manual: () => void;
}

const RUTINAS: RutinasActualizacion = {
  buscar: buscar_actualizacion,
  instalar: instalar_actualizacion,
  abrir_manual: abrir_instalador_manual,
};

function IconoGirando() {
  return (
    <svg className="puerta-icono puerta-icono-gira" viewBox="0 0 24 24" width="28" height="28" aria-hidden="true">
      <path d="M20 12a8 8 0 0 1-13.7 5.6M4 12a8 8 0 0 1 13.7-5.6" fill="none" stroke="currentColor" strokeWidth="2" strokeLinecap="round" />
      <path d="M18 3v4h-4M6 21v-4h4" fill="none" stroke="currentColor" strokeWidth="2" strokeLinecap="round" strokeLinejoin="round" />
    </svg>
  );
}

function IconoListo() {
  return (
    <svg className="puerta-icono" viewBox="0 0 24 24" width="28" height="28" aria-hidden="true">
      <circle cx="12" cy="12" r="10" fill="none" stroke="currentColor" strokeWidth="2" />
      <path d="M7.5 12.5l3 3 6-6.5" fill="none" stroke="currentColor" strokeWidth="2" strokeLinecap="round" strokeLinejoin="round" />
    </svg>
  );
}

function IconoFallo() {
  return (
    <svg className="puerta-icono puerta-icono-fallo" viewBox="0 0 24 24" width="28" height="28" aria-hidden="true">
      <circle cx="12" cy="12" r="10" fill="none" stroke="currentColor" strokeWidth="2" />
      <path d="M12 7v6" stroke="currentColor" strokeWidth="2" strokeLinecap="round" />
      <circle cx="12" cy="16.5" r="1.2" fill="currentColor" />
    </svg>
  );
}

export function PuertaActualizacion({ children, rutinas = RUTINAS }: { children: ReactNode; rutinas?: RutinasActualizacion }) {
  const { t } = useTranslation();
  const [estado, fijar] = useState<EstadoPuerta>(ESTADO_INICIAL);
  // The phase as the handlers see it at once, before React draws it: a second click
  // in the same frame finds "downloading" and does nothing.
  const fase = useRef(estado.fase);
  const iniciada = useRef(false);
  const tarjeta = useRef<HTMLDivElement>(null);
  const primario = useRef<HTMLButtonElement>(null);

  const poner = useCallback((cambio: (e: EstadoPuerta) => EstadoPuerta) => {
    fijar((e) => {
      const nuevo = cambio(e);
      fase.current = nuevo.fase;
      return nuevo;
    });
  }, []);

  useEffect(() => {
    if (iniciada.current) return;
    iniciada.current = true;
    void rutinas.buscar().then((r) => {
      if (r.estado === 'available') poner((e) => ({ ...e, fase: 'available', actualizacion: r.actualizacion }));
      else poner((e) => ({ ...e, descartada: true }));
    });
  }, [rutinas, poner]);

  const actualizacion = estado.actualizacion;
  const instalar = useCallback(() => {
    if (!actualizacion || fase.current === 'downloading' || fase.current === 'installing') return;
    fase.current = 'downloading';
    poner((e) => ({ ...e, fase: 'downloading', descargados: 0, total: 0 }));
    rutinas.instalar(actualizacion, (ev) => poner((e) => con_evento(e, ev))).catch(() => {
      poner((e) => ({ ...e, fase: 'failed' }));
    });
  }, [actualizacion, rutinas, poner]);

  const visible = !estado.descartada;

  useEffect(() => {
    if (!visible) return;
    const al_teclear = (e: KeyboardEvent) => {
      const dentro = tarjeta.current?.contains(e.target as Node) ?? false;
      if (!dentro || e.key === 'Escape') {
        e.preventDefault();
        e.stopPropagation();
      }
    };
    window.addEventListener('keydown', al_teclear, true);
    return () => window.removeEventListener('keydown', al_teclear, true);
  }, [visible]);

  useEffect(() => {
    if (!visible) return;
    const boton = primario.current;
    (boton && !boton.disabled ? boton : tarjeta.current)?.focus();
  }, [visible, estado.fase]);

  if (!visible) return <>{children}</>;

  const { fase: f } = estado;
  const comprobando = f === 'checking';
  const trabajando = f === 'downloading' || f === 'installing';
  const pct = porcentaje(estado.descargados, estado.total);
  const rotulo = f === 'installing' ? t('updater.instalando') : t('updater.descargando') + (pct !== null ? ` ${pct}%` : '');
  const icono = comprobando || trabajando ? <IconoGirando /> : f === 'failed' ? <IconoFallo /> : <IconoListo />;
  const cuerpo = comprobando ? 'updater.comprobandoCuerpo' : f === 'failed' ? 'updater.falloCuerpo' : 'updater.disponibleCuerpo';

  return (
    <>
      {children}
      <div className="puerta-capa" data-testid="puerta-actualizacion" data-fase={f}>
        <div
          className="puerta-tarjeta"
          role="dialog"
          aria-modal="true"
          aria-labelledby="puerta-titulo"
          tabIndex={-1}
          ref={tarjeta}
        >
          {icono}
          <h2 id="puerta-titulo">{t(comprobando ? 'updater.comprobando' : 'updater.disponibleTitulo')}</h2>
          <p>{t(cuerpo)}</p>
          {!comprobando && actualizacion?.version ? (
            <p className="puerta-version" data-testid="updater-version">
              {t('updater.version')} {actualizacion.version}
            </p>
          ) : null}
          {trabajando ? (
            <div className="puerta-progreso">
              <div
                className={'puerta-barra' + (pct === null ? ' puerta-barra-indeterminada' : '')}
                role="progressbar"
                aria-label={rotulo}
                aria-valuemin={0}
                aria-valuemax={100}
                aria-valuenow={pct ?? undefined}
                data-testid="updater-barra"
              >
                <div className="puerta-barra-relleno" style={pct === null ? undefined : { width: `${pct}%` }} />
              </div>
              <span className="puerta-rotulo" data-testid="updater-rotulo">
                {rotulo}
              </span>
            </div>
          ) : null}
          {comprobando ? null : (
            <div className="puerta-acciones">
              {f === 'failed' ? (
                <button type="button" className="btn" data-testid="updater-manual" onClick={() => rutinas.abrir_manual()}>
                  {t('updater.manual')}
                </button>
              ) : null}
              <button
                type="button"
                className="btn btn-primary"
                data-testid="updater-instalar"
                ref={primario}
                disabled={trabajando}
                onClick={instalar}
              >
                {t(f === 'failed' ? 'updater.reintentar' : 'updater.instalar')}
              </button>
            </div>
          )}
        </div>
      </div>
    </>
  );
}
