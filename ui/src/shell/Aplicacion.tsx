// Aplicacion: the root component. It draws the top bar and one of the five areas,
// closes the working areas while the activation lacks a configured agent, and tells
// the back end once per page that the interface has rendered (`ui_ready`, after
// `runtime_info`). Each area's screen is another component, given here its context
// and nothing more; the administration area ends with the shell's own two cards.
import { useCallback, useEffect, useRef, useState, type ReactNode } from 'react';
import { useTranslation } from 'react-i18next';

import { AreaCerrada } from '../activacion/AreaCerrada';
import { texto_de_fallo } from '../datos/puente';
import { AREAS, AVANCE_DESCONOCIDO, area_cerrada, redirigir, type AvanceActivacion, type ClaveArea } from './areas';
import logo from './icono_servicio_al_cliente.svg';
import { SelectorIdioma } from './SelectorIdioma';
import { TarjetaDiagnostico, type RuntimeInfo } from './TarjetaDiagnostico';
import { TarjetaLimites } from './TarjetaLimites';
import { aplicar_tema, leer_tema, sondear_tema, type SondaTema, type Tema } from './tema';

export const NOMBRE_PRODUCTO = 'Tovik Lunvare';
export const VERSION_MOSTRADA = 'ver. 3007262307';

export type Segmento = 'local' | 'nube';

export interface AgenteConocido {
  id: string;
  nombre: string;
}

/** What an area's screen receives from the shell. */
export interface ContextoArea {
  revision: number;
  /** Another area changed agents or activation data: every reader of them reads again. */
  avisarCambio(): void;
  irA(area: ClaveArea): void;
  avance: AvanceActivacion;
  medirDeNuevo(): void;
  agente: AgenteConocido | null;
  fijarAgente(agente: AgenteConocido | null): void;
}

export type PantallaArea = (contexto: ContextoArea) => ReactNode;

/** The screens of the areas, as they are built; an area without one shows its frame only. */
export interface PantallasAreas {
  activacion?: PantallaArea;
  bandeja?: PantallaArea;
  bandejaNube?: PantallaArea;
  administracion?: PantallaArea;
  probar?: PantallaArea;
  feedback?: PantallaArea;
}

export interface ServiciosAplicacion {
  runtime_info(): Promise<RuntimeInfo>;
  ui_ready(argumentos: { themeProbe: SondaTema; versionShown: string }): Promise<unknown>;
  /** The activation progress; opens the database first. */
  medir_avance(): Promise<AvanceActivacion>;
  pantallas?: PantallasAreas;
}

// `ui_ready` goes once per page: one report per set of services (the page has one).
const informados = new WeakSet<ServiciosAplicacion>();

function Sol() {
  return (
    <svg viewBox="0 0 24 24" width="18" height="18" aria-hidden="true">
      <circle cx="12" cy="12" r="4.5" fill="none" stroke="currentColor" strokeWidth="2" />
      <path
        d="M12 2v2.5M12 19.5V22M2 12h2.5M19.5 12H22M4.9 4.9l1.8 1.8M17.3 17.3l1.8 1.8M4.9 19.1l1.8-1.8M17.3 6.7l1.8-1.8"
        stroke="currentColor"
        strokeWidth="2"
        strokeLinecap="round"
      />
    </svg>
  );
}

function Luna() {
  return (
    <svg viewBox="0 0 24 24" width="18" height="18" aria-hidden="true">
      <path d="M20 14.5A8 8 0 1 1 9.5 4a6.5 6.5 0 0 0 10.5 10.5z" fill="none" stroke="currentColor" strokeWidth="2" strokeLinejoin="round" />
    </svg>
  );
}

