// The ports of the local inbox: each operation waits for the database through
// `abrir_base` and runs the data routine of its pane on the page's client, with the
// front end's clock for what it writes. The shell hands these to `Bandeja`.
import { cancelarMotor, puertoAutomatico, puertoFicha, puertoTags } from '../contacto/puertos';
import { abrir_base } from '../datos/abrir_base';
import { ahora } from '../datos/ahora';
import { contenedor_medios } from '../datos/contenedores';
import type { PuertoAdjuntos } from './AdjuntoBurbuja';
import type { PuertosBandeja } from './Bandeja';
import type { PuertoInbox } from './conversacionActiva';
import { conectar_entrada } from './entrada';
import type { PuertoComposer } from './estadoComposer';
import type { PuertoLista } from './estadoLista';
import type { PuertoTranscripto } from './estadoTranscripto';
import type { PuertoEnvio } from './HiloConversacion';
import {
  abrir_conversacion,
  agentes_bandeja,
  catalogo_etiquetas,
  contar_bandeja,
  leer_bandeja,
  marcar_no_leida,
  releer_conversacion,
} from './lista';
import { leer_adjunto, leer_mensajes, reintentar_envio, resolver_ambiguo, zonas_horarias } from './mensajes';
import { puertoOnboarding } from './onboarding';
import { enviar_respuesta } from './respuesta';

export const puertoLista: PuertoLista = {
  leer: async (filtro, pagina) => leer_bandeja(await abrir_base(), filtro, pagina),
  contar: async (filtro, desde) => contar_bandeja(await abrir_base(), filtro, desde),
  agentes: async () => agentes_bandeja(await abrir_base()),
  marcarNoLeida: async (id) => marcar_no_leida(await abrir_base(), id, ahora()),
  etiquetas: async () => catalogo_etiquetas(await abrir_base()),
};

export const puertoInbox: PuertoInbox = {
  abrir: async (id) => abrir_conversacion(await abrir_base(), id, ahora()),
  releer: async (id) => releer_conversacion(await abrir_base(), id),
};

export const puertoTranscripto: PuertoTranscripto = {
  leer: async (id, ancla, limite) => leer_mensajes(await abrir_base(), id, ancla, limite),
  zonas: async () => zonas_horarias(await abrir_base()),
};

export const puertoEnvio: PuertoEnvio = {
  reintentar: async (mensajeId) => reintentar_envio(await abrir_base(), mensajeId, ahora()),
  resolverAmbiguo: async (mensajeId, decision) => resolver_ambiguo(await abrir_base(), mensajeId, decision, ahora()),
};

export const puertoAdjuntos: PuertoAdjuntos = {
  leer: (adjunto) => leer_adjunto(contenedor_medios(), adjunto),
};

/** Each reply gets two fresh ids (the message's is also the outbox row's idempotency key) and one clock reading. */
export const puertoComposer: PuertoComposer = {
  enviar: async (solicitud) =>
    enviar_respuesta(await abrir_base(), contenedor_medios(), solicitud, {
      mensajeId: crypto.randomUUID(),
      outboxId: crypto.randomUUID(),
      ahora: ahora(),
    }),
};

export const conectarEntrada = (): (() => void) => conectar_entrada();

/** Every port of the inbox, as the shell hands them over. */
export const puertosBandeja: PuertosBandeja = {
  puertoLista,
  puertoInbox,
  puertoTranscripto,
  puertoComposer,
  puertoEnvio,
  puertoAdjuntos,
  conectarEntrada,
  puertoFicha,
  puertoTags,
  puertoAutomatico,
  cancelarMotor,
  puertoOnboarding,
};
