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
  admin: {
    agente: {
      canal: {
        titulo: 'Who owns this channel',
        explicacion: 'Messages that come in through this computer\'s WhatsApp session are stored as conversations of the linked agent. While there is none, the transport does not open the session or store anything: there is nobody to attribute what arrives to.',
        leyendo: 'Reading…',
        sinDueno: 'No agent is linked to this channel yet.',
        duenoInexistente: 'The channel points to an agent that no longer exists ({{id}}). Choose another one.',
        vinculadoA: 'Linked to {{nombre}}.',
        vinculadoPausado: 'Linked to {{nombre}}, which is paused or in the trash: the transport is stopped until you activate it or link another one.',
        pendiente: 'You asked to hand it over to {{nuevo}}. The change applies once the transport has finished storing what it already received: until then, those messages stay with {{actual}}, because they came in while the channel was theirs.',
        boton: {
          pedido: 'Requested: hand over to {{nombre}}',
          vinculado: 'Linked to {{nombre}}',
          cancelarCambio: 'Cancel the change and keep it with {{nombre}}',
          vincular: 'Link to {{nombre}}',
        },
        desvincular: 'Unlink',
      },
    },
  },
  activacion: {
    whatsapp: {
      titulo: 'Connect WhatsApp',
      cerrar: 'Close',
      estado: {
        cerrado: 'Getting ready…',
        pidiendo: 'Opening the connection to WhatsApp…',
        esperando: 'Generating the code…',
        vigente: 'Scan this code with your phone',
        expirado: 'The code expired',
        vinculado: 'WhatsApp is linked',
        rechazado: 'WhatsApp closed the connection',
        noConecta: 'The connection could not be opened',
        desconocido: 'The state of the connection could not be determined',
        fallo: 'The code could not be requested',
      },
      pasos: {
        abrir: 'Open WhatsApp on the business phone.',
        menu: 'Go to Settings and then to “Linked devices”.',
        vincular: 'Tap “Link a device” and point the camera at this code.',
      },
      qrEtiqueta: 'QR code to link WhatsApp',
      renovacion: 'The code renews itself every few seconds while this window is open. You do not need to do anything.',
      abriendo: 'We are opening the connection to WhatsApp. It takes a second or two.',
      esperandoCodigo: 'The connection is open and WhatsApp has not sent the code yet. One moment.',
      demorado: '{{segundos}} seconds went by and WhatsApp sent no code. There is no telling whether the problem is your connection or the service, so we do not say which: try asking for another code and, if it happens again, try later.',
      expirado: {
        sinRelevo: 'The code expired and no other one came in {{segundos}} seconds. Ask for a new one.',
        esperandoRelevo: 'That code is no longer valid. We are waiting for the next one; if it does not appear, ask for a new one.',
      },
      vinculado: 'Done: WhatsApp accepted the link and the session is now on this computer. You can close this window.',
      rechazado: 'WhatsApp closed the connection before the link was completed (code {{motivo}}). This usually happens when the code was scanned late or the phone cancelled. Ask for another code and scan again.',
      noConecta: 'The connection to WhatsApp could not be opened. Check that this computer has internet access and try again. Waiting will not solve it.',
      desconocido: 'The state of the connection could not be determined: the channel did not answer, or answered something that cannot be interpreted. We do not know whether there is a session or a code, so we show neither. Try again.',
      fallo: 'The code could not be requested from this application: {{detalle}}',
      pedirOtro: 'Ask for another code',
      reintentar: 'Try again',
      listoCerrar: 'Done, close',
      cuandoListo: 'When you are ready, click “Generate code”. The code lasts one minute, so keep your phone on the scanning screen.',
      generar: 'Generate code',
    },
  },
};
