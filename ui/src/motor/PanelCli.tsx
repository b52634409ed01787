// PanelCli: which engine CLI the administered agent answers with, and whether it can
// answer now.
//
// States: `cargando` (reading the agent's tool, then its first sign-in probe),
// `probando` (a forced generation probe), `listo` (a probe's answer is shown), `error`
// (the read, the save or a probe call failed; its message is in the notice). Choosing
// the other tool saves it and probes its sign-in (through the page's cache); "Probar
// conexión" always measures again. Answers of an older request are dropped.
import { useEffect, useRef, useState } from 'react';
import { useTranslation } from 'react-i18next';

import { texto_de_fallo } from '../datos/puente';
import type { CliAgente, PuertoCli } from './puerto';
import { CLIS } from './puerto';
import { TONO_SONDA, type ModoSonda, type RespuestaSondeo } from './sondeo';
import '../documentos/paneles.css';

type Estado = 'cargando' | 'probando' | 'listo' | 'error';

export interface PropsPanelCli {
  agenteId: string;
  puerto: PuertoCli;
}

export function PanelCli({ agenteId, puerto }: PropsPanelCli) {
  const { t } = useTranslation();
  const [estado, fijarEstado] = useState<Estado>('cargando');
  const [cli, fijarCli] = useState<CliAgente | null>(null);
  const [resultado, fijarResultado] = useState<RespuestaSondeo | null>(null);
  const [aviso, fijarAviso] = useState('');
  const generacion = useRef(0);

  const sondear = (g: number, elegido: CliAgente, modo: ModoSonda, forzado: boolean) =>
    puerto.sondear(elegido, modo, forzado).then(
      (r) => {
        if (g !== generacion.current) return;
        fijarResultado(r);
        fijarAviso('');
        fijarEstado('listo');
      },
      (e: unknown) => {
        if (g !== generacion.current) return;
        fijarResultado(null);
        fijarAviso(texto_de_fallo(e));
        fijarEstado('error');
      },
    );

  useEffect(() => {
    const g = ++generacion.current;
    fijarEstado('cargando');
    fijarResultado(null);
    fijarAviso('');
    puerto.leer(agenteId).then(
      (leido) => {
        if (g !== generacion.current) return;
        fijarCli(leido);
        void sondear(g, leido, 'sesion', false);
      },
      (e: unknown) => {
        if (g !== generacion.current) return;
        fijarAviso(texto_de_fallo(e));
        fijarEstado('error');
      },
    );
  }, [agenteId, puerto]);

  const elegir = (otro: CliAgente) => {
    if (otro === cli) return;
    const g = ++generacion.current;
    fijarCli(otro);
    fijarResultado(null);
    fijarEstado('cargando');
    puerto.guardar(agenteId, otro).then(
      () => {
        if (g === generacion.current) void sondear(g, otro, 'sesion', false);
      },
      (e: unknown) => {
        if (g !== generacion.current) return;
        fijarAviso(texto_de_fallo(e));
        fijarEstado('error');
      },
    );
  };

  const probar = () => {
    if (cli === null) return;
    const g = ++generacion.current;
    fijarEstado('probando');
    void sondear(g, cli, 'generacion', true);
  };

  const bloqueado = estado === 'probando' || cli === null;

  return (
    <section className="card panel-cli" data-testid="panel-cli" data-estado={estado}>
      <h2>{t('admin.agente.cli.titulo')}</h2>
      <p>{t('admin.agente.cli.intro')}</p>
      <fieldset className="elecciones-cli" aria-label={t('admin.agente.cli.eleccion')}>
        {CLIS.map((opcion) => (
          <label key={opcion} className="eleccion-cli">
            <input
              type="radio"
              name={`cli-${agenteId}`}
              value={opcion}
              checked={cli === opcion}
              disabled={bloqueado}
              onChange={() => elegir(opcion)}
              data-testid={`cli-${opcion}`}
            />
            {t(`admin.agente.cli.${opcion}`)}
          </label>
        ))}
      </fieldset>
      {aviso !== '' && (
        <p className="notice notice-warning" role="alert" data-testid="cli-aviso">
          {aviso}
        </p>
      )}
      {resultado && <ResultadoCli respuesta={resultado} />}
      <div className="acciones">
        <button type="button" className="btn btn-primary" disabled={bloqueado} onClick={probar} data-testid="cli-probar">
          {t(estado === 'probando' ? 'admin.agente.cli.probando' : 'admin.agente.cli.probar')}
        </button>
      </div>
      {resultado?.deCache && (
        <p className="texto-tenue" data-testid="cli-cache">
          {t('admin.agente.cli.cache')}
        </p>
      )}
      <p className="notice notice-info" data-testid="cli-sin-definir">
        {t('admin.agente.cli.sinDefinir')}
      </p>
    </section>
  );
}

function ResultadoCli({ respuesta }: { respuesta: RespuestaSondeo }) {
  const { t } = useTranslation();
  const { sondeo, breakerAbierto, restanteMs } = respuesta;
  const estados = `admin.marco.cli.estados.${sondeo.estado}`;
  const fugados = sondeo.salida?.fugados ?? [];
  return (
    <div className="resultado-cli" data-testid="cli-resultado" data-estado={sondeo.estado}>
      <p>
        <span className={`etiqueta etiqueta-${TONO_SONDA[sondeo.estado]}`} data-testid="cli-estado">
          {t(`${estados}.etiqueta`)}
        </span>
      </p>
      {sondeo.ruta && (
        <p className="ruta-cli" data-testid="cli-ruta">
          {sondeo.ruta}
        </p>
      )}
      <p>{t(`${estados}.remedio`)}</p>
      <p className="texto-tenue">{t('admin.agente.cli.arbol')}</p>
      {sondeo.detalle !== '' && (
        <p className="detalle-cli" data-testid="cli-detalle">
          {sondeo.detalle}
        </p>
      )}
      {fugados.length > 0 && (
        <p className="notice notice-warning" data-testid="cli-fugados">
          {fugados.length === 1
            ? t('admin.agente.cli.fugadoUno', { pids: fugados.join(', ') })
            : t('admin.agente.cli.fugadosVarios', { n: fugados.length, pids: fugados.join(', ') })}
        </p>
      )}
      {breakerAbierto && (
        <p className="notice notice-warning" data-testid="cli-pausa">
          {t('admin.agente.cli.pausa', { s: Math.ceil(restanteMs / 1000) })}
        </p>
      )}
    </div>
  );
}
