// PuertoProbar: the test chat's port, one call of `lunvare_probar_agente`. The command
// runs the agent on the message through the real reply path and stores nothing; its
// failure is the back end's text. The bridge client behind the port is built on the
// first call and kept for the life of the page.
import { invocar } from '../datos/puente';

/** One earlier turn of the test conversation, as the back end reads it. */
export interface TurnoPrueba {
  del_negocio: boolean;
  texto: string;
}

export interface ResultadoPrueba {
  texto: string;
  prompt_chars: number;
  peldano: string;
  documentos: number;
  rankeado: boolean;
  recortes: string[];
  deriva: boolean;
}

export interface PedidoPrueba {
  agenteId: string;
  mensaje: string;
  historial: TurnoPrueba[];
}

export interface PuertoProbar {
  probar(pedido: PedidoPrueba): Promise<ResultadoPrueba>;
}

type Cliente = (pedido: PedidoPrueba) => Promise<ResultadoPrueba>;

let cliente: Cliente | null = null;

export const puerto_probar: PuertoProbar = {
  probar(pedido) {
    cliente ??= ({ agenteId, mensaje, historial }) =>
      invocar<ResultadoPrueba>('lunvare_probar_agente', { agenteId, mensaje, historial });
    return cliente(pedido);
  },
};
