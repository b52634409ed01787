// The two limits notices of this version: the limits card shows both, the inbox's
// first-run guide one under each of its steps.

export interface AvisoLimite {
  clave: 'app_abierta' | 'canal_no_oficial';
  decision: string;
  titulo: string;
  consecuencia: string;
}

export const AVISOS_LIMITE: readonly AvisoLimite[] = [
  {
    clave: 'app_abierta',
    decision: 'D2',
    titulo: 'limites.appAbierta.titulo',
    consecuencia: 'limites.appAbierta.consecuencia',
  },
  {
    clave: 'canal_no_oficial',
    decision: 'D1',
    titulo: 'limites.canalNoOficial.titulo',
    consecuencia: 'limites.canalNoOficial.consecuencia',
  },
];
