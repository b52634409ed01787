// English.
import type { Catalogo } from './es';

export const en: Catalogo = {
  nav: {
    areas: 'Areas',
    agentes: 'Agents',
    operacion: 'Operation',
    configurarAgente: 'Set up agent',
    probar: 'Test',
    feedback: 'Feedback',
  },
  tema: {
    claro: 'Light theme',
    oscuro: 'Dark theme',
  },
  idioma: {
    etiqueta: 'Language: {{idioma}}. Change',
  },
  diagnostico: {
    titulo: 'Start-up diagnostics',
    noSePudoLeer: 'The start-up state could not be read: {{detalle}}',
    leyendo: 'Reading…',
    arquitectura: 'Architecture',
    pid: 'PID',
    firma: 'Signature',
    abiertaDesde: 'Opened from',
    desdeFinder: 'the desktop',
    desdeTerminal: 'terminal',
    pathHeredado: 'Inherited PATH',
    nodeRutaFija: 'Node by absolute path',
    nodeLanzado: '{{programa}} → exited with code {{codigo}}. {{salida}}',
    nodeSinRuntime: 'Node was not found in the known absolute paths',
    nodePorNombre: 'Node looked up by name',
    nodeResueltoPorPath: 'resolved through PATH → exited with code {{codigo}}',
    nodeNoResueltoPorPath: 'not resolved through PATH (expected when opened from the desktop)',
    nodeLatido: 'Node with heartbeat',
    nodeNoLanzado: 'not launched',
    ejecutable: 'Executable',
  },
  limites: {
    tituloTarjeta: 'Limits of this version',
    appAbierta: {
      titulo: 'The agent only replies while the app is open.',
      consecuencia:
        'If you close Tovik Lunvare or the computer shuts down, messages stay unanswered until you open it again.',
    },
    canalNoOficial: {
      titulo: 'The WhatsApp connection uses an unofficial channel.',
      consecuencia: 'WhatsApp may block the number. Use a number you can afford to lose.',
    },
  },
  inbox: {
    segmentos: {
      etiqueta: 'Operation panels',
      local: 'Local WhatsApp',
      nube: 'Cloud channels',
    },
  },
  areaCerrada: {
    rotulo: {
      antes: 'To start using Tovik Lunvare you first need to',
      enlace: 'activate an agent',
      despues: '.',
    },
    nota: 'An agent is who will read your customers’ messages and write the replies. It takes a few minutes to set up, and from then on this screen is available.',
  },
  updater: {
    comprobando: 'Checking the version…',
    comprobandoCuerpo: 'Making sure Tovik Lunvare is up to date.',
    disponibleTitulo: 'Update available',
    disponibleCuerpo:
      'A newer version of Tovik Lunvare is available. Update to continue with the latest fixes and protections.',
    version: 'New version:',
    instalar: 'Update and restart',
    descargando: 'Downloading…',
    instalando: 'Installing and preparing the restart…',
    falloCuerpo:
      'The update could not be completed. Check your connection and try again; you can also download the signed installer.',
    reintentar: 'Retry',
    manual: 'Download installer',
  },
};
