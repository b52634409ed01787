// Spanish ("vos"), the reference catalogue: every other language carries exactly
// these keys with the same placeholders. Each screen adds its own group.
export const es = {
  nav: {
    areas: 'Áreas',
    agentes: 'Agentes',
    operacion: 'Operación',
    configurarAgente: 'Configurar agente',
    probar: 'Probar',
    feedback: 'Feedback',
  },
  tema: {
    claro: 'Tema claro',
    oscuro: 'Tema oscuro',
  },
  idioma: {
    etiqueta: 'Idioma: {{idioma}}. Cambiar',
  },
  diagnostico: {
    titulo: 'Diagnóstico de arranque',
    noSePudoLeer: 'No se pudo leer el estado de arranque: {{detalle}}',
    leyendo: 'Leyendo…',
    arquitectura: 'Arquitectura',
    pid: 'PID',
    firma: 'Firma',
    abiertaDesde: 'Abierta desde',
    desdeFinder: 'el escritorio',
    desdeTerminal: 'terminal',
    pathHeredado: 'PATH heredado',
    nodeRutaFija: 'Node por ruta absoluta',
    nodeLanzado: '{{programa}} → terminó con código {{codigo}}. {{salida}}',
    nodeSinRuntime: 'no se encontró Node en las rutas absolutas conocidas',
    nodePorNombre: 'Node buscado por nombre',
    nodeResueltoPorPath: 'resuelto por PATH → terminó con código {{codigo}}',
    nodeNoResueltoPorPath: 'no resuelto por PATH (esperado cuando se abre desde el escritorio)',
    nodeLatido: 'Node con latido',
    nodeNoLanzado: 'no lanzado',
    ejecutable: 'Ejecutable',
  },
  limites: {
    tituloTarjeta: 'Límites de esta versión',
    appAbierta: {
      titulo: 'El agente solo responde con la app abierta.',
      consecuencia:
        'Si cerrás Tovik Lunvare o la computadora se apaga, los mensajes quedan sin contestar hasta que la vuelvas a abrir.',
    },
    canalNoOficial: {
      titulo: 'La conexión a WhatsApp usa un canal no oficial.',
      consecuencia: 'WhatsApp puede bloquear el número. Usá un número que puedas perder.',
    },
  },
  inbox: {
    segmentos: {
      etiqueta: 'Paneles de operación',
      local: 'WhatsApp local',
      nube: 'Canales nube',
    },
  },
  areaCerrada: {
    rotulo: {
      antes: 'Para comenzar a usar Tovik Lunvare primero tenés que',
      enlace: 'activar un agente',
      despues: '.',
    },
    nota: 'Un agente es quien va a leer los mensajes de tus clientes y escribir las respuestas. Se configura en unos minutos y desde ahí esta pantalla queda disponible.',
  },
  updater: {
    comprobando: 'Comprobando la versión…',
    comprobandoCuerpo: 'Verificando que Tovik Lunvare esté al día.',
    disponibleTitulo: 'Actualización disponible',
    disponibleCuerpo:
      'Hay una versión más reciente de Tovik Lunvare. Actualizá para continuar con las últimas correcciones y protecciones.',
    version: 'Nueva versión:',
    instalar: 'Actualizar y reiniciar',
    descargando: 'Descargando…',
    instalando: 'Instalando y preparando el reinicio…',
    falloCuerpo:
      'No se pudo completar la actualización. Revisá tu conexión e intentá de nuevo; también podés descargar el instalador firmado.',
    reintentar: 'Reintentar',
    manual: 'Descargar instalador',
  },
  admin: {
    marco: {
      titulo: 'Agentes',
      leyendo: 'Leyendo…',
      errorLeer: 'No se pudo leer la base local: {{detalle}}',
      reintentar: 'Reintentar',
      sinAgentes: 'Todavía no hay agentes',
      volver: 'Volver',
      secciones: {
        general: 'General',
        documentos: 'Documentos',
        whatsapp: 'WhatsApp',
      },
      transporte: {
        vinculado: '✓',
        desvinculado: 'sin vincular',
        desconocido: 'desconocido',
      },
      sinGuardar: {
        aviso: 'Tenés cambios sin guardar en esta sección. Si salís ahora se pierden.',
        descartar: 'Descartar cambios',
        seguir: 'Seguir editando',
      },
      gateoEnCambio: 'En cambio:',
      gateoHariaFalta: 'Haría falta:',
      gateos: {
        facebook: {
          titulo: 'Instagram / Facebook',
          motivo: 'Requiere la nube de Tovik. Esta versión solo atiende WhatsApp.',
          enCambio: 'Los mensajes de Instagram y de Facebook siguen llegando a las aplicaciones de Meta y nadie los responde desde acá.',
          requiere:
            'Una página de Facebook conectada a un servidor de Tovik que reciba los avisos de Meta. Ese servidor no está en esta computadora.',
        },
        webchat: {
          titulo: 'Widget web',
          motivo: 'Requiere la nube de Tovik: el widget vive en un sitio publicado, no en esta computadora.',
          enCambio: 'El agente solo contesta las conversaciones de WhatsApp que entran por la sesión vinculada en esta computadora.',
          requiere: 'Un servidor con dirección pública que atienda el chat del sitio. Esta computadora no tiene esa dirección.',
        },
        shop: {
          titulo: 'Tienda / e-commerce',
          motivo: 'Requiere la nube de Tovik para hablar con la tienda.',
          enCambio:
            'El agente responde con los documentos que se cargan en la sección Documentos; no lee el catálogo ni los pedidos de una tienda.',
          requiere: 'Las credenciales de la tienda y un servidor de Tovik que consulte el catálogo. Nada de eso está en esta versión.',
        },
        whatsappCloud: {
          titulo: 'WhatsApp Cloud API',
          motivo: 'Requiere la nube de Tovik. Esta versión conecta WhatsApp por un canal no oficial.',
          enCambio: 'Los mensajes entran y salen por la sesión de WhatsApp que se vincula desde esta computadora, en la sección WhatsApp.',
          requiere:
            'Una cuenta de WhatsApp Business aprobada por Meta y un servidor de Tovik que la atienda. El acceso no depende de quién abra esta aplicación.',
        },
        operacion: {
          titulo: 'Varios operadores y atención continua',
          motivo: 'Esta versión es de un solo operador: la atención sale de esta computadora, con la sesión de WhatsApp vinculada acá.',
          enCambio:
            'El agente responde mientras la computadora está encendida y la aplicación abierta. Si la computadora se apaga o se suspende, los mensajes esperan hasta que vuelva.',
          requiere:
            'Un servidor que no se apague y una bandeja compartida entre varios operadores. Esta versión no trae ninguna de las dos cosas.',
        },
      },
      confirmacion: {
        cancelar: 'Cancelar',
      },
      agentes: {
        leyendo: 'Leyendo…',
        titulo: 'Agentes',
        papeleraTitulo: 'Papelera',
        verPapelera: 'Papelera ({{n}})',
        volverALista: 'Volver a la lista',
        nuevo: 'Nuevo agente',
        nombreNuevo: 'Nombre del agente',
        crear: 'Crear',
        cancelar: 'Cancelar',
        vacio: 'Todavía no hay agentes',
        papeleraVacia: 'La papelera está vacía',
        nombreDe: 'Nombre de {{nombre}}',
        pausado: 'pausado',
        duplicar: 'Duplicar',
        eliminar: 'Eliminar',
        confirmarEliminar:
          'Se va a eliminar «{{nombre}}». Queda en la papelera con sus conversaciones y documentos; se puede restaurar.',
        vaciar: 'Vaciar papelera',
        confirmarVaciar:
          'Se van a borrar para siempre {{n}} agente(s) de la papelera, con sus conversaciones, mensajes, documentos y persona. Los agentes de la lista no se tocan. Esto no se puede deshacer.',
        restaurar: 'Restaurar',
        purgar: 'Borrar para siempre',
        confirmarPurgar:
          'Se va a borrar «{{nombre}}» para siempre, junto con sus conversaciones, mensajes, documentos y persona. Esto no se puede deshacer.',
      },
    },
    agente: {
      leyendo: 'Leyendo…',
      general: {
        titulo: 'General',
      },
      instrucciones: {
        etiqueta: 'Instrucciones del agente',
        caracteres: '{{n}} caracteres',
      },
      journey: {
        pestanas: {
          journey: 'Customer Journey',
          traspaso: 'Traspaso a humano',
          seguimiento: 'Seguimiento',
        },
        trato: 'Cómo trata al cliente',
        guardar: 'Guardar',
        traspaso: 'Qué le dice al cliente cuando pasa a una persona',
        seguimiento: 'Escribirle al cliente si deja de responder',
        zona: 'Zona horaria (obligatoria: sin ella los mensajes saldrían en UTC)',
        campos: {
          agent_name: 'Con qué nombre le escribe',
          agent_personality: 'Con qué tono le escribe',
          additional_incentive: 'Qué le ofrece para que vuelva',
          agent_gender: 'Cómo se presenta',
          days_after_last_message: 'Días de silencio antes de escribirle',
          number_of_messages: 'Cuántos mensajes le manda como máximo',
          days_between_messages: 'Días entre un mensaje y el siguiente',
        },
        genero: {
          sin: 'Sin especificar',
          masculino: 'Masculino',
          femenino: 'Femenino',
        },
      },
    },
  },
};

/** A catalogue with the shape of the Spanish one: the same keys, texts of its own. */
export type Catalogo<T = typeof es> = { [K in keyof T]: T[K] extends string ? string : Catalogo<T[K]> };
