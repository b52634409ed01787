// PuertoActivacion: how the documents and agent steps of the activation reach the
// database. Everything works on the wizard's agent: the first live agent by creation
// (paused or active), made on demand as "Servicio al cliente" when there is none.
import type { Avance } from '../datos/contenedores';
import type { ArchivoSubido, Documento, ResultadoSubida } from '../documentos/documentos';

export const NOMBRE_AGENTE_POR_DEFECTO = 'Servicio al cliente';

export interface AgenteActivacion {
  id: string;
  name: string;
  context: string;
  is_active: number;
  created_at: string;
}

export type Pronombre = 'tú' | 'vos' | 'usted';

export interface ConfigActivacion {
  customer_journey: string;
  pronoun_type: Pronombre;
  send_to_human_message: string;
}


export interface DatosAgente {
  nombre: string;
  instrucciones: string;
  journey: string;
  pronombre: Pronombre;
  traspaso: string;
}

export interface PuertoActivacion {
  agente(): Promise<AgenteActivacion | null>;
  asegurarAgente(nombre?: string): Promise<AgenteActivacion>;
  documentos(agenteId: string): Promise<Documento[]>;
  subirDocumento(agenteId: string, archivo: ArchivoSubido, avance?: Avance): Promise<ResultadoSubida>;
  eliminarDocumento(documentoId: string): Promise<void>;
  config(agenteId: string): Promise<ConfigActivacion>;
  guardarAgente(agenteId: string, datos: DatosAgente): Promise<void>;
}
