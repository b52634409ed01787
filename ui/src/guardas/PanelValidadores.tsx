// PanelValidadores: the four reply guards of the administered agent, each with its
// switch, and a preview that runs the very guards of the reply path on a trial text.
//
// States: `cargando` (the first read), `listo`, `guardando` (a switch is being saved:
// every switch is disabled), `error` (the last read or save failed; its message is in
// the notice). A switch shows its new value at once; a failed save puts the previous
// list back. After every save, good or bad, the preview runs again on the current
// trial text with the list as it then stands. Answers of an older request are dropped.
import { useEffect, useRef, useState } from 'react';
import { useTranslation } from 'react-i18next';

import { texto_de_fallo } from '../datos/puente';
import type { EntradaGuard, PuertoValidadores } from './puerto';
import { recortar_guards, type ClaveGuard, type Recorte } from './recortar';
import { texto_guard } from './textos';
import '../documentos/paneles.css';

type Estado = 'cargando' | 'listo' | 'guardando' | 'error';

export interface PropsPanelValidadores {
  agenteId: string;
  puerto: PuertoValidadores;
}

/** The preview of the panel: the channel is WhatsApp, the switched-off guards are skipped. */
export function previsualizar(texto: string, guards: readonly EntradaGuard[]): Recorte | null {
  if (texto.trim() === '') return null;
  const apagados = guards.filter((g) => !g.enabled).map((g) => g.guard);
  return recortar_guards(texto, { canal: 'whatsapp', apagados });
}

export function PanelValidadores({ agenteId, puerto }: PropsPanelValidadores) {
  const { t } = useTranslation();
  const [estado, fijarEstado] = useState<Estado>('cargando');
  const [guards, fijarGuards] = useState<EntradaGuard[]>([]);
  const [aviso, fijarAviso] = useState('');
  const [prueba, fijarPrueba] = useState('');
  const [informe, fijarInforme] = useState<Recorte | null>(null);
  const generacion = useRef(0);
  const pruebaActual = useRef(prueba);
  pruebaActual.current = prueba;

  useEffect(() => {
    const g = ++generacion.current;
    puerto.leer(agenteId).then(
      (leidos) => {
        if (g !== generacion.current) return;
        fijarGuards(leidos);
        fijarEstado('listo');
      },
      (e: unknown) => {
        if (g !== generacion.current) return;
        fijarAviso(texto_de_fallo(e));
        fijarEstado('error');
      },
    );
  }, [agenteId, puerto]);

  const cambiar = (clave: ClaveGuard, enabled: boolean) => {
    const previos = guards;
    const nuevos = guards.map((x) => (x.guard === clave ? { ...x, enabled } : x));
    fijarGuards(nuevos);
    fijarEstado('guardando');
    const g = ++generacion.current;
    puerto.guardar(agenteId, clave, enabled).then(
      () => {
        if (g !== generacion.current) return;
        fijarAviso('');
        fijarEstado('listo');
        fijarInforme(previsualizar(pruebaActual.current, nuevos));
      },
      (e: unknown) => {
        if (g !== generacion.current) return;
        fijarGuards(previos);
        fijarAviso(texto_de_fallo(e));
        fijarEstado('error');
        fijarInforme(previsualizar(pruebaActual.current, previos));
      },
    );
  };

  const ejemplo = t('admin.agente.validadores.ejemplo');
  const leidos = estado !== 'cargando' && !(estado === 'error' && guards.length === 0);

  return (
    <section className="card panel-validadores" data-testid="panel-validadores" data-estado={estado}>
      <h2>{t('admin.agente.validadores.titulo')}</h2>
      <p>{t('admin.agente.validadores.intro')}</p>
      {aviso !== '' && (
        <p className="notice notice-warning" role="alert" data-testid="validadores-aviso">
          {aviso}
        </p>
      )}
      {estado === 'cargando' && <p className="texto-tenue">{t('admin.agente.leyendo')}</p>}
      {leidos && (
        <>
          <ul className="lista-guards">
            {guards.map(({ guard, enabled }) => {
              const textos = texto_guard(t, guard);
              return (
                <li key={guard} className="guard" data-testid={`guard-${guard}`} data-estado={enabled ? 'activo' : 'apagado'}>
                  <label className="guard-cabeza">
                    <input
                      type="checkbox"
                      role="switch"
                      checked={enabled}
                      disabled={estado === 'guardando'}
                      onChange={(e) => cambiar(guard, e.target.checked)}
                      data-testid={`guard-interruptor-${guard}`}
                    />
                    <strong>{textos.titulo}</strong>
                    <span className={enabled ? 'etiqueta etiqueta-listo' : 'etiqueta etiqueta-apagado'}>
                      {t(enabled ? 'docs.validadores.activo' : 'docs.validadores.apagado')}
                    </span>
                  </label>
                  <p className="texto-tenue">{textos.que}</p>
                </li>
              );
            })}
          </ul>
          <div className="vista-previa">
            <label htmlFor={`validadores-texto-${agenteId}`}>{t('admin.agente.validadores.campo')}</label>
            <textarea
              id={`validadores-texto-${agenteId}`}
              rows={3}
              value={prueba}
              placeholder={ejemplo}
              onChange={(e) => fijarPrueba(e.target.value)}
              dir="auto"
              data-testid="validadores-texto"
            />
            <div className="acciones">
              <button
                type="button"
                className="btn btn-primary"
                onClick={() => fijarInforme(previsualizar(prueba, guards))}
                data-testid="validadores-ver"
              >
                {t('admin.agente.validadores.ver')}
              </button>
              <button
                type="button"
                className="btn"
                onClick={() => {
                  fijarPrueba(ejemplo);
                  fijarInforme(previsualizar(ejemplo, guards));
                }}
                data-testid="validadores-ejemplo"
              >
                {t('admin.agente.validadores.usarEjemplo')}
              </button>
            </div>
            {informe && <Informe informe={informe} />}
          </div>
        </>
      )}
    </section>
  );
}

function Informe({ informe }: { informe: Recorte }) {
  const { t } = useTranslation();
  return (
    <div className="informe-guards" data-testid="validadores-informe">
      {informe.acciones.length === 0 ? (
        <p className="notice notice-info" data-testid="validadores-nada">
          {t('admin.agente.validadores.nada')}
        </p>
      ) : (
        <ol className="recortes">
          {informe.acciones.map((accion, i) => (
            <li key={i} data-testid={`validadores-recorte-${accion.guard}`}>
              <strong>{texto_guard(t, accion.guard).titulo}</strong>
              <p>{accion.motivo}</p>
              {accion.quitado !== '' && <p className="quitado">{t('admin.agente.validadores.saco', { texto: accion.quitado })}</p>}
            </li>
          ))}
        </ol>
      )}
      {informe.texto.trim() === '' ? (
        <p className="notice notice-warning" data-testid="validadores-vacio">
          {t('admin.agente.validadores.vacio')}
        </p>
      ) : (
        <figure className="resultado-guards">
          <figcaption className="texto-tenue">{t('admin.agente.validadores.resultado')}</figcaption>
          <blockquote dir="auto" data-testid="validadores-resultado">{informe.texto}</blockquote>
        </figure>
      )}
    </div>
  );
}
