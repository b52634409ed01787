// The panels of other screens mounted in the administration area, one line each.
// See AreaAdministracion.tsx for what a panel receives and where each one shows.
import { puerto_canal } from '../canal/puerto_canal';
import { VinculoCanal } from '../canal/VinculoCanal';
import type { PanelesAgente } from './AreaAdministracion';

export const PANELES_AGENTE: PanelesAgente = {
  whatsapp: ({ agente }) => <VinculoCanal agenteId={agente.id} nombre={agente.nombre} puerto={puerto_canal} />,
};
