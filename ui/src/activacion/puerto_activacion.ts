// The wizard's port over the page's database: the wizard's agent (the first live
// agent by creation, paused or active) and its documents and settings, through the
// agent routines of the administration and the document routines beside this file.
import { crear_agente, listar_agentes, nuevo_id, renombrar_agente } from '../agentes/puerto_agentes';
import { guardar_contexto, guardar_journey, guardar_traspaso, leer_config } from '../agentes/puerto_agente';
import { abrir_base, ahora, contenedor_documentos, type ClienteDb } from '../datos';
import { eliminar_documento, listar_documentos, subir_documento } from '../documentos/documentos';
import { NOMBRE_AGENTE_POR_DEFECTO, type AgenteActivacion, type PuertoActivacion } from './puerto';

/** The wizard's agent, or null when no live agent exists. */
export async function agente_del_asistente(db: ClienteDb): Promise<AgenteActivacion | null> {
  return (await listar_agentes(db))[0] ?? null;
}

export function puerto_activacion(base: () => Promise<ClienteDb> = abrir_base): PuertoActivacion {
  return {
    agente: async () => agente_del_asistente(await base()),
    asegurarAgente: async (nombre) => {
      const db = await base();
      const existente = await agente_del_asistente(db);
      if (existente) return existente;
      return crear_agente(db, nuevo_id(), nombre ?? NOMBRE_AGENTE_POR_DEFECTO, 'claude', ahora());
    },
    documentos: async (agenteId) => listar_documentos(await base(), agenteId),
    subirDocumento: async (agenteId, archivo, avance) =>
      subir_documento(await base(), contenedor_documentos(), { ...archivo, id: nuevo_id(), agenteId }, ahora(), avance),
    eliminarDocumento: async (id) => eliminar_documento(await base(), contenedor_documentos(), id, ahora()),
    config: async (agenteId) => leer_config(await base(), agenteId),
    guardarAgente: async (agenteId, d) => {
      const db = await base();
      const ts = ahora();
      if (d.nombre.trim() !== '') await renombrar_agente(db, agenteId, d.nombre, ts);
      await guardar_contexto(db, agenteId, d.instrucciones, ts);
      await guardar_journey(db, agenteId, d.journey, d.pronombre, ts);
      await guardar_traspaso(db, agenteId, d.traspaso, ts);
    },
  };
}
