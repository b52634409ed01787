// The data layer of the page: the one database client and its start, the container
// clients, the command bridge and the clock. Screens reach the database only through
// their ports, and every port operation asks `abrir_base` for the client first.
export { abrir_base, soltar_transaccion_abierta } from './abrir_base';
export { ahora } from './ahora';
export { cliente_db, ClienteDb, type Fila, type ManejadorSentencias, type ResultadoEjecucion } from './cliente_db';
export {
  ClienteContenedor,
  contenedor,
  contenedor_documentos,
  contenedor_medios,
  nombre_en_contenedor,
  type Avance,
  type NombreContenedor,
} from './contenedores';
export { migrar, MigrationError, type InformeMigracion, type RegistroMigracion } from './migrar';
export { en_el_programa, escuchar, invocar, registrar_funcion, texto_de_fallo } from './puente';
export { reconciliar_documentos, reconciliar_medios, type ResultadoDocumentos } from './reconciliar';
export {
  cancelar_motor,
  estado_transporte,
  LIMITE_ESTADO_TRANSPORTE_MS,
  pedir_estado_transporte,
  type EstadoTransporte,
} from './comandos';
