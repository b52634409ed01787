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
    agente: {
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
      },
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
  },
};

/** A catalogue with the shape of the Spanish one: the same keys, texts of its own. */
export type Catalogo<T = typeof es> = { [K in keyof T]: T[K] extends string ? string : Catalogo<T[K]> };
