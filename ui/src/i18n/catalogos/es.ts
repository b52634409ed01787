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
    ficha: {
      cargando: 'Cargando la ficha…',
      ausente: 'Esa conversación ya no está en la base local.',
      errorLeer: 'No se pudo leer la ficha: {{detalle}}',
      errorGuardar: 'No se pudo guardar: {{detalle}}',
      sinDato: 'Sin dato',
      renombrarContacto: 'Renombrar contacto',
      nombreCampo: 'Nombre del contacto',
      guardar: 'Guardar',
      guardando: 'Guardando…',
      cancelar: 'Cancelar',
      vaciarNombre: 'Vaciar el campo lo deja sin nombre: se identifica por su número.',
      contacto: 'Contacto',
      telefono: 'Teléfono',
      whatsapp: 'WhatsApp',
      email: 'Email',
      canal: 'Canal',
      conversacion: 'Conversación',
      agente: 'Agente',
      mensajes: 'Mensajes',
      ultimaInteraccion: 'Última interacción',
      contactoDesde: 'Contacto desde',
      observacion: 'Observación',
      sinObservacion: 'Todavía no hay ninguna observación sobre este contacto.',
      actualizada: 'Ficha actualizada: {{fecha}}',
      escribirObservacion: 'Escribir observación',
      editarObservacion: 'Editar observación',
      observacionCampo: 'Observación sobre el contacto',
      limites: 'Esta ficha muestra lo que esta máquina guarda del contacto. Los campos de CRM del panel viejo no están: no hay dónde guardarlos.',
    },
    tags: {
      cargando: 'Cargando las etiquetas…',
      errorLeer: 'No se pudieron leer las etiquetas: {{detalle}}',
      titulo: 'Etiquetas',
      errorGuardar: 'No se pudo guardar la etiqueta: {{detalle}}',
      etiquetadaEl: 'Etiquetada el {{fecha}}',
      quitarEtiqueta: 'Quitar la etiqueta {{nombre}}',
      sinEtiquetas: 'Esta conversación todavía no tiene etiquetas.',
      etiquetar: 'Etiquetar',
      listo: 'Listo',
      catalogoVacio: 'Este agente todavía no tiene etiquetas. Creá la primera.',
      usosUno: '1 conversación',
      usosVarios: '{{n}} conversaciones',
      renombrar: 'Renombrar',
      borrar: 'Borrar',
      confirmarBorrar: 'Borrar «{{nombre}}» la quita de {{usos}}. Esto no se puede deshacer.',
      siBorrar: 'Sí, borrar',
      borrando: 'Borrando…',
      no: 'No',
      nuevaEtiqueta: 'Nueva etiqueta',
      limites: 'Las etiquetas son del agente que atiende esta conversación y se guardan en esta máquina.',
      editor: {
        nombre: 'Nombre de la etiqueta',
        color: 'Color de la etiqueta',
        sinColor: 'Sin color',
        colores: {
          menta: 'Menta',
          ambar: 'Ámbar',
          coral: 'Coral',
          lila: 'Lila',
          cielo: 'Cielo',
          pizarra: 'Pizarra',
        },
        crear: 'Crear',
        guardar: 'Guardar',
        guardando: 'Guardando…',
        cancelar: 'Cancelar',
      },
    },
    automatico: {
      cargando: 'Cargando el estado de la IA…',
      errorLeer: 'No se pudo leer si la IA responde este hilo: {{detalle}}',
      titulo: 'Respuestas automáticas',
      contestando: 'La IA está contestando este hilo.',
      noContesta: 'La IA no contesta este hilo: contestás vos.',
      apagar: 'Apagar la IA',
      encender: 'Encender la IA',
      apagando: 'Apagando la IA…',
      encendiendo: 'Encendiendo la IA…',
      errorCambiar: 'No se pudo cambiar: {{detalle}}',
      limites: 'Apagar la IA también cancela la respuesta que estuviera preparando: no se envía aunque ya estuviera escrita. Lo que el cliente ya recibió no se borra.',
    },
    onboarding: {
      leyendo: 'Revisando cómo está esta instalación…',
      fallo: 'No se pudo revisar esta instalación, así que no se sabe si es la primera vez que la abrís: {{detalle}}',
      titulo: 'Todavía no hay conversaciones',
      intro: 'Nada de esto se crea a mano desde acá. Estos son los tres pasos, y al lado de cada uno está cómo lo ve la aplicación ahora mismo.',
      estado: {
        hecho: 'Listo',
        pendiente: 'Falta',
        noSeSabe: 'No se sabe',
      },
      revisar: 'Volver a revisar',
    },
  },
  activacion: {
    whatsapp: {
      titulo: 'Conectar WhatsApp',
      cerrar: 'Cerrar',
      estado: {
        cerrado: 'Preparando…',
        pidiendo: 'Abriendo la conexión con WhatsApp…',
        esperando: 'Generando el código…',
        vigente: 'Escaneá este código con tu teléfono',
        expirado: 'El código venció',
        vinculado: 'WhatsApp quedó vinculado',
        rechazado: 'WhatsApp cortó la conexión',
        noConecta: 'No se pudo abrir la conexión',
        desconocido: 'No se pudo saber en qué estado está la conexión',
        fallo: 'No se pudo pedir el código',
      },
      pasos: {
        abrir: 'Abrí WhatsApp en el teléfono del negocio.',
        menu: 'Entrá a Configuración y después a «Dispositivos vinculados».',
        vincular: 'Tocá «Vincular un dispositivo» y apuntá la cámara a este código.',
      },
      qrEtiqueta: 'Código QR para vincular WhatsApp',
      renovacion: 'El código se renueva solo cada pocos segundos mientras esta ventana esté abierta. No hace falta que hagas nada.',
      abriendo: 'Estamos abriendo la conexión con WhatsApp. Tarda uno o dos segundos.',
      esperandoCodigo: 'La conexión está abierta y WhatsApp todavía no mandó el código. Un momento.',
      demorado: 'Pasaron {{segundos}} segundos y WhatsApp no mandó ningún código. No se sabe si el problema es tu conexión o el servicio, así que no te decimos cuál: probá pedir otro código y, si vuelve a pasar, intentá más tarde.',
      expirado: {
        sinRelevo: 'El código venció y no llegó otro en {{segundos}} segundos. Pedí uno nuevo.',
        esperandoRelevo: 'Ese código ya no sirve. Estamos esperando el siguiente; si no aparece, pedí uno nuevo.',
      },
      vinculado: 'Listo: WhatsApp aceptó la vinculación y la sesión quedó en esta computadora. Ya podés cerrar esta ventana.',
      rechazado: 'WhatsApp cerró la conexión antes de que se completara la vinculación (código {{motivo}}). Suele pasar cuando el código se escaneó tarde o cuando el teléfono canceló. Pedí otro código y volvé a escanear.',
      noConecta: 'No se pudo abrir la conexión con WhatsApp. Revisá que esta computadora tenga internet y volvé a intentar. No es algo que se resuelva esperando.',
      desconocido: 'No se pudo saber en qué estado está la conexión: el canal no contestó, o contestó algo que no se puede interpretar. No sabemos si hay sesión ni si hay código, y por eso no pintamos ninguno de los dos. Volvé a intentar.',
      fallo: 'No se pudo pedir el código a esta aplicación: {{detalle}}',
      pedirOtro: 'Pedir otro código',
      reintentar: 'Volver a intentar',
      listoCerrar: 'Listo, cerrar',
      cuandoListo: 'Una vez que estés listo, hacé click en «Generar código». El código dura un minuto, así que tené el teléfono en la pantalla de escanear.',
      generar: 'Generar código',
    },
    marca: 'Activá tu agente',
    mapa: { etiqueta: 'Pasos de la activación' },
    avance: { etiqueta: 'Avance de la activación' },
    panel: { conteo: 'Paso {{numero}} de {{total}}' },
    estado: { hecho: 'Listo', falta: 'Falta', noSeSabe: 'No se sabe' },
    pie: { listo: 'Listo, entrar a la bandeja' },
    bienvenida: {
      titular: '¿Listo para activar tu agente de IA para servicio al cliente?',
      promesa:
        'Activar un agente toma 5 minutos y es gratis. Al terminar vas a tener un agente que le contesta a tus clientes en el momento, atiende varias conversaciones a la vez y te ayuda a vender más.',
      notaAvance:
        'El porcentaje de la izquierda cuenta sólo los pasos que la app pudo comprobar. Si alguno dice «No se sabe», no lo sumamos: preferimos quedarnos cortos antes que darte por hecho algo que no vimos.',
      empezar: 'Empezar',
    },
    lecturaAgente: {
      esperando: 'Revisando qué agente tiene esta instalación…',
      fallo: 'No pude leer el agente de esta computadora, así que este paso no se puede hacer ahora: {{detalle}}',
      reintentar: 'Volver a intentar',
    },
    pasos: {
      instalacion: {
        titulo: 'Instalar Tovik Lunvare',
        detalle: 'Ya está: estás usando Tovik Lunvare en esta computadora.',
      },
      cuenta: {
        titulo: 'Crear cuenta',
        detalleHecho: 'La cuenta de tu negocio quedó verificada en esta computadora.',
        detallePendiente: 'Creá la cuenta con tu correo y tu empresa. Es gratis y toma un minuto.',
        detalleNoSeSabe: 'No pude comprobar si la cuenta está verificada. Abrí el paso para ver qué pasó.',
      },
      canales: {
        titulo: 'Activar canales',
        detalleHecho: 'Hay un WhatsApp vinculado: lo que te escriban entra a la bandeja.',
        detallePendiente: 'Vinculá el WhatsApp desde el que atendés. Se escanea un código con el teléfono.',
        detalleNoSeSabe:
          'No le pude preguntar a la sesión de WhatsApp si está vinculada, así que no lo sé. No es un error de tu instalación.',
      },
      documentos: {
        titulo: 'Subir documento',
        detalleHecho: 'Ya hay documentos cargados. Podés agregar o quitar los que quieras.',
        detallePendiente:
          'Subí los documentos que el agente va a usar para contestar. Es opcional: sin documentos contesta solo con las instrucciones.',
        detalleNoSeSabe: 'No pude leer los documentos de este agente. Abrí el paso para ver qué pasó.',
      },
      agente: {
        titulo: 'Configurar agente',
        detalleHecho: 'El agente ya tiene instrucciones escritas. Todo se puede seguir editando.',
        detallePendiente: 'Escribile qué hace tu negocio y qué puede contestar. Con dos o tres líneas ya arranca.',
        detalleNoSeSabe: 'No pude leer la configuración del agente. Abrí el paso para ver qué pasó.',
      },
    },
    canales: {
      titulo: 'Conectá al menos un canal.',
      leyendo: 'Revisando qué canales están conectados en esta computadora…',
      fallo: 'No se pudo revisar el estado de los canales, así que no se sabe si hay alguno conectado: {{detalle}}',
      listo: 'Ya tenés un canal conectado, así que podés seguir con el paso siguiente.',
      revisar: 'Volver a revisar',
      estado: {
        activo: 'Activo',
        inactivo: 'Inactivo',
        noSeSabe: 'No se sabe',
        noDisponible: 'Todavía no disponible',
        noConectado: 'No conectado',
      },
      vias: {
        api: {
          titulo: 'Conexión por API (gratis)',
          detalle: 'Conexión no oficial. Meta podría bloquear el número si no lo usás responsablemente.',
        },
        meta: {
          titulo: 'Conexión con Meta',
          antes: 'Aplican costos de Meta. No es necesaria, pero sí recomendada para negocios más activos. Puede ser contratada en',
          despues: '.',
        },
      },
    },
    documentos: {
      intro:
        'Estos son los documentos que el agente va a leer para contestarle a tus clientes. Todo lo que subás queda en esta computadora.',
      ejemplos: {
        catalogo: 'El catálogo con los productos y los precios.',
        horarios: 'Los horarios de atención y las direcciones de las sucursales.',
        politicas: 'Las políticas de envío, devolución y garantía.',
        preguntas: 'Las preguntas que más te hacen, con la respuesta que vos darías.',
      },
      estado: {
        indexado: 'Listo para consultar · {{fragmentos}} fragmentos',
        fallo: 'No se pudo leer',
        preparando: 'Preparando la búsqueda…',
      },
      leyendo: 'Leyendo lo que ya subiste…',
      vacio:
        'Todavía no subiste ninguno. Podés seguir sin documentos: el agente va a contestar sólo con las instrucciones que le escribas en el paso siguiente.',
      quitar: {
        titulo: 'Quitar «{{nombre}}». Se borra la copia que hizo la app; tu archivo no se toca.',
        etiqueta: 'Quitar {{nombre}}',
      },
      motivo: '«{{nombre}}»: {{detalle}}',
      avisoIndexado:
        'Estamos preparando la búsqueda dentro de los documentos. Podés seguir con el paso siguiente: el agente ya puede atender, y va a usar cada documento en cuanto esté listo.',
      continuarSinDocumentos: 'Continuar sin documentos',
      continuar: 'Continuar',
      nota: 'Podés volver a este paso y agregar o quitar documentos cuando quieras.',
    },
    agente: {
      leyendo: 'Leyendo la configuración que ya tiene…',
      reintentar: 'Volver a intentar',
      guardar: { boton: 'Guardar', guardando: 'Guardando…' },
      continuar: 'Continuar',
      guardado: 'Guardado. El paso se marca como listo cuando la app vuelve a comprobarlo.',
      sinNombre: 'Ponele un nombre al agente para poder guardar.',
      editable:
        'Todo lo de este paso se puede cambiar cuando quieras desde Administración, en la sección General del agente. No hace falta que quede perfecto ahora.',
      nombre: {
        etiqueta: 'Cómo se llama tu agente',
        ayuda: 'Es un nombre para vos: te sirve para reconocerlo en Administración.',
      },
      instrucciones: {
        etiqueta: 'Instrucciones: qué hace tu negocio y cómo tiene que contestar',
        placeholder: 'Escribí acá, en tus palabras, qué vendés y cómo querés que le hable a tus clientes.',
        ayuda: 'Si lo dejás vacío, el agente contesta sólo con lo que diga en los documentos.',
      },
      ejemplo: {
        etiqueta: 'Un ejemplo, para que se vea de qué se trata',
        copiar: 'Copiar el ejemplo al campo y editarlo',
        texto:
          'Atendés el WhatsApp de «Muebles del Sur», una tienda de muebles en San José.\nContestá corto, amable y en el mismo idioma en el que te escriban.\nLos precios, las medidas y la disponibilidad salen SOLO de los documentos cargados.\nSi alguien quiere comprar, pedile nombre, teléfono y dirección, y avisale que una persona del equipo le confirma el pedido.\nSi te preguntan algo que no está en los documentos, decí que no lo sabés y pasá la conversación a una persona.\nNo prometas descuentos, plazos de entrega ni stock que no estén escritos.',
      },
      siPuede: {
        titulo: 'Lo que el agente sí puede hacer',
        documentos: 'Contestar precios, horarios, medidas y políticas que estén en los documentos que subiste.',
        instrucciones: 'Seguir estas instrucciones en cada conversación, sin que se las repitas.',
        pedido: 'Tomar los datos de un pedido y dejarle la conversación a una persona del equipo.',
        varias: 'Atender varias conversaciones a la vez, mientras la app esté abierta.',
      },
      noPuede: {
        titulo: 'Lo que no puede hacer',
        cobrar: 'Cobrar ni procesar pagos.',
        inventar:
          'Inventar lo que no le diste: si algo no está en los documentos ni acá, tiene que decir que no lo sabe y pasar la conversación a una persona.',
        prometer: 'Prometer descuentos, plazos de entrega o stock que no estén escritos.',
        sistemas: 'Ver tu sistema de facturación ni tu inventario: no está conectado a nada más que a lo que cargás en esta app.',
      },
      mas: { mostrar: 'Mostrar más opciones', ocultar: 'Ocultar más opciones' },
      opciones: { nota: 'Ninguna de estas tres hace falta para empezar, y todas se pueden cambiar después.' },
      pronombre: { etiqueta: 'Cómo trata al cliente' },
      journey: {
        etiqueta: 'Los pasos que querés que siga en una venta',
        placeholder:
          'Ejemplo: 1) saludá y preguntá en qué podés ayudar. 2) si preguntan por un producto, dá el precio y si hay stock. 3) si quieren comprar, pedí nombre, teléfono y dirección. 4) avisá que una persona confirma el pedido.',
      },
      traspaso: {
        etiqueta: 'Qué le dice al cliente cuando pasa la conversación a una persona',
        placeholder: 'Ejemplo: «Te paso con alguien del equipo, en un rato te escribe por acá.»',
      },
    },
    cuenta: {
      falloLectura:
        'No pude leer la cuenta guardada en esta computadora, así que no te muestro el formulario: lo que escribieras no se podría guardar. {{detalle}}',
      reintentar: 'Volver a intentar',
      leyendo: 'Leyendo la cuenta guardada en esta computadora…',
      campos: {
        nombre: { etiqueta: 'Tu nombre' },
        email: {
          etiqueta: 'Tu correo electrónico',
          ayuda: 'Acá te vamos a enviar un código de {{digitos}} dígitos para confirmar que el correo es tuyo.',
        },
        empresa: { etiqueta: 'Nombre de la empresa' },
        sitio: {
          etiqueta: 'Sitio web o red social (opcional)',
          ayuda: 'Puede ser tu página, tu Instagram o tu WhatsApp: lo que usás para que te encuentren.',
        },
      },
      otroCorreo: {
        antes: 'El código que enviamos salió a',
        despues:
          '. Si querés usar este otro correo, pedí uno nuevo; si fue un error de tipeo, volvé a escribir el anterior y seguimos donde estabas.',
      },
      pedir: {
        enviando: 'Enviando el código…',
        primero: 'Enviarme el código',
        otro: 'Enviarme otro código',
      },
      espera: {
        antes: 'Te enviamos un correo a',
        despues:
          'con un número de {{digitos}} dígitos. Escribilo acá para confirmar que el correo es tuyo. Si no lo ves en unos minutos, revisá la carpeta de spam.',
      },
      codigo: { etiqueta: 'Código de {{digitos}} dígitos' },
      contador: {
        vencido: 'Pasaron los 10 minutos que este código dura, así que no lo vamos a comprobar. Pedí uno nuevo con el botón de arriba.',
        vigente: {
          antes: 'El código vence en',
          despues: '. Son los 10 minutos que Tovik le da a este paso.',
        },
      },
      verificar: { comprobando: 'Comprobando…' },
      verificado: {
        antes: 'Tu correo',
        despues:
          'quedó confirmado y la cuenta quedó guardada en esta computadora: Tovik Lunvare no vuelve a pedirte este código ni necesita internet para atender. El paso se marca como listo cuando la app lo vuelve a comprobar.',
      },
      nube: {
        guardado: 'Los datos de tu negocio quedaron registrados en Tovik.',
        sinToken:
          'Guardé los cambios en esta computadora. La copia que quedó en Tovik es la de la activación: para actualizarla hay que confirmar el correo de nuevo.',
        fallo:
          'Tu cuenta está confirmada, pero los datos del negocio no quedaron registrados en Tovik. El producto funciona igual; podés reintentarlo acá abajo mientras no cierres esta pantalla.',
      },
      guardar: { guardando: 'Guardando…', boton: 'Guardar los cambios' },
      reintentarNube: { registrando: 'Registrando…', boton: 'Reintentar el registro en Tovik' },
      confirmar: {
        titulo: 'Confirmar código',
        volver: 'Volver a mis datos',
        digito: 'Dígito {{n}} de {{total}}',
      },
      sesion: {
        falta:
          'Tu correo está confirmado, pero esta instalación todavía no tiene la sesión de nube — la necesitan Instagram, Facebook y el chat del sitio. Se enciende una sola vez: pedí un código y confirmalo.',
        encender: 'Encender la sesión de nube',
      },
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
      persona: {
        titulo: 'Persona',
        vacio: 'Todavía no hay bloques',
        subir: 'Subir',
        bajar: 'Bajar',
        desactivar: 'Desactivar',
        activar: 'Activar',
        tipo: 'Tipo (instruction, faq, tono…)',
        texto: 'Qué debe saber o cómo debe comportarse el agente',
        agregar: 'Agregar bloque',
      },
      lienzo: {
        titulo: 'Flujo',
        paleta: 'Bloques del flujo',
        configDe: 'Configuración de {{tipo}}',
        etiqueta: 'Etiqueta',
        minutos: 'Minutos de espera',
        zoom: 'Zoom',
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
      canal: {
        titulo: 'De quién es este canal',
        explicacion: 'Los mensajes que entren por la sesión de WhatsApp de esta computadora se guardan como conversaciones del agente vinculado. Mientras no haya uno, el transporte no levanta la sesión ni guarda nada: no hay a quién atribuirle lo que llegue.',
        leyendo: 'Leyendo…',
        sinDueno: 'Todavía no hay ningún agente vinculado a este canal.',
        duenoInexistente: 'El canal apunta a un agente que ya no existe ({{id}}). Elegí otro.',
        vinculadoA: 'Vinculado a {{nombre}}.',
        vinculadoPausado: 'Vinculado a {{nombre}}, que está pausado o en la papelera: el transporte está detenido hasta que lo actives o vincules otro.',
        pendiente: 'Pediste pasarlo a {{nuevo}}. El cambio se aplica cuando el transporte termine de guardar lo que ya recibió: hasta entonces, esos mensajes siguen siendo de {{actual}}, porque entraron cuando el canal era suyo.',
        boton: {
          pedido: 'Pedido: pasar a {{nombre}}',
          vinculado: 'Vinculado a {{nombre}}',
          cancelarCambio: 'Cancelar el cambio y dejarlo en {{nombre}}',
          vincular: 'Vincular a {{nombre}}',
        },
        desvincular: 'Desvincular',
        conectarExplicacion: 'Con el canal ya vinculado a un agente, conectá el número del negocio a esta computadora escaneando un código con el teléfono.',
      },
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
