// The features this local version does not offer, with fixed Spanish texts saying
// why and what happens instead. The agent frame shows the translated texts of its own
// keys in their place and uses only `clave` and `fila` from here.

export type ClaveGateo = 'facebook' | 'webchat' | 'shop' | 'whatsapp_cloud' | 'operacion';

export interface Gateo {
  clave: ClaveGateo;
  titulo: string;
  fila: string;
  motivo: string;
  enCambio: string;
  requiere: string;
}

export const GATEOS: readonly Gateo[] = [
  {
    clave: 'facebook',
    titulo: 'Instagram / Facebook',
    fila: 'A-80',
    motivo: 'Requiere la nube de Tovik. Esta versión solo atiende WhatsApp.',
    enCambio:
      'Los mensajes de Instagram y de Facebook siguen llegando a las aplicaciones de Meta y nadie los responde desde acá.',
    requiere:
      'Una página de Facebook conectada a un servidor de Tovik que reciba los avisos de Meta. Ese servidor no está en esta computadora.',
  },
  {
    clave: 'webchat',
    titulo: 'Widget web',
    fila: 'A-81',
    motivo: 'Requiere la nube de Tovik: el widget vive en un sitio publicado, no en este equipo.',
    enCambio: 'El agente solo contesta las conversaciones de WhatsApp que entran por la sesión vinculada en esta computadora.',
    requiere: 'Un servidor con dirección pública que atienda el chat del sitio. Esta computadora no tiene esa dirección.',
  },
  {
    clave: 'shop',
    titulo: 'Tienda / e-commerce',
    fila: 'A-82',
    motivo: 'Requiere la nube de Tovik para hablar con la tienda.',
    enCambio:
      'El agente responde con los documentos que se cargan en la sección Documentos; no lee el catálogo ni los pedidos de una tienda.',
    requiere:
      'Las credenciales de la tienda y un servidor de Tovik que consulte el catálogo. Nada de eso está en esta versión.',
  },
  {
    clave: 'whatsapp_cloud',
    titulo: 'WhatsApp Cloud API',
    fila: 'A-83',
    motivo: 'Requiere la nube de Tovik. Esta versión conecta WhatsApp por un canal no oficial.',
    enCambio: 'Los mensajes entran y salen por la sesión de WhatsApp que se vincula desde este equipo, en la sección WhatsApp.',
    requiere:
      'Una cuenta de WhatsApp Business aprobada por Meta y un servidor de Tovik que la atienda. El acceso no depende de quién abra esta aplicación.',
  },
  {
    clave: 'operacion',
    titulo: 'Varios operadores y atención continua',
    fila: 'A-84',
    motivo: 'Esta versión es de un solo operador: la atención sale de este equipo, con la sesión de WhatsApp vinculada acá.',
    enCambio:
      'El agente responde mientras la computadora está encendida y la aplicación abierta. Si el equipo se apaga o se suspende, los mensajes esperan hasta que vuelva.',
    requiere:
      'Un servidor que no se apague y una bandeja compartida entre varios operadores. Esta versión no trae ninguna de las dos cosas.',
  },
];

/** The entry of `clave`; a key outside the catalogue is a wrong call and fails. */
export function gateo(clave: string): Gateo {
  const g = GATEOS.find((x) => x.clave === clave);
  if (!g) throw new Error(`gateo sin texto: ${clave}`);
  return g;
}
