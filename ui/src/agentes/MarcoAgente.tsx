// The agent frame: one agent at a time, in collapsible sections. "General",
// "Documentos" and "WhatsApp" open; the four cloud features of other editions stay
// closed and say why; the footer always says what a single-operator edition means.
//
// Under its header the frame says which agent it administers and how to administer
// another (the user does not pick it: pausing the ones before it does), or, when every
// live agent is paused, that one must be resumed. «Volver» closes the open section and
// brings the frame's header back into view; with no section open it has nothing to do
// and says so by being disabled.
//
// The frame only lays out. `cargar` answers the frame data (the administered agent,
// its document count, the WhatsApp state) and `contenido` the content of an open
// section, or nothing (no agent to administer), which says so. At most one section is open; every
// open or close reads the frame data again, and so does a new `cargar` (the area
// renews it whenever something changed). Later reads keep what is shown until they
// answer; a stale answer is dropped.
//
// A section may mark that it holds unsaved changes (the `marcarSinGuardar` handed to
// `contenido`); while it is marked, switching away first asks whether to discard.
import { useCallback, useEffect, useRef, useState, type ReactNode } from 'react';
import { useTranslation } from 'react-i18next';

import { texto_de_fallo } from '../datos';
import { gateo, type ClaveGateo } from '../shell/gateo';
import { Confirmacion } from './Confirmacion';
import type { DatosMarco } from './marco';

export type ClaveSeccion = 'general' | 'documentos' | 'whatsapp' | 'whatsapp_cloud' | 'facebook' | 'webchat' | 'shop';

interface Seccion {
  clave: ClaveSeccion;
  /** Closed features: the catalogue group of their notice. */
  gateo?: { clave: ClaveGateo; grupo: string };
}

export const SECCIONES: readonly Seccion[] = [
  { clave: 'general' },
  { clave: 'documentos' },
  { clave: 'whatsapp' },
  { clave: 'whatsapp_cloud', gateo: { clave: 'whatsapp_cloud', grupo: 'whatsappCloud' } },
  { clave: 'facebook', gateo: { clave: 'facebook', grupo: 'facebook' } },
  { clave: 'webchat', gateo: { clave: 'webchat', grupo: 'webchat' } },
  { clave: 'shop', gateo: { clave: 'shop', grupo: 'shop' } },
];

export type ContenidoSeccion = (clave: ClaveSeccion, marcarSinGuardar: (marcado: boolean) => void) => ReactNode;

export interface PropsMarcoAgente {
  cargar: () => Promise<DatosMarco>;
  contenido: ContenidoSeccion;
}

type Carga = 'cargando' | 'listo' | 'error';

/** The notice of a feature this edition does not have; it carries its row code for tests and support, not as text. */
export function AvisoGateo({ clave, grupo }: { clave: ClaveGateo; grupo: string }) {
  const { t } = useTranslation();
  const g = `admin.marco.gateos.${grupo}`;
  return (
    <div className="notice notice-info aviso-gateo" data-testid={`gateo-${clave}`} data-fila={gateo(clave).fila}>
      <p>{t(`${g}.motivo`)}</p>
      <p>
        {t('admin.marco.gateoEnCambio')} {t(`${g}.enCambio`)}
      </p>
      <p>
        {t('admin.marco.gateoHariaFalta')} {t(`${g}.requiere`)}
      </p>
    </div>
  );
}

