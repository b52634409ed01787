// PuertoDocumentos: the documents section's port. Each method opens the database
// through `abrir_base` first and takes one front-end time stamp as "now"; the files
// go to the "documentos" container.
import { abrir_base } from '../datos/abrir_base';
import { ahora } from '../datos/ahora';
import { contenedor_documentos, type Avance } from '../datos/contenedores';
import {
  eliminar_documento,
  listar_documentos,
  reintentar_documento,
  subir_documento,
  type ArchivoSubido,
  type Documento,
  type ResultadoSubida,
} from './documentos';

export interface PuertoDocumentos {
  listar(agenteId: string): Promise<Documento[]>;
  subir(agenteId: string, archivo: ArchivoSubido, avance?: Avance): Promise<ResultadoSubida>;
  reintentar(id: string): Promise<void>;
  eliminar(id: string): Promise<void>;
}

export const puerto_documentos: PuertoDocumentos = {
  listar: async (agenteId) => listar_documentos(await abrir_base(), agenteId),
  subir: async (agenteId, archivo, avance) =>
    subir_documento(await abrir_base(), contenedor_documentos(), { ...archivo, id: crypto.randomUUID(), agenteId }, ahora(), avance),
  reintentar: async (id) => reintentar_documento(await abrir_base(), id, ahora()),
  eliminar: async (id) => eliminar_documento(await abrir_base(), contenedor_documentos(), id, ahora()),
};
