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
};