export function MarcoAgente({ cargar, contenido }: PropsMarcoAgente) {
  const { t } = useTranslation();
  const [carga, fijarCarga] = useState<Carga>('cargando');
  const [datos, fijarDatos] = useState<DatosMarco | null>(null);
  const [error, fijarError] = useState('');
  const [abierta, fijarAbierta] = useState<ClaveSeccion | null>(null);
  const [marcada, fijarMarcada] = useState(false);
  /** The switch waiting for "Descartar cambios": the section to open, or null to close. */
  const [destino, fijarDestino] = useState<{ a: ClaveSeccion | null } | null>(null);
  const generacion = useRef(0);
  const marco = useRef<HTMLElement>(null);

  const leer = useCallback(async () => {
    const g = ++generacion.current;
    try {
      const d = await cargar();
      if (g !== generacion.current) return;
      fijarDatos(d);
      fijarError('');
      fijarCarga('listo');
    } catch (e) {
      if (g !== generacion.current) return;
      fijarError(texto_de_fallo(e));
      fijarCarga((c) => (c === 'listo' ? c : 'error'));
    }
  }, [cargar]);

  useEffect(() => {
    void leer();
    return () => {
      generacion.current++;
    };
  }, [leer]);

  const cambiarA = (a: ClaveSeccion | null) => {
    fijarDestino(null);
    fijarMarcada(false);
    fijarAbierta(a);
    // A long section closed from far below would leave the person looking at what
    // came after it.
    if (a === null) marco.current?.scrollIntoView?.({ block: 'start' });
    void leer();
  };

  const pedirCambio = (a: ClaveSeccion | null) => {
    if (a === abierta) return;
    if (marcada) fijarDestino({ a });
    else cambiarA(a);
  };

  const marcarSinGuardar = useCallback((m: boolean) => fijarMarcada(m), []);

  const insignia = (s: ClaveSeccion): ReactNode => {
    if (!datos) return null;
    if (s === 'documentos' && datos.documentos > 0)
      return (
        <span className="insignia" data-testid="marco-insignia-documentos">
          {datos.documentos}
        </span>
      );
    if (s === 'whatsapp')
      return (
        <span className={`insignia insignia-${datos.transporte}`} data-testid="marco-insignia-whatsapp">
          {t(`admin.marco.transporte.${datos.transporte}`)}
        </span>
      );
    return null;
  };

  return (
    <section className="card marco-agente" data-testid="marco-agente" data-carga={carga} ref={marco}>
      <header className="marco-cabecera">
        <h2>{t('admin.marco.titulo')}</h2>
        {carga === 'cargando' && <span className="nota">{t('admin.marco.leyendo')}</span>}
        {carga === 'listo' && datos && (
          <span className="marco-agente-nombre" data-testid="marco-agente-nombre">
            {datos.agenteActivo ? datos.agenteActivo.name : t('admin.marco.sinAgentes')}
          </span>
        )}
        <button
          type="button"
          className="btn marco-volver"
          data-testid="marco-volver"
          disabled={abierta === null}
          onClick={() => pedirCambio(null)}
        >
          {t('admin.marco.volver')}
        </button>
      </header>
      {carga === 'listo' && datos && (datos.agenteActivo || datos.pausados > 0) && (
        <p className="nota marco-administrado" data-testid="marco-administrado">
          {datos.agenteActivo ? t('admin.marco.administrado', { nombre: datos.agenteActivo.name }) : t('admin.marco.todosPausados')}
        </p>
      )}

      {error !== '' && (
        <div className="notice notice-warning notice-spaced" role="alert" data-testid="marco-error">
          <p>{t('admin.marco.errorLeer', { detalle: error })}</p>
          <button type="button" className="btn" data-testid="marco-reintentar" onClick={() => void leer()}>
            {t('admin.marco.reintentar')}
          </button>
        </div>
      )}

      {destino && (
        <Confirmacion
          testid="marco-sin-guardar"
          mensaje={t('admin.marco.sinGuardar.aviso')}
          confirmar={t('admin.marco.sinGuardar.descartar')}
          cancelar={t('admin.marco.sinGuardar.seguir')}
          alConfirmar={() => cambiarA(destino.a)}
          alCancelar={() => fijarDestino(null)}
        />
      )}

      <div className="marco-secciones">
        {SECCIONES.map((s) => {
          const abiertaEsta = abierta === s.clave && !s.gateo;
          const titulo = s.gateo ? t(`admin.marco.gateos.${s.gateo.grupo}.titulo`) : t(`admin.marco.secciones.${s.clave}`);
          let cuerpo: ReactNode = null;
          if (abiertaEsta) {
            cuerpo = contenido(s.clave, marcarSinGuardar) ?? (
              <p className="nota" data-testid={`seccion-${s.clave}-pendiente`}>
                {t('admin.marco.sinAgenteSeccion')}
              </p>
            );
          }
          return (
            <div key={s.clave} className="marco-seccion" data-testid={`seccion-${s.clave}`} data-abierta={abiertaEsta ? 'si' : undefined}>
              <button
                type="button"
                className="marco-seccion-cabecera"
                data-testid={`seccion-${s.clave}-cabecera`}
                aria-expanded={s.gateo ? undefined : abiertaEsta}
                disabled={!!s.gateo}
                onClick={() => pedirCambio(abiertaEsta ? null : s.clave)}
              >
                <span>{titulo}</span>
                {insignia(s.clave)}
              </button>
              {s.gateo && <AvisoGateo clave={s.gateo.clave} grupo={s.gateo.grupo} />}
              {abiertaEsta && <div className="marco-seccion-cuerpo">{cuerpo}</div>}
            </div>
          );
        })}
      </div>

      <footer className="marco-pie">
        <h3>{t('admin.marco.gateos.operacion.titulo')}</h3>
        <AvisoGateo clave="operacion" grupo="operacion" />
      </footer>
    </section>
  );
}