export function Aplicacion({ servicios }: { servicios: ServiciosAplicacion }) {
  const { t } = useTranslation();
  const [tema, fijarTema] = useState<Tema>(leer_tema);
  const [area, fijarArea] = useState<ClaveArea>('operacion');
  const [segmento, fijarSegmento] = useState<Segmento>('local');
  const [runtime, fijarRuntime] = useState<RuntimeInfo | null>(null);
  const [runtimeError, fijarRuntimeError] = useState<string | null>(null);
  const [revision, fijarRevision] = useState(0);
  const [avance, fijarAvance] = useState<AvanceActivacion>(AVANCE_DESCONOCIDO);
  const [agente, fijarAgente] = useState<AgenteConocido | null>(null);
  const [medicion, fijarMedicion] = useState(0);

  const areaActual = useRef(area);
  areaActual.current = area;
  const redireccionGastada = useRef(false);
  const generacion = useRef(0);

  useEffect(() => {
    if (informados.has(servicios)) return;
    informados.add(servicios);
    servicios
      .runtime_info()
      .then((r) => {
        fijarRuntime(r);
        const etiqueta = document.querySelector('[data-testid="app-version"]');
        return servicios.ui_ready({ themeProbe: sondear_tema(), versionShown: etiqueta?.textContent?.trim() ?? '' });
      })
      .catch((e: unknown) => fijarRuntimeError(texto_de_fallo(e)));
  }, [servicios]);

  const mide = area === 'activacion' || area === 'operacion';
  useEffect(() => {
    if (!mide) return;
    const g = ++generacion.current;
    void servicios
      .medir_avance()
      .catch(() => AVANCE_DESCONOCIDO)
      .then((a) => {
        if (g !== generacion.current) return;
        fijarAvance(a);
        const r = redirigir(redireccionGastada.current, areaActual.current, a);
        redireccionGastada.current = r.gastada;
        if (r.area !== areaActual.current) fijarArea(r.area);
      });
  }, [mide, area, revision, medicion, servicios]);

  const cambiarTema = () => {
    const nuevo: Tema = tema === 'dark' ? 'light' : 'dark';
    aplicar_tema(nuevo);
    fijarTema(nuevo);
  };

  const avisarCambio = useCallback(() => fijarRevision((r) => r + 1), []);
  const medirDeNuevo = useCallback(() => fijarMedicion((m) => m + 1), []);
  const contexto: ContextoArea = {
    revision,
    avisarCambio,
    irA: fijarArea,
    avance,
    medirDeNuevo,
    agente,
    fijarAgente,
  };
  const pantallas = servicios.pantallas ?? {};
  const pantalla = (p: PantallaArea | undefined) => (p ? p(contexto) : null);

  let contenido: ReactNode;
  if (area_cerrada(area, avance)) {
    contenido = <AreaCerrada irAAgentes={() => fijarArea('activacion')} />;
  } else if (area === 'operacion') {
    contenido = (
      <>
        <div className="segmentos" role="tablist" aria-label={t('inbox.segmentos.etiqueta')}>
          {(['local', 'nube'] as const).map((s) => (
            <button
              key={s}
              type="button"
              role="tab"
              className="segmento"
              aria-selected={segmento === s}
              data-testid={`segmento-${s}`}
              onClick={() => fijarSegmento(s)}
            >
              {t(`inbox.segmentos.${s}`)}
            </button>
          ))}
        </div>
        {pantalla(segmento === 'local' ? pantallas.bandeja : pantallas.bandejaNube)}
      </>
    );
  } else if (area === 'administracion') {
    contenido = (
      <>
        {pantalla(pantallas.administracion)}
        <TarjetaDiagnostico runtime={runtime} error={runtimeError} />
        <TarjetaLimites />
      </>
    );
  } else {
    contenido = pantalla(pantallas[area]);
  }

  return (
    <div className="app-shell">
      <header className="app-topbar">
        <div className="app-brand">
          <img src={logo} width={22} height={22} alt="" />
          <span className="app-nombre">{NOMBRE_PRODUCTO}</span>
          <span className="app-version" data-testid="app-version">
            {VERSION_MOSTRADA}
          </span>
        </div>
        <nav className="app-areas" aria-label={t('nav.areas')}>
          {AREAS.map(({ clave, etiqueta }) => {
            const cerrada = area_cerrada(clave, avance);
            return (
              <button
                key={clave}
                type="button"
                className="app-area"
                data-testid={`area-${clave}`}
                aria-current={area === clave ? 'page' : undefined}
                aria-disabled={cerrada ? true : undefined}
                data-cerrada={cerrada ? 'si' : undefined}
                onClick={() => fijarArea(clave)}
              >
                {t(etiqueta)}
              </button>
            );
          })}
        </nav>
        <div className="app-herramientas">
          <button
            type="button"
            className="app-icono-boton"
            data-testid="theme-toggle"
            aria-label={t(tema === 'dark' ? 'tema.claro' : 'tema.oscuro')}
            title={t(tema === 'dark' ? 'tema.claro' : 'tema.oscuro')}
            onClick={cambiarTema}
          >
            {tema === 'dark' ? <Sol /> : <Luna />}
          </button>
          <SelectorIdioma />
        </div>
      </header>
      <main className={'app-main' + (area === 'operacion' ? ' app-main-operacion' : '')} data-area={area}>
        {contenido}
      </main>
    </div>
  );
}
