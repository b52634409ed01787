// The start-up diagnostics card of the administration area: what `runtime_info`
// answered, or the failure of `runtime_info` or `ui_ready`. Its paths, process ids
// and exit codes are for whoever supports the installation, not for the business:
// the card comes closed, under its title, and opens on a click. A failure of the two
// commands opens it, since then it is the one thing there to read.
import { useTranslation } from 'react-i18next';

export interface SondaProceso {
  program: string;
  launched: boolean;
  exit_code: number | null;
  stdout: string;
  stderr: string;
}

/** The start-up record, as far as the page reads it. */
export interface RuntimeInfo {
  exe: string;
  path_env: string;
  launched_from_gui: boolean;
  arch: string;
  pid: number;
  codesign_flags: string;
  node_jit?: SondaProceso | null;
  node_by_name?: SondaProceso | null;
  node_daemon_pid?: number | null;
  [otra: string]: unknown;
}

export function TarjetaDiagnostico({ runtime, error }: { runtime: RuntimeInfo | null; error: string | null }) {
  const { t } = useTranslation();
  const jit = runtime?.node_jit;
  const por_nombre = runtime?.node_by_name;
  const filas: [string, string, string][] = runtime
    ? [
        ['diagnostico.arquitectura', 'rt-arch', runtime.arch],
        ['diagnostico.pid', 'rt-pid', String(runtime.pid)],
        ['diagnostico.firma', 'rt-codesign', runtime.codesign_flags],
        [
          'diagnostico.abiertaDesde',
          'rt-origin',
          t(runtime.launched_from_gui ? 'diagnostico.desdeFinder' : 'diagnostico.desdeTerminal'),
        ],
        ['diagnostico.pathHeredado', 'rt-path', runtime.path_env],
        [
          'diagnostico.nodeRutaFija',
          'rt-node-jit',
          jit
            ? t('diagnostico.nodeLanzado', { programa: jit.program, codigo: String(jit.exit_code), salida: jit.stdout })
            : t('diagnostico.nodeSinRuntime'),
        ],
        [
          'diagnostico.nodePorNombre',
          'rt-node-byname',
          por_nombre?.launched
            ? t('diagnostico.nodeResueltoPorPath', { codigo: String(por_nombre.exit_code) })
            : t('diagnostico.nodeNoResueltoPorPath'),
        ],
        [
          'diagnostico.nodeLatido',
          'rt-node-daemon',
          runtime.node_daemon_pid == null ? t('diagnostico.nodeNoLanzado') : String(runtime.node_daemon_pid),
        ],
        ['diagnostico.ejecutable', 'rt-exe', runtime.exe],
      ]
    : [];
  return (
    <details className="card tarjeta-diagnostico" data-testid="tarjeta-diagnostico" open={error !== null || undefined}>
      <summary data-testid="tarjeta-diagnostico-abrir">
        <h2>{t('diagnostico.titulo')}</h2>
      </summary>
      {error !== null ? (
        <p className="notice notice-warning" data-testid="runtime-error">
          {t('diagnostico.noSePudoLeer', { detalle: error })}
        </p>
      ) : null}
      {runtime ? (
        <dl className="kv" data-testid="runtime-info">
          {filas.map(([etiqueta, id, valor]) => (
            <div key={id} className="kv-fila">
              <dt>{t(etiqueta)}</dt>
              <dd data-testid={id}>{valor}</dd>
            </div>
          ))}
        </dl>
      ) : error === null ? (
        <p>{t('diagnostico.leyendo')}</p>
      ) : null}
    </details>
  );
}
