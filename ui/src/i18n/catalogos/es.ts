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
};

/** A catalogue with the shape of the Spanish one: the same keys, texts of its own. */
export type Catalogo<T = typeof es> = { [K in keyof T]: T[K] extends string ? string : Catalogo<T[K]> };
