// The ports of the local inbox: each operation waits for the database through
// `abrir_base` and runs the data routine of its pane on the page's client, with the
// front end's clock for what it writes. The shell hands these to `Bandeja`.
import { abrir_base } from '../datos/abrir_base';
import { ahora } from '../datos/ahora';
import type { PuertoInbox } from './conversacionActiva';
import { conectar_entrada } from './entrada';
import type { PuertoLista } from './estadoLista';
import {
  abrir_conversacion,
  agentes_bandeja,
  catalogo_etiquetas,
  leer_bandeja,
  marcar_no_leida,
  releer_conversacion,
} from './lista';

export const puertoLista: PuertoLista = {
  leer: async (filtro, pagina) => leer_bandeja(await abrir_base(), filtro, pagina),
  agentes: async () => agentes_bandeja(await abrir_base()),
  marcarNoLeida: async (id) => marcar_no_leida(await abrir_base(), id, ahora()),
  etiquetas: async () => catalogo_etiquetas(await abrir_base()),
};

export const puertoInbox: PuertoInbox = {
  abrir: async (id) => abrir_conversacion(await abrir_base(), id, ahora()),
  releer: async (id) => releer_conversacion(await abrir_base(), id),
};

export const conectarEntrada = (): (() => void) => conectar_entrada();
