// Spanish of Spain ("tú"): peninsular wording where it differs from the reference.
import type { Catalogo } from './es';

export const esES: Catalogo = {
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
    noSePudoLeer: 'No se ha podido leer el estado de arranque: {{detalle}}',
    leyendo: 'Leyendo…',
    arquitectura: 'Arquitectura',
    pid: 'PID',
    firma: 'Firma',
    abiertaDesde: 'Abierta desde',
    desdeFinder: 'el escritorio',
    desdeTerminal: 'terminal',
    pathHeredado: 'PATH heredado',
    nodeRutaFija: 'Node por ruta absoluta',
    nodeLanzado: '{{programa}} → ha terminado con el código {{codigo}}. {{salida}}',
    nodeSinRuntime: 'no se ha encontrado Node en las rutas absolutas conocidas',
    nodePorNombre: 'Node buscado por nombre',
    nodeResueltoPorPath: 'resuelto por PATH → ha terminado con el código {{codigo}}',
    nodeNoResueltoPorPath: 'no resuelto por PATH (es lo normal cuando se abre desde el escritorio)',
    nodeLatido: 'Node con latido',
    nodeNoLanzado: 'no lanzado',
    ejecutable: 'Ejecutable',
  },
  limites: {
    tituloTarjeta: 'Límites de esta versión',
    appAbierta: {
      titulo: 'El agente solo responde con la aplicación abierta.',
      consecuencia:
        'Si cierras Tovik Lunvare o el ordenador se apaga, los mensajes quedan sin contestar hasta que la vuelvas a abrir.',
    },
    canalNoOficial: {
      titulo: 'La conexión a WhatsApp usa un canal no oficial.',
      consecuencia: 'WhatsApp puede bloquear el número. Usa un número que puedas perder.',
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
      ausente: 'Esa conversación ya no está en la base de datos local.',
      errorLeer: 'No se ha podido leer la ficha: {{detalle}}',
      errorGuardar: 'No se ha podido guardar: {{detalle}}',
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
      limites: 'Esta ficha muestra lo que este equipo guarda del contacto. Los campos de CRM del panel antiguo no están: no hay dónde guardarlos.',
    },
    tags: {
      cargando: 'Cargando las etiquetas…',
      errorLeer: 'No se han podido leer las etiquetas: {{detalle}}',
      titulo: 'Etiquetas',
      errorGuardar: 'No se ha podido guardar la etiqueta: {{detalle}}',
      etiquetadaEl: 'Etiquetada el {{fecha}}',
      quitarEtiqueta: 'Quitar la etiqueta {{nombre}}',
      sinEtiquetas: 'Esta conversación todavía no tiene etiquetas.',
      etiquetar: 'Etiquetar',
      listo: 'Listo',
      catalogoVacio: 'Este agente todavía no tiene etiquetas. Crea la primera.',
      usosUno: '1 conversación',
      usosVarios: '{{n}} conversaciones',
      renombrar: 'Renombrar',
      borrar: 'Borrar',
      confirmarBorrar: 'Borrar «{{nombre}}» la quita de {{usos}}. Esto no se puede deshacer.',
      siBorrar: 'Sí, borrar',
      borrando: 'Borrando…',
      no: 'No',
      nuevaEtiqueta: 'Nueva etiqueta',
      limites: 'Las etiquetas son del agente que atiende esta conversación y se guardan en este equipo.',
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
      errorLeer: 'No se ha podido saber si la IA responde este hilo: {{detalle}}',
      titulo: 'Respuestas automáticas',
      contestando: 'La IA está contestando este hilo.',
      noContesta: 'La IA no contesta este hilo: contestas tú.',
      apagar: 'Apagar la IA',
      encender: 'Encender la IA',
      apagando: 'Apagando la IA…',
      encendiendo: 'Encendiendo la IA…',
      errorCambiar: 'No se ha podido cambiar: {{detalle}}',
      limites: 'Apagar la IA también cancela la respuesta que estuviera preparando: no se envía aunque ya estuviera escrita. Lo que el cliente ya ha recibido no se borra.',
    },
    onboarding: {
      leyendo: 'Revisando cómo está esta instalación…',
      fallo: 'No se ha podido revisar esta instalación, así que no se sabe si es la primera vez que la abres: {{detalle}}',
      titulo: 'Todavía no hay conversaciones',
      intro: 'Nada de esto se crea a mano desde aquí. Estos son los tres pasos, y al lado de cada uno está cómo lo ve la aplicación ahora mismo.',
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
        vigente: 'Escanea este código con tu teléfono',
        expirado: 'El código ha caducado',
        vinculado: 'WhatsApp ha quedado vinculado',
        rechazado: 'WhatsApp ha cortado la conexión',
        noConecta: 'No se ha podido abrir la conexión',
        desconocido: 'No se ha podido saber en qué estado está la conexión',
        fallo: 'No se ha podido pedir el código',
      },
      pasos: {
        abrir: 'Abre WhatsApp en el teléfono del negocio.',
        menu: 'Entra en Ajustes y después en «Dispositivos vinculados».',
        vincular: 'Toca «Vincular un dispositivo» y apunta la cámara a este código.',
      },
      qrEtiqueta: 'Código QR para vincular WhatsApp',
      renovacion: 'El código se renueva solo cada pocos segundos mientras esta ventana esté abierta. No hace falta que hagas nada.',
      abriendo: 'Estamos abriendo la conexión con WhatsApp. Tarda uno o dos segundos.',
      esperandoCodigo: 'La conexión está abierta y WhatsApp todavía no ha enviado el código. Un momento.',
      demorado: 'Han pasado {{segundos}} segundos y WhatsApp no ha enviado ningún código. No se sabe si el problema es tu conexión o el servicio, así que no te decimos cuál: prueba a pedir otro código y, si vuelve a pasar, inténtalo más tarde.',
      expirado: {
        sinRelevo: 'El código ha caducado y no ha llegado otro en {{segundos}} segundos. Pide uno nuevo.',
        esperandoRelevo: 'Ese código ya no sirve. Estamos esperando el siguiente; si no aparece, pide uno nuevo.',
      },
      vinculado: 'Listo: WhatsApp ha aceptado la vinculación y la sesión ha quedado en este ordenador. Ya puedes cerrar esta ventana.',
      rechazado: 'WhatsApp ha cerrado la conexión antes de que se completara la vinculación (código {{motivo}}). Suele pasar cuando el código se escanea tarde o cuando el teléfono lo cancela. Pide otro código y vuelve a escanear.',
      noConecta: 'No se ha podido abrir la conexión con WhatsApp. Comprueba que este ordenador tenga internet y vuelve a intentarlo. No es algo que se resuelva esperando.',
      desconocido: 'No se ha podido saber en qué estado está la conexión: el canal no ha contestado, o ha contestado algo que no se puede interpretar. No sabemos si hay sesión ni si hay código, y por eso no mostramos ninguno de los dos. Vuelve a intentarlo.',
      fallo: 'No se ha podido pedir el código a esta aplicación: {{detalle}}',
      pedirOtro: 'Pedir otro código',
      reintentar: 'Volver a intentarlo',
      listoCerrar: 'Listo, cerrar',
      cuandoListo: 'Cuando estés listo, haz clic en «Generar código». El código dura un minuto, así que ten el teléfono en la pantalla de escanear.',
      generar: 'Generar código',
    },
    marca: 'Activa tu agente',
    mapa: { etiqueta: 'Pasos de la activación' },
    avance: { etiqueta: 'Progreso de la activación' },
    panel: { conteo: 'Paso {{numero}} de {{total}}' },
    estado: { hecho: 'Listo', falta: 'Falta', noSeSabe: 'No se sabe' },
    pie: { listo: 'Listo, entrar en la bandeja' },
    bienvenida: {
      titular: '¿Listo para activar tu agente de IA de atención al cliente?',
      promesa:
        'Activar un agente lleva 5 minutos y es gratis. Al terminar tendrás un agente que contesta a tus clientes al momento, atiende varias conversaciones a la vez y te ayuda a vender más.',
      notaAvance:
        'El porcentaje de la izquierda cuenta solo los pasos que la app ha podido comprobar. Si alguno dice «No se sabe», no lo sumamos: preferimos quedarnos cortos antes que darte por hecho algo que no hemos visto.',
      empezar: 'Empezar',
    },
    lecturaAgente: {
      esperando: 'Comprobando qué agente tiene esta instalación…',
      fallo: 'No he podido leer el agente de este ordenador, así que este paso no se puede hacer ahora: {{detalle}}',
      reintentar: 'Volver a intentarlo',
    },
    pasos: {
      instalacion: {
        titulo: 'Instalar Tovik Lunvare',
        detalle: 'Ya está: estás usando Tovik Lunvare en este ordenador.',
      },
      cuenta: {
        titulo: 'Crear cuenta',
        detalleHecho: 'La cuenta de tu negocio ha quedado verificada en este ordenador.',
        detallePendiente: 'Crea la cuenta con tu correo y tu empresa. Es gratis y lleva un minuto.',
        detalleNoSeSabe: 'No he podido comprobar si la cuenta está verificada. Abre el paso para ver qué ha pasado.',
      },
      canales: {
        titulo: 'Activar canales',
        detalleHecho: 'Hay un WhatsApp vinculado: lo que te escriban entra en la bandeja.',
        detallePendiente: 'Vincula el WhatsApp desde el que atiendes. Se escanea un código con el móvil.',
        detalleNoSeSabe:
          'No he podido preguntar a la sesión de WhatsApp si está vinculada, así que no lo sé. No es un error de tu instalación.',
      },
      documentos: {
        titulo: 'Subir documentos',
        detalleHecho: 'Ya hay documentos cargados. Puedes añadir o quitar los que quieras.',
        detallePendiente:
          'Sube los documentos que el agente usará para contestar. Es opcional: sin documentos contesta solo con las instrucciones.',
        detalleNoSeSabe: 'No he podido leer los documentos de este agente. Abre el paso para ver qué ha pasado.',
      },
      agente: {
        titulo: 'Configurar agente',
        detalleHecho: 'El agente ya tiene instrucciones escritas. Todo se puede seguir editando.',
        detallePendiente: 'Escríbele qué hace tu negocio y qué puede contestar. Con dos o tres líneas ya arranca.',
        detalleNoSeSabe: 'No he podido leer la configuración del agente. Abre el paso para ver qué ha pasado.',
      },
    },
    canales: {
      titulo: 'Conecta al menos un canal.',
      leyendo: 'Comprobando qué canales están conectados en este ordenador…',
      fallo: 'No se ha podido comprobar el estado de los canales, así que no se sabe si hay alguno conectado: {{detalle}}',
      listo: 'Ya tienes un canal conectado, así que puedes seguir con el paso siguiente.',
      revisar: 'Volver a comprobar',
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
          detalle: 'Conexión no oficial. Meta podría bloquear el número si no lo usas con responsabilidad.',
        },
        meta: {
          titulo: 'Conexión con Meta',
          antes: 'Se aplican costes de Meta. No es necesaria, pero sí recomendable para negocios con más actividad. Se puede contratar en',
          despues: '.',
        },
      },
    },
    documentos: {
      intro: 'Estos son los documentos que el agente leerá para contestar a tus clientes. Todo lo que subas se queda en este ordenador.',
      ejemplos: {
        catalogo: 'El catálogo con los productos y los precios.',
        horarios: 'Los horarios de atención y las direcciones de las tiendas.',
        politicas: 'Las políticas de envío, devolución y garantía.',
        preguntas: 'Las preguntas que más te hacen, con la respuesta que tú darías.',
      },
      estado: {
        indexado: 'Listo para consultar · {{fragmentos}} fragmentos',
        fallo: 'No se ha podido leer',
        preparando: 'Preparando la búsqueda…',
      },
      leyendo: 'Leyendo lo que ya has subido…',
      vacio:
        'Todavía no has subido ninguno. Puedes seguir sin documentos: el agente contestará solo con las instrucciones que le escribas en el paso siguiente.',
      quitar: {
        titulo: 'Quitar «{{nombre}}». Se borra la copia que hizo la app; tu archivo no se toca.',
        etiqueta: 'Quitar {{nombre}}',
      },
      motivo: '«{{nombre}}»: {{detalle}}',
      avisoIndexado:
        'Estamos preparando la búsqueda dentro de los documentos. Puedes seguir con el paso siguiente: el agente ya puede atender y usará cada documento en cuanto esté listo.',
      continuarSinDocumentos: 'Continuar sin documentos',
      continuar: 'Continuar',
      nota: 'Puedes volver a este paso y añadir o quitar documentos cuando quieras.',
    },
    agente: {
      leyendo: 'Leyendo la configuración que ya tiene…',
      reintentar: 'Volver a intentarlo',
      guardar: { boton: 'Guardar', guardando: 'Guardando…' },
      continuar: 'Continuar',
      guardado: 'Guardado. El paso se marca como listo cuando la app lo vuelve a comprobar.',
      sinNombre: 'Ponle un nombre al agente para poder guardar.',
      editable:
        'Todo lo de este paso se puede cambiar cuando quieras desde Administración, en la sección General del agente. No hace falta que quede perfecto ahora.',
      nombre: {
        etiqueta: 'Cómo se llama tu agente',
        ayuda: 'Es un nombre para ti: te sirve para reconocerlo en Administración.',
      },
      instrucciones: {
        etiqueta: 'Instrucciones: qué hace tu negocio y cómo tiene que contestar',
        placeholder: 'Escribe aquí, con tus palabras, qué vendes y cómo quieres que hable a tus clientes.',
        ayuda: 'Si lo dejas vacío, el agente contesta solo con lo que digan los documentos.',
      },
      ejemplo: {
        etiqueta: 'Un ejemplo, para que se vea de qué se trata',
        copiar: 'Copiar el ejemplo en el campo y editarlo',
        texto:
          'Atiendes el WhatsApp de «Muebles del Sur», una tienda de muebles en San José.\nContesta de forma breve, amable y en el mismo idioma en el que te escriban.\nLos precios, las medidas y la disponibilidad salen SOLO de los documentos cargados.\nSi alguien quiere comprar, pídele nombre, teléfono y dirección, y avísale de que una persona del equipo le confirmará el pedido.\nSi te preguntan algo que no está en los documentos, di que no lo sabes y pasa la conversación a una persona.\nNo prometas descuentos, plazos de entrega ni existencias que no estén escritos.',
      },
      siPuede: {
        titulo: 'Lo que el agente sí puede hacer',
        documentos: 'Contestar precios, horarios, medidas y políticas que estén en los documentos que has subido.',
        instrucciones: 'Seguir estas instrucciones en cada conversación, sin que se las repitas.',
        pedido: 'Tomar los datos de un pedido y dejar la conversación a una persona del equipo.',
        varias: 'Atender varias conversaciones a la vez, mientras la app esté abierta.',
      },
      noPuede: {
        titulo: 'Lo que no puede hacer',
        cobrar: 'Cobrar ni procesar pagos.',
        inventar:
          'Inventarse lo que no le has dado: si algo no está en los documentos ni aquí, tiene que decir que no lo sabe y pasar la conversación a una persona.',
        prometer: 'Prometer descuentos, plazos de entrega o existencias que no estén escritos.',
        sistemas: 'Ver tu sistema de facturación ni tu inventario: no está conectado a nada más que a lo que cargas en esta app.',
      },
      mas: { mostrar: 'Mostrar más opciones', ocultar: 'Ocultar más opciones' },
      opciones: { nota: 'Ninguna de estas tres hace falta para empezar, y todas se pueden cambiar después.' },
      pronombre: { etiqueta: 'Cómo trata al cliente' },
      journey: {
        etiqueta: 'Los pasos que quieres que siga en una venta',
        placeholder:
          'Ejemplo: 1) saluda y pregunta en qué puedes ayudar. 2) si preguntan por un producto, da el precio y si hay existencias. 3) si quieren comprar, pide nombre, teléfono y dirección. 4) avisa de que una persona confirma el pedido.',
      },
      traspaso: {
        etiqueta: 'Qué le dice al cliente cuando pasa la conversación a una persona',
        placeholder: 'Ejemplo: «Te paso con alguien del equipo, en un rato te escribe por aquí.»',
      },
    },
    cuenta: {
      falloLectura:
        'No he podido leer la cuenta guardada en este ordenador, así que no te muestro el formulario: lo que escribieras no se podría guardar. {{detalle}}',
      reintentar: 'Volver a intentarlo',
      leyendo: 'Leyendo la cuenta guardada en este ordenador…',
      campos: {
        nombre: { etiqueta: 'Tu nombre' },
        email: {
          etiqueta: 'Tu correo electrónico',
          ayuda: 'Aquí te enviaremos un código de {{digitos}} dígitos para confirmar que el correo es tuyo.',
        },
        empresa: { etiqueta: 'Nombre de la empresa' },
        sitio: {
          etiqueta: 'Sitio web o red social (opcional)',
          ayuda: 'Puede ser tu página, tu Instagram o tu WhatsApp: lo que usas para que te encuentren.',
        },
      },
      otroCorreo: {
        antes: 'El código que enviamos salió a',
        despues:
          '. Si quieres usar este otro correo, pide uno nuevo; si ha sido un error al escribir, vuelve a poner el anterior y seguimos donde estabas.',
      },
      pedir: {
        enviando: 'Enviando el código…',
        primero: 'Enviarme el código',
        otro: 'Enviarme otro código',
      },
      espera: {
        antes: 'Te hemos enviado un correo a',
        despues:
          'con un número de {{digitos}} dígitos. Escríbelo aquí para confirmar que el correo es tuyo. Si no lo ves en unos minutos, revisa la carpeta de spam.',
      },
      codigo: { etiqueta: 'Código de {{digitos}} dígitos' },
      contador: {
        vencido: 'Han pasado los 10 minutos que dura este código, así que no lo vamos a comprobar. Pide uno nuevo con el botón de arriba.',
        vigente: {
          antes: 'El código caduca en',
          despues: '. Son los 10 minutos que Tovik da a este paso.',
        },
      },
      verificar: { comprobando: 'Comprobando…' },
      verificado: {
        antes: 'Tu correo',
        despues:
          'ha quedado confirmado y la cuenta está guardada en este ordenador: Tovik Lunvare no vuelve a pedirte este código ni necesita internet para atender. El paso se marca como listo cuando la app lo vuelve a comprobar.',
      },
      nube: {
        guardado: 'Los datos de tu negocio han quedado registrados en Tovik.',
        sinToken:
          'He guardado los cambios en este ordenador. La copia que quedó en Tovik es la de la activación: para actualizarla hay que confirmar el correo de nuevo.',
        fallo:
          'Tu cuenta está confirmada, pero los datos del negocio no han quedado registrados en Tovik. El producto funciona igual; puedes reintentarlo aquí abajo mientras no cierres esta pantalla.',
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
          'Tu correo está confirmado, pero esta instalación todavía no tiene la sesión en la nube, que necesitan Instagram, Facebook y el chat del sitio. Se activa una sola vez: pide un código y confírmalo.',
        encender: 'Activar la sesión en la nube',
      },
    },
  },
  areaCerrada: {
    rotulo: {
      antes: 'Para empezar a usar Tovik Lunvare primero tienes que',
      enlace: 'activar un agente',
      despues: '.',
    },
    nota: 'Un agente es quien leerá los mensajes de tus clientes y escribirá las respuestas. Se configura en unos minutos y a partir de ahí esta pantalla queda disponible.',
  },
  updater: {
    comprobando: 'Comprobando la versión…',
    comprobandoCuerpo: 'Verificando que Tovik Lunvare esté al día.',
    disponibleTitulo: 'Actualización disponible',
    disponibleCuerpo:
      'Hay una versión más reciente de Tovik Lunvare. Actualiza para continuar con las últimas correcciones y protecciones.',
    version: 'Nueva versión:',
    instalar: 'Actualizar y reiniciar',
    descargando: 'Descargando…',
    instalando: 'Instalando y preparando el reinicio…',
    falloCuerpo:
      'No se pudo completar la actualización. Revisa tu conexión e inténtalo de nuevo; también puedes descargar el instalador firmado.',
    reintentar: 'Reintentar',
    manual: 'Descargar instalador',
  },
  docs: {
    soltar: {
      invitacion: 'Suelta aquí los documentos del agente',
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
    demora: 'El procesamiento está tardando más de lo esperado. Vuelve a abrir la sección dentro de unos minutos.',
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
            remedio: 'Instala el CLI en este ordenador y vuelve a probar. Tovik Lunvare no descarga motores por ti.',
          },
          deslogueado: { etiqueta: 'Sin sesión', remedio: 'Abre una terminal, inicia sesión en el CLI y vuelve a probar.' },
          vencido: {
            etiqueta: 'Sesión vencida',
            remedio: 'La sesión existía y caducó: vuelve a iniciar sesión en el CLI y prueba de nuevo.',
          },
          ocupado: { etiqueta: 'Ocupado', remedio: 'El motor está limitado o en uso. Espera un momento antes de reintentar.' },
          timeout: { etiqueta: 'Sin respuesta', remedio: 'El CLI no contestó a tiempo y se cortó el proceso. Prueba otra vez.' },
          inservible: {
            etiqueta: 'No utilizable',
            remedio: 'El CLI está instalado pero no demostró tener sesión. Revisa su instalación.',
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
        aviso: 'Tienes cambios sin guardar en esta sección. Si sales ahora se pierden.',
        descartar: 'Descartar cambios',
        seguir: 'Seguir editando',
      },
      gateoEnCambio: 'En cambio:',
      gateoHariaFalta: 'Haría falta:',
      gateos: {
        facebook: {
          titulo: 'Instagram / Facebook',
          motivo: 'Requiere la nube de Tovik. Esta versión solo atiende WhatsApp.',
          enCambio: 'Los mensajes de Instagram y de Facebook siguen llegando a las aplicaciones de Meta y nadie los responde desde aquí.',
          requiere:
            'Una página de Facebook conectada a un servidor de Tovik que reciba los avisos de Meta. Ese servidor no está en este ordenador.',
        },
        webchat: {
          titulo: 'Widget web',
          motivo: 'Requiere la nube de Tovik: el widget vive en un sitio publicado, no en este ordenador.',
          enCambio: 'El agente solo contesta las conversaciones de WhatsApp que entran por la sesión vinculada en este ordenador.',
          requiere: 'Un servidor con dirección pública que atienda el chat del sitio. Este ordenador no tiene esa dirección.',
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
          enCambio: 'Los mensajes entran y salen por la sesión de WhatsApp que se vincula desde este ordenador, en la sección WhatsApp.',
          requiere:
            'Una cuenta de WhatsApp Business aprobada por Meta y un servidor de Tovik que la atienda. El acceso no depende de quién abra esta aplicación.',
        },
        operacion: {
          titulo: 'Varios operadores y atención continua',
          motivo: 'Esta versión es de un solo operador: la atención sale de este ordenador, con la sesión de WhatsApp vinculada aquí.',
          enCambio:
            'El agente responde mientras el ordenador está encendido y la aplicación abierta. Si el ordenador se apaga o se suspende, los mensajes esperan hasta que vuelva.',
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
        agregar: 'Añadir bloque',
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
        explicacion: 'Los mensajes que entren por la sesión de WhatsApp de este ordenador se guardan como conversaciones del agente vinculado. Mientras no haya uno, el transporte no abre la sesión ni guarda nada: no hay a quién atribuirle lo que llegue.',
        leyendo: 'Leyendo…',
        sinDueno: 'Todavía no hay ningún agente vinculado a este canal.',
        duenoInexistente: 'El canal apunta a un agente que ya no existe ({{id}}). Elige otro.',
        vinculadoA: 'Vinculado a {{nombre}}.',
        vinculadoPausado: 'Vinculado a {{nombre}}, que está en pausa o en la papelera: el transporte está detenido hasta que lo actives o vincules otro.',
        pendiente: 'Has pedido pasarlo a {{nuevo}}. El cambio se aplica cuando el transporte termine de guardar lo que ya ha recibido: hasta entonces, esos mensajes siguen siendo de {{actual}}, porque entraron cuando el canal era suyo.',
        boton: {
          pedido: 'Pedido: pasar a {{nombre}}',
          vinculado: 'Vinculado a {{nombre}}',
          cancelarCambio: 'Cancelar el cambio y dejarlo en {{nombre}}',
          vincular: 'Vincular a {{nombre}}',
        },
        desvincular: 'Desvincular',
        conectarExplicacion: 'Con el canal ya vinculado a un agente, conecta el número del negocio a este ordenador escaneando un código con el teléfono.',
      },
      documentos: {
        titulo: 'Documentos',
      },
      cli: {
        titulo: 'Motor del agente',
        intro:
          'El agente responde con el CLI que ya tienes instalado en este ordenador. Tovik Lunvare no usa ninguna cuenta de Tovik ni manda tus mensajes a un servidor.',
        eleccion: 'CLI del agente',
        claude: 'Claude Code',
        codex: 'Codex CLI',
        probar: 'Probar conexión',
        probando: 'Probando…',
        cache: 'Estado guardado del último sondeo. «Probar conexión» lo vuelve a medir.',
        sinDefinir:
          'Todavía no está definido qué hace el agente con un mensaje que llega mientras el motor no está disponible. Hasta que se decida, revisa este estado antes de dejar la app sola.',
        arbol:
          'La prueba intenta cerrar todo el árbol. Un proceso que se desprenda deliberadamente puede quedar corriendo sin que el sistema permita detectarlo; si el CLI no termina, revísalo en el monitor del sistema.',
        fugadoUno:
          'La prueba dejó un proceso del CLI corriendo que no se pudo cerrar (PID {{pids}}). Se cierra desde el monitor del sistema.',
        fugadosVarios:
          'La prueba dejó {{n}} procesos del CLI corriendo que no se pudo cerrar (PID {{pids}}). Se cierra desde el monitor del sistema.',
        pausa: 'Se pausaron las pruebas por {{s}} s más.',
      },
      validadores: {
        titulo: 'Validadores de la respuesta',
        intro:
          'Antes de mandar cada respuesta, el agente la revisa y le quita lo que no puede sostener. Aquí ves qué revisa, puedes apagar lo que no se aplique a tu negocio, y puedes probar un texto para ver exactamente qué recortaría y por qué.',
        campo: 'Prueba una respuesta',
        ver: 'Ver qué recortaría',
        usarEjemplo: 'Usar un ejemplo',
        ejemplo: '¡Hola, Zodaz! Escribinos por WhatsApp a https://wa.me/5491123456789 y te aviso cuando llegue.',
        nada: 'No hubo nada que recortar: el mensaje sale tal cual.',
        saco: 'Sacó: “{{texto}}”',
        resultado: 'Así saldría el mensaje',
        vacio: 'El mensaje quedó vacío: no se enviaría nada y la conversación pasaría a ti.',
      },
    },
  },
  probar: {
    titulo: 'Probar el agente',
    intro:
      'Escríbele como si fueras un cliente y mira qué contesta. Usa el motor de verdad, la persona que configuraste y tus documentos: es el mismo camino que sigue una respuesta real. Nada de lo que pase aquí se guarda ni le llega a nadie.',
    sinAgente: 'Todavía no hay un agente para probar. Crea uno y vuelve a esta pantalla.',
    vacio:
      'La conversación de prueba está vacía. Empieza con lo que te escribiría un cliente: un «hola», una pregunta por precios, un reclamo.',
    agenteSinNombre: 'El agente',
    autorCliente: 'Tú, haciendo de cliente',
    generando: 'El agente está preparando la respuesta. Puede tardar unos segundos: el motor funciona en este ordenador.',
    error:
      'No se pudo probar: {{motivo}} Tu mensaje volvió al campo de abajo, así que puedes reintentarlo cuando esto se resuelva.',
    campo: 'Mensaje de prueba para el agente',
    enviar: 'Probar',
    probando: 'Probando…',
    enviarTitulo: 'Probar la respuesta (Enter)',
    reiniciar: 'Reiniciar',
    reiniciarTitulo: 'Descartar esta conversación de prueba y empezar de cero',
    teclas:
      'Enter prueba el mensaje y Shift+Enter salta de línea. «Reiniciar» descarta la conversación: no hay nada que borrar, porque una prueba nunca se guarda.',
    limites:
      'Si pulsas «Reiniciar» mientras el agente responde, la respuesta se descarta pero el motor sigue trabajando hasta terminar o hasta su techo de tiempo: todavía no hay forma de cancelarlo desde aquí. Y no se pueden probar imágenes: el agente todavía no las mira, y preferimos decirlo antes que inventar lo que hay en la foto.',
    diagnostico: {
      titulo: 'Qué pasó con esta respuesta',
      intro: 'Esto no es una estimación: son las medidas que el motor devolvió al armar el prompt de la respuesta que acabas de leer.',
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
        'Los trozos entraron en su orden natural. Pasa cuando este ordenador no tiene el modelo que mide afinidad o cuando el mensaje no dejó nada que medir. No es un error: la respuesta se genera igual.',
    },
    sinDocumentos:
      'No entró ningún trozo de documento. Si le subiste documentos y ya quedaron indexados, o el peldaño del presupuesto los dejó afuera, o no había nada afín a lo que preguntaste.',
    sinRecortes: 'No hubo nada que recortar: el agente dijo esto tal cual lo generó.',
    recortes: {
      sinNombre: 'Un recorte sin nombre',
      desconocido:
        'El motor informó este recorte y esta pantalla todavía no sabe explicarlo. El texto de la respuesta ya sale recortado.',
      limite:
        'La respuesta de arriba ya sale recortada. Para ver el texto exacto que cada validador saca, y apagar el que no aplique a tu negocio, ve a «Validadores de la respuesta» en Administración.',
    },
    derivaAviso:
      'El agente pidió pasarle esta conversación a una persona. En una conversación real, aquí se apagaría la respuesta automática y te llegaría a la bandeja. En la prueba no se apaga nada.',
  },
};
