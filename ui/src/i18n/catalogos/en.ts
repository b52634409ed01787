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
    marco: {
      titulo: 'Agents',
      leyendo: 'Reading…',
      errorLeer: 'The local database could not be read: {{detalle}}',
      reintentar: 'Retry',
      sinAgentes: 'There are no agents yet',
      volver: 'Back',
      secciones: {
        general: 'General',
        documentos: 'Documents',
        whatsapp: 'WhatsApp',
      },
      transporte: {
        vinculado: '✓',
        desvinculado: 'not linked',
        desconocido: 'unknown',
      },
      sinGuardar: {
        aviso: 'You have unsaved changes in this section. If you leave now they are lost.',
        descartar: 'Discard changes',
        seguir: 'Keep editing',
      },
      gateoEnCambio: 'Instead:',
      gateoHariaFalta: 'It would take:',
      gateos: {
        facebook: {
          titulo: 'Instagram / Facebook',
          motivo: 'Needs the Tovik cloud. This version only serves WhatsApp.',
          enCambio: 'Instagram and Facebook messages keep arriving in Meta’s apps and nobody answers them from here.',
          requiere: 'A Facebook page connected to a Tovik server that receives Meta’s notifications. That server is not on this computer.',
        },
        webchat: {
          titulo: 'Web widget',
          motivo: 'Needs the Tovik cloud: the widget lives on a published site, not on this computer.',
          enCambio: 'The agent only answers the WhatsApp conversations that come in through the session linked on this computer.',
          requiere: 'A server with a public address that serves the site’s chat. This computer has no such address.',
        },
        shop: {
          titulo: 'Shop / e-commerce',
          motivo: 'Needs the Tovik cloud to talk to the shop.',
          enCambio: 'The agent answers with the documents uploaded in the Documents section; it does not read a shop’s catalogue or orders.',
          requiere: 'The shop’s credentials and a Tovik server that queries the catalogue. None of that is in this version.',
        },
        whatsappCloud: {
          titulo: 'WhatsApp Cloud API',
          motivo: 'Needs the Tovik cloud. This version connects WhatsApp through an unofficial channel.',
          enCambio: 'Messages come and go through the WhatsApp session linked from this computer, in the WhatsApp section.',
          requiere:
            'A WhatsApp Business account approved by Meta and a Tovik server that serves it. Access does not depend on who opens this application.',
        },
        operacion: {
          titulo: 'Several operators and round-the-clock service',
          motivo: 'This version has a single operator: service comes from this computer, with the WhatsApp session linked here.',
          enCambio:
            'The agent answers while the computer is on and the application open. If the computer shuts down or sleeps, messages wait until it is back.',
          requiere: 'A server that never shuts down and an inbox shared by several operators. This version has neither.',
        },
      },
      confirmacion: {
        cancelar: 'Cancel',
      },
      agentes: {
        leyendo: 'Reading…',
        titulo: 'Agents',
        papeleraTitulo: 'Trash',
        verPapelera: 'Trash ({{n}})',
        volverALista: 'Back to the list',
        nuevo: 'New agent',
        nombreNuevo: 'Agent name',
        crear: 'Create',
        cancelar: 'Cancel',
        vacio: 'There are no agents yet',
        papeleraVacia: 'The trash is empty',
        nombreDe: 'Name of {{nombre}}',
        pausado: 'paused',
        duplicar: 'Duplicate',
        eliminar: 'Delete',
        confirmarEliminar: '“{{nombre}}” will be deleted. It stays in the trash with its conversations and documents; it can be restored.',
        vaciar: 'Empty trash',
        confirmarVaciar:
          '{{n}} agent(s) in the trash will be erased for good, with their conversations, messages, documents and persona. Agents in the list are not touched. This cannot be undone.',
        restaurar: 'Restore',
        purgar: 'Erase for good',
        confirmarPurgar:
          '“{{nombre}}” will be erased for good, together with its conversations, messages, documents and persona. This cannot be undone.',
      },
    },
    agente: {
      leyendo: 'Reading…',
      general: {
        titulo: 'General',
      },
      instrucciones: {
        etiqueta: 'Agent instructions',
        caracteres: '{{n}} characters',
      },
      journey: {
        pestanas: {
          journey: 'Customer Journey',
          traspaso: 'Hand-over to a person',
          seguimiento: 'Follow-up',
        },
        trato: 'How it addresses the customer',
        guardar: 'Save',
        traspaso: 'What it tells the customer when a person takes over',
        seguimiento: 'Write to the customer if they stop answering',
        zona: 'Time zone (required: without it messages would go out in UTC)',
        campos: {
          agent_name: 'Name it writes with',
          agent_personality: 'Tone it writes in',
          additional_incentive: 'What it offers to bring them back',
          agent_gender: 'How it presents itself',
          days_after_last_message: 'Days of silence before writing',
          number_of_messages: 'Most messages it sends',
          days_between_messages: 'Days between one message and the next',
        },
        genero: {
          sin: 'Unspecified',
          masculino: 'Male',
          femenino: 'Female',
        },
      },
    },
  },
};
