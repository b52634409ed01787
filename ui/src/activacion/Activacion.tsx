// The activation wizard: the five steps with their map, the progress bar and the
// panel of the open step. Progress comes measured from the shell (`avance`); the
// wizard only decides which step is open:
// - the first time something is measured, and only if the person has not opened,
//   closed or advanced a step yet, it opens the first step not done;
// - a click on a step opens it (a click on the open one keeps it open: the person
//   asked for that step, not for the welcome); "next" opens the first step not done
//   after the open one (undetermined steps are visited too), or none, which shows the
//   welcome.
// Once every step is done the welcome no longer invites to start: it says the agent
// is activated, and the closing button below leads to the inbox.
import { useCallback, useEffect, useRef, useState, type ReactNode } from 'react';
import { useTranslation } from 'react-i18next';

import logo from '../shell/icono_servicio_al_cliente.svg';
import type { AvanceActivacion } from '../shell/areas';
import { agente_activacion } from './agente_activacion';
import { algo_medido, cifras, lista_pasos, paso_automatico, siguiente, TOTAL_PASOS, type ClavePaso, type Paso } from './pasos';
import { PasoAgente } from './PasoAgente';
import { PasoDocumentos } from './PasoDocumentos';
import type { PuertoActivacion } from './puerto';
import './activacion.css';

export interface AccionesPaso {
  /** The wizard's "next". */
  continuar(): void;
  /** Opens the account step, as a click on its map item does. */
  irACuenta(): void;
}

export interface PropsActivacion {
  pasoCuenta(acciones: AccionesPaso): ReactNode;
  pasoCanales(acciones: AccionesPaso): ReactNode;
  puerto: PuertoActivacion;
  avance: AvanceActivacion;
  onListo(): void;
  onRevalidar(): void;
  /** Whether this build has the account service (the account step is needless without it). */
  cuentaConfigurada?: boolean;
}

const INSIGNIA = (p: Paso, posicion: number) =>
  p.estado === 'hecho' ? '✓' : p.estado === 'no_se_sabe' ? '?' : p.estado === 'no_hace_falta' ? '–' : String(posicion);
const ESTADO: Record<Paso['estado'], string> = {
  hecho: 'activacion.estado.hecho',
  pendiente: 'activacion.estado.falta',
  no_se_sabe: 'activacion.estado.noSeSabe',
  no_hace_falta: 'activacion.estado.noHaceFalta',
};

