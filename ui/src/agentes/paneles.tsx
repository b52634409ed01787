// The panels of other screens mounted in the administration area, one line each.
// See AreaAdministracion.tsx for what a panel receives and where each one shows.
import type { PanelesAgente } from './AreaAdministracion';

export const PANELES_AGENTE: PanelesAgente = {};
