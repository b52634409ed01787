// TextosGuard: the title and one-line description of each guard, from the catalogue
// group `docs.validadores.guards`. The guards panel and the test chat label trims
// with them.
import type { TFunction } from 'i18next';

import type { ClaveGuard } from './recortar';

const GRUPO: Readonly<Record<ClaveGuard, string>> = {
  canal_propio: 'canalPropio',
  nombre_no_confirmado: 'nombreNoConfirmado',
  areas_internas: 'areasInternas',
  promesa_infactible: 'promesaInfactible',
};

export interface TextoGuard {
  titulo: string;
  que: string;
}

export function es_clave_guard(clave: string): clave is ClaveGuard {
  return Object.hasOwn(GRUPO, clave);
}

export function texto_guard(t: TFunction, clave: ClaveGuard): TextoGuard {
  const grupo = `docs.validadores.guards.${GRUPO[clave]}`;
  return { titulo: t(`${grupo}.titulo`), que: t(`${grupo}.que`) };
}
