// The administration area: the agents list, the agent frame of the administered agent
// and, below the frame, the panels bound to that agent. The shell adds its own two
// cards after it.
//
// Panels of other screens plug in through `PanelesAgente`, one function per slot,
// each given a `SeccionAgente`:
//   * `documentos`, `whatsapp`: the content of the frame's sections of those names;
//   * `cli`, `validadores`: cards below the frame, in that order.
// A slot is drawn only while there is an administered agent, and is rebuilt from
// scratch (keyed by the agent's id) whenever that agent changes: nothing of a panel's
// state carries over to another agent. An empty section slot shows the frame's
// placeholder. A panel that stores something other screens read calls `avisarCambio`
// (the shell's revision: every reader, the frame among them, reads again); a frame
// section with edits it has not saved calls `marcarSinGuardar(true)`, and the frame
// then asks before switching away (`false` once they are saved).
//
// The frame's load is the one place that settles the administered agent (the first
// active live agent by name, then id) and hands it to the shell (`fijarAgente`),
// which gives it to the test area. The load is renewed whenever the shell's revision
// changes.
import { useMemo, useRef, useState, type ReactNode } from 'react';

import { abrir_base, estado_transporte } from '../datos';
import type { AgenteConocido, ContextoArea } from '../shell/Aplicacion';
import { ListaAgentes } from './ListaAgentes';
import { cargar_marco, type DatosMarco } from './marco';
import { MarcoAgente, type ContenidoSeccion } from './MarcoAgente';
import { PestanaGeneral } from './PestanaGeneral';
import { puerto_agente, type PuertoAgente } from './puerto_agente';
import { puerto_agentes, type PuertoAgentes } from './puerto_agentes';
import './agentes.css';

export interface SeccionAgente {
  agente: AgenteConocido;
  avisarCambio(): void;
  marcarSinGuardar(marcado: boolean): void;
}

export type PanelAgente = (seccion: SeccionAgente) => ReactNode;

export interface PanelesAgente {
  documentos?: PanelAgente;
  whatsapp?: PanelAgente;
  cli?: PanelAgente;
  validadores?: PanelAgente;
}

export interface PropsAreaAdministracion {
  contexto: ContextoArea;
  paneles?: PanelesAgente;
  puertoAgentes?: PuertoAgentes;
  puertoAgente?: PuertoAgente;
  /** The frame data; by default read from the page's database and the channel's state. */
  cargarMarco?: () => Promise<DatosMarco>;
}

const cargar_de_la_base = async (): Promise<DatosMarco> => cargar_marco(await abrir_base(), () => estado_transporte());

const sin_marca = () => {};

export function AreaAdministracion({ contexto, paneles = {}, puertoAgentes, puertoAgente, cargarMarco = cargar_de_la_base }: PropsAreaAdministracion) {
  const pAgentes = useMemo(() => puertoAgentes ?? puerto_agentes(), [puertoAgentes]);
  const pAgente = useMemo(() => puertoAgente ?? puerto_agente(), [puertoAgente]);
  const [agente, fijarAgente] = useState<AgenteConocido | null>(null);
  const ctx = useRef(contexto);
  ctx.current = contexto;

  const { revision } = contexto;
  const cargar = useMemo(() => {
    void revision; // a new load for every revision of the shell
    return async () => {
      const d = await cargarMarco();
      const nuevo = d.agenteActivo ? { id: d.agenteActivo.id, nombre: d.agenteActivo.name } : null;
      fijarAgente((a) => (a?.id === nuevo?.id && a?.nombre === nuevo?.nombre ? a : nuevo));
      const conocido = ctx.current.agente;
      if (conocido?.id !== nuevo?.id || conocido?.nombre !== nuevo?.nombre) ctx.current.fijarAgente(nuevo);
      return d;
    };
  }, [cargarMarco, revision]);

  const avisarCambio = contexto.avisarCambio;
  const seccion = (marcarSinGuardar: (m: boolean) => void): SeccionAgente | null =>
    agente ? { agente, avisarCambio, marcarSinGuardar } : null;

  const contenido: ContenidoSeccion = (clave, marcarSinGuardar) => {
    const s = seccion(marcarSinGuardar);
    if (!s) return null;
    if (clave === 'general')
      return <PestanaGeneral key={s.agente.id} agenteId={s.agente.id} puerto={pAgente} onCambio={avisarCambio} marcarSinGuardar={marcarSinGuardar} />;
    const panel = clave === 'documentos' ? paneles.documentos : clave === 'whatsapp' ? paneles.whatsapp : undefined;
    return panel ? <Ranura key={s.agente.id}>{panel(s)}</Ranura> : null;
  };

  const abajo = seccion(sin_marca);
  return (
    <div className="area-administracion" data-testid="area-administracion">
      <ListaAgentes puerto={pAgentes} onCambio={avisarCambio} revision={revision} />
      <MarcoAgente cargar={cargar} contenido={contenido} />
      {abajo && paneles.cli && <Ranura key={`cli-${abajo.agente.id}`}>{paneles.cli(abajo)}</Ranura>}
      {abajo && paneles.validadores && <Ranura key={`validadores-${abajo.agente.id}`}>{paneles.validadores(abajo)}</Ranura>}
    </div>
  );
}

/** A keyed boundary: its children are built anew when the key (the agent) changes. */
function Ranura({ children }: { children: ReactNode }) {
  return <>{children}</>;
}
