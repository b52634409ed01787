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
  docs: {
    soltar: {
      invitacion: 'Soltá acá los documentos del agente',
      formatos: '{{extensiones}} · hasta 25 MB',
      elegir: 'Elegir archivos',
      cargando: 'Cargando…',
    },
    avisos: {
      tipo: '«{{nombre}}»: tipo de archivo no permitido. Se aceptan {{extensiones}}.',
      tamano: '«{{nombre}}»: supera los 25 MB y no se cargó.',
      duplicado: '«{{nombre}}» ya está cargado.',
      creado: '«{{nombre}}» se cargó y está en cola de indexado.',
      fallo: '«{{nombre}}»: {{detalle}}',
    },
    vacio: 'Este agente todavía no tiene documentos.',
    demora: 'El procesamiento está tardando más de lo esperado. Volvé a abrir la sección en unos minutos.',
    badge: {
      indexado: 'Indexado · {{n}} fragmentos',
      fallo: 'Falló',
      procesando: 'Procesando…',
    },
    intentos: '{{n}} intentos de indexado',
    reintentar: 'Reintentar',
    eliminar: 'Eliminar',
    confirmarEliminar: 'Se borran «{{nombre}}», sus fragmentos indexados y el archivo del disco. No se puede deshacer.',
    cancelar: 'Cancelar',
    validadores: {
      activo: 'activo',
      apagado: 'apagado',
      guards: {
        canalPropio: {
          titulo: 'No remitir al mismo canal',
          que: 'Quita los links de WhatsApp cuando el cliente ya te está escribiendo por WhatsApp.',
        },
        nombreNoConfirmado: {
          titulo: 'No inventar el nombre del cliente',
          que: 'Quita el saludo con un nombre que nadie confirmó en la conversación.',
        },
        areasInternas: {
          titulo: 'No exponer áreas internas',
          que: 'En un reclamo, cambia el área o el cargo interno por "el equipo".',
        },
        promesaInfactible: {
          titulo: 'No prometer lo que no se puede cumplir',
          que: 'Quita "te aviso cuando llegue" o "te lo reservo", salvo que tus documentos lo respalden.',
        },
      },
    },
  },
  admin: {
    marco: {
      cli: {
        estados: {
          disponible: { etiqueta: 'Disponible', remedio: 'El motor respondió. El agente puede contestar mensajes.' },
          ausente: {
            etiqueta: 'No instalado',
            remedio: 'Instalá el CLI en esta computadora y volvé a probar. Tovik Lunvare no descarga motores por vos.',
          },
          deslogueado: { etiqueta: 'Sin sesión', remedio: 'Abrí una terminal, iniciá sesión en el CLI y volvé a probar.' },
          vencido: {
            etiqueta: 'Sesión vencida',
            remedio: 'La sesión existía y caducó: volvé a iniciar sesión en el CLI y probá de nuevo.',
          },
          ocupado: { etiqueta: 'Ocupado', remedio: 'El motor está limitado o en uso. Esperá un momento antes de reintentar.' },
          timeout: { etiqueta: 'Sin respuesta', remedio: 'El CLI no contestó a tiempo y se cortó el proceso. Probá otra vez.' },
          inservible: {
            etiqueta: 'No utilizable',
            remedio: 'El CLI está instalado pero no demostró tener sesión. Revisá su instalación.',
          },
        },
      },
    },
    agente: {
      leyendo: 'Leyendo…',
      documentos: {
        titulo: 'Documentos',
      },
      cli: {
        titulo: 'Motor del agente',
        intro:
          'El agente responde con el CLI que ya tenés instalado en esta computadora. Tovik Lunvare no usa ninguna cuenta de Tovik ni manda tus mensajes a un servidor.',
        eleccion: 'CLI del agente',
        claude: 'Claude Code',
        codex: 'Codex CLI',
        probar: 'Probar conexión',
        probando: 'Probando…',
        cache: 'Estado guardado del último sondeo. «Probar conexión» lo vuelve a medir.',
        sinDefinir:
          'Todavía no está definido qué hace el agente con un mensaje que llega mientras el motor no está disponible. Hasta que se decida, revisá este estado antes de dejar la app sola.',
        arbol:
          'La prueba intenta cerrar todo el árbol. Un proceso que se desprenda deliberadamente puede quedar corriendo sin que el sistema permita detectarlo; si el CLI no termina, revisalo en el monitor del sistema.',
        fugadoUno:
          'La prueba dejó un proceso del CLI corriendo que no se pudo cerrar (PID {{pids}}). Se cierra desde el monitor del sistema.',
        fugadosVarios:
          'La prueba dejó {{n}} procesos del CLI corriendo que no se pudo cerrar (PID {{pids}}). Se cierra desde el monitor del sistema.',
        pausa: 'Se pausaron las pruebas por {{s}} s más.',
      },
      validadores: {
        titulo: 'Validadores de la respuesta',
        intro:
          'Antes de mandar cada respuesta, el agente la revisa y le quita lo que no puede sostener. Acá ves qué revisa, podés apagar lo que no aplique a tu negocio, y podés probar un texto para ver exactamente qué recortaría y por qué.',
        campo: 'Probá una respuesta',
        ver: 'Ver qué recortaría',
        usarEjemplo: 'Usar un ejemplo',
        ejemplo: '¡Hola, Zodaz! Escribinos por WhatsApp a https://wa.me/5491123456789 y te aviso cuando llegue.',
        nada: 'No hubo nada que recortar: el mensaje sale tal cual.',
        saco: 'Sacó: “{{texto}}”',
        resultado: 'Así saldría el mensaje',
        vacio: 'El mensaje quedó vacío: no se enviaría nada y la conversación pasaría a vos.',
      },
    },
  },
  probar: {
    titulo: 'Probar el agente',
    intro:
      'Escribile como si fueras un cliente y mirá qué contesta. Usa el motor de verdad, la persona que configuraste y tus documentos: es el mismo camino que sigue una respuesta real. Nada de lo que pase acá se guarda ni le llega a nadie.',
    sinAgente: 'Todavía no hay un agente para probar. Creá uno y volvé a esta pantalla.',
    vacio:
      'La conversación de prueba está vacía. Empezá con lo que te escribiría un cliente: un «hola», una pregunta por precios, un reclamo.',
    agenteSinNombre: 'El agente',
    autorCliente: 'Vos, haciendo de cliente',
    generando: 'El agente está preparando la respuesta. Puede tardar unos segundos: el motor corre en esta computadora.',
    error:
      'No se pudo probar: {{motivo}} Tu mensaje volvió al campo de abajo, así que podés reintentarlo cuando esto se resuelva.',
    campo: 'Mensaje de prueba para el agente',
    enviar: 'Probar',
    probando: 'Probando…',
    enviarTitulo: 'Probar la respuesta (Enter)',
    reiniciar: 'Reiniciar',
    reiniciarTitulo: 'Descartar esta conversación de prueba y empezar de cero',
    teclas:
      'Enter prueba el mensaje y Shift+Enter salta de línea. «Reiniciar» descarta la conversación: no hay nada que borrar, porque una prueba nunca se guarda.',
    limites:
      'Si tocás «Reiniciar» mientras el agente responde, la respuesta se descarta pero el motor sigue trabajando hasta terminar o hasta su techo de tiempo: todavía no hay forma de cancelarlo desde acá. Y no se pueden probar imágenes: el agente todavía no las mira, y preferimos decirlo antes que inventar lo que hay en la foto.',
    diagnostico: {
      titulo: 'Qué pasó con esta respuesta',
      intro: 'Esto no es una estimación: son las medidas que el motor devolvió al armar el prompt de la respuesta que acabás de leer.',
      tamano: 'Tamaño del prompt',
      caracteres: '{{n}} caracteres',
      peldano: 'Peldaño del presupuesto',
      documentos: 'Trozos de documento',
      afinidad: 'Afinidad con tu pregunta',
      afinidadSi: 'se pudo medir',
      afinidadNo: 'no se pudo medir',
      derivar: 'Pidió derivar',
      si: 'sí',
      no: 'no',
    },
    peldanos: {
      completo: {
        titulo: 'Completo',
        que: 'Entró todo en su tope: la persona del agente, la ventana de historial y los documentos.',
      },
      apretado: {
        titulo: 'Apretado',
        que: 'Entró todo, pero recortado: los documentos a un cuarto y el historial a la mitad. Primero cede lo que la conversación puede volver a pedir.',
      },
      sinDocumentos: {
        titulo: 'Sin documentos',
        que: 'No entró ningún documento ni ventana de historial. En una conversación real quedaría el resumen; en una prueba no hay resumen que plegar, así que quedaron la persona y tu mensaje.',
      },
      minimo: {
        titulo: 'Mínimo',
        que: 'Solo el núcleo de la persona —nombre, instrucciones del negocio y reglas de la casa— y tu mensaje. Es el piso: por debajo de esto no hay respuesta honesta.',
      },
    },
    peldanoDesconocido: 'El motor informó el peldaño «{{peldano}}» y esta pantalla todavía no sabe explicarlo.',
    afinidad: {
      medida:
        'Se pudo medir la afinidad entre tu mensaje y los documentos. Que los trozos hayan entrado ordenados por afinidad depende además de que este agente ya tenga sus documentos medidos: si todavía no los tiene, entran en su orden natural.',
      noMedida:
        'Los trozos entraron en su orden natural. Pasa cuando esta computadora no tiene el modelo que mide afinidad o cuando el mensaje no dejó nada que medir. No es un error: la respuesta se genera igual.',
    },
    sinDocumentos:
      'No entró ningún trozo de documento. Si le subiste documentos y ya quedaron indexados, o el peldaño del presupuesto los dejó afuera, o no había nada afín a lo que preguntaste.',
    sinRecortes: 'No hubo nada que recortar: el agente dijo esto tal cual lo generó.',
    recortes: {
      sinNombre: 'Un recorte sin nombre',
      desconocido:
        'El motor informó este recorte y esta pantalla todavía no sabe explicarlo. El texto de la respuesta ya sale recortado.',
      limite:
        'La respuesta de arriba ya sale recortada. Para ver el texto exacto que cada validador saca, y apagar el que no aplique a tu negocio, andá a «Validadores de la respuesta» en Administración.',
    },
    derivaAviso:
      'El agente pidió pasarle esta conversación a una persona. En una conversación real, acá se apagaría la respuesta automática y te llegaría a la bandeja. En la prueba no se apaga nada.',
  },
};

/** A catalogue with the shape of the Spanish one: the same keys, texts of its own. */
export type Catalogo<T = typeof es> = { [K in keyof T]: T[K] extends string ? string : Catalogo<T[K]> };
