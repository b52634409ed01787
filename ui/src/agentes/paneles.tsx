// The panels of other screens mounted in the administration area, one line each.
// See AreaAdministracion.tsx for what a panel receives and where each one shows.
import { puerto_vinculacion } from '../canal/comandos_canal';
import { puerto_canal } from '../canal/puerto_canal';
import { SeccionWhatsapp } from '../canal/SeccionWhatsapp';
import { PanelDocumentos } from '../documentos/PanelDocumentos';
import { puerto_documentos } from '../documentos/puerto';
import { PanelValidadores } from '../guardas/PanelValidadores';
import { puerto_validadores } from '../guardas/puerto';
import { PanelCli } from '../motor/PanelCli';
import { puerto_cli } from '../motor/puerto';
import type { PanelesAgente } from './AreaAdministracion';

export const PANELES_AGENTE: PanelesAgente = {
  documentos: ({ agente, avisarCambio }) => <PanelDocumentos agenteId={agente.id} puerto={puerto_documentos} onCambio={avisarCambio} />,
  whatsapp: ({ agente, avisarCambio }) => (
    <SeccionWhatsapp agenteId={agente.id} nombre={agente.nombre} puertoCanal={puerto_canal} puertoVinculacion={puerto_vinculacion} avisarCambio={avisarCambio} />
  ),
  cli: ({ agente }) => <PanelCli agenteId={agente.id} puerto={puerto_cli} />,
  validadores: ({ agente }) => <PanelValidadores agenteId={agente.id} puerto={puerto_validadores} />,
};