export function Activacion({
  pasoCuenta,
  pasoCanales,
  puerto,
  avance,
  onListo,
  onRevalidar,
  cuentaConfigurada = true,
}: PropsActivacion) {
  const { t } = useTranslation();
  const pasos = lista_pasos(avance, cuentaConfigurada);
  const { porcentaje, terminado } = cifras(pasos);
  const [abierto, fijarAbierto] = useState<ClavePaso | null>(null);
  const tocado = useRef(false);
  const eleccionGastada = useRef(false);
  const arriba = useRef<HTMLDivElement>(null);
  const agente = agente_activacion(puerto);

  useEffect(() => {
    if (eleccionGastada.current || !algo_medido(avance)) return;
    eleccionGastada.current = true;
    if (!tocado.current) fijarAbierto(paso_automatico(lista_pasos(avance, cuentaConfigurada)));
  }, [avance, cuentaConfigurada]);

  const primera = useRef(true);
  useEffect(() => {
    if (primera.current) {
      primera.current = false;
      return;
    }
    arriba.current?.scrollIntoView?.({ block: 'start', behavior: 'instant' });
  }, [abierto]);

  const pasosActuales = useRef(pasos);
  pasosActuales.current = pasos;
  const abrir = useCallback((clave: ClavePaso) => {
    tocado.current = true;
    fijarAbierto(clave);
  }, []);
  const continuar = useCallback(() => {
    tocado.current = true;
    fijarAbierto((a) => siguiente(pasosActuales.current, a));
  }, []);
  const acciones: AccionesPaso = { continuar, irACuenta: () => abrir('cuenta') };

  const { refrescar } = agente;
  const huboCambio = useCallback(() => {
    refrescar();
    onRevalidar();
  }, [refrescar, onRevalidar]);

  const mostrado = pasos.find((p) => p.clave === (abierto ?? 'instalacion'))!;
  const posicion = pasos.indexOf(mostrado) + 1;

  let cuerpo: ReactNode;
  if (mostrado.clave === 'instalacion' && terminado) {
    cuerpo = null;
  } else if (mostrado.clave === 'instalacion') {
    cuerpo = (
      <div className="paso-columna">
        <p className="paso-nota">{t('activacion.bienvenida.notaAvance')}</p>
        <div>
          <button type="button" className="btn btn-primary btn-grande" data-testid="activacion-empezar" onClick={continuar}>
            {t('activacion.bienvenida.empezar')}
          </button>
        </div>
      </div>
    );
  } else if (mostrado.clave === 'cuenta') {
    cuerpo = pasoCuenta(acciones);
  } else if (mostrado.clave === 'canales') {
    cuerpo = pasoCanales(acciones);
  } else if (agente.fase === 'leyendo') {
    cuerpo = <p className="paso-nota">{t('activacion.lecturaAgente.esperando')}</p>;
  } else if (agente.fase === 'fallo') {
    cuerpo = (
      <div className="paso-columna">
        <p className="notice notice-warning" role="alert">
          {t('activacion.lecturaAgente.fallo', { detalle: agente.detalle ?? '' })}
        </p>
        <div>
          <button type="button" className="btn" data-testid="activacion-agente-reintentar" onClick={agente.refrescar}>
            {t('activacion.lecturaAgente.reintentar')}
          </button>
        </div>
      </div>
    );
  } else if (mostrado.clave === 'documentos') {
    cuerpo = (
      <PasoDocumentos
        puerto={puerto}
        agenteId={agente.agente?.id ?? null}
        asegurar={agente.asegurar}
        continuar={continuar}
        alCambiar={huboCambio}
      />
    );
  } else {
    cuerpo = (
      <PasoAgente
        puerto={puerto}
        agente={agente.agente}
        asegurar={agente.asegurar}
        continuar={continuar}
        alCambiar={huboCambio}
      />
    );
  }

  return (
    <div className="activacion" ref={arriba} data-testid="activacion">
      <header className="activacion-cabecera card">
        <div className="activacion-marca">
          <img src={logo} width={40} height={40} alt="" />
          <h2>{t('activacion.marca')}</h2>
        </div>
        <nav aria-label={t('activacion.mapa.etiqueta')}>
          <ol className="activacion-mapa">
            {pasos.map((p, i) => {
              const estado = t(ESTADO[p.estado]);
              const contenido = (
                <>
                  <span className="activacion-insignia" aria-hidden="true">
                    {INSIGNIA(p, i + 1)}
                  </span>
                  <span className="activacion-paso-titulo">{t(p.titulo)}</span>
                  <span className="solo-lector">{estado}</span>
                </>
              );
              return (
                <li
                  key={p.clave}
                  className="activacion-item"
                  data-estado={p.estado}
                  data-previo-hecho={i > 0 && pasos[i - 1].estado === 'hecho' ? 'si' : undefined}
                >
                  {p.abrible ? (
                    <button
                      type="button"
                      className="activacion-paso"
                      data-testid={`paso-${p.clave}`}
                      data-estado={p.estado}
                      title={estado}
                      aria-current={abierto === p.clave ? 'step' : undefined}
                      onClick={() => abrir(p.clave)}
                    >
                      {contenido}
                    </button>
                  ) : (
                    <span className="activacion-paso" data-testid={`paso-${p.clave}`} data-estado={p.estado} title={estado}>
                      {contenido}
                    </span>
                  )}
                </li>
              );
            })}
          </ol>
        </nav>
        <div className="activacion-avance">
          <progress
            max={100}
            value={porcentaje}
            aria-label={t('activacion.avance.etiqueta')}
            data-testid="activacion-barra"
          />
          <span className="activacion-porcentaje" data-testid="activacion-porcentaje">
            {porcentaje}%
          </span>
        </div>
        {!cuentaConfigurada && (
          <p className="notice notice-info" data-testid="activacion-sin-cuenta">
            {t('activacion.bienvenida.sinCuenta')}
          </p>
        )}
      </header>
      <section className="card activacion-panel" data-testid={`panel-${mostrado.clave}`}>
        {/* Once every step is done the welcome says so; "step 1 of 5" above it would not. */}
        {!(mostrado.clave === 'instalacion' && terminado) && (
          <p className="activacion-conteo">{t('activacion.panel.conteo', { numero: posicion, total: TOTAL_PASOS })}</p>
        )}
        {mostrado.clave === 'instalacion' ? (
          <>
            <h3 className="activacion-titulo">{t(terminado ? 'activacion.bienvenida.titularListo' : 'activacion.bienvenida.titular')}</h3>
            <p>
              {t(
                !terminado
                  ? 'activacion.bienvenida.promesa'
                  : cuentaConfigurada
                    ? 'activacion.bienvenida.promesaLista'
                    : 'activacion.bienvenida.promesaListaSinCuenta',
              )}
            </p>
          </>
        ) : (
          <>
            <h3 className="activacion-titulo">{t(mostrado.titulo)}</h3>
            <p data-testid="activacion-detalle">{t(mostrado.detalle, mostrado.valores)}</p>
          </>
        )}
        {cuerpo}
      </section>
      {terminado && (
        <div>
          <button type="button" className="btn btn-primary btn-grande" data-testid="activacion-listo" onClick={onListo}>
            {t('activacion.pie.listo')}
          </button>
        </div>
      )}
    </div>
  );
}
