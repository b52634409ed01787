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
  activacion: {
    cuenta: {
      falloLectura:
        "I couldn't read the account saved on this computer, so I'm not showing you the form: whatever you typed could not be saved. {{detalle}}",
      reintentar: 'Try again',
      leyendo: 'Reading the account saved on this computer…',
      campos: {
        nombre: { etiqueta: 'Your name' },
        email: {
          etiqueta: 'Your e-mail',
          ayuda: "We'll send a {{digitos}}-digit code here to confirm the address is yours.",
        },
        empresa: { etiqueta: 'Company name' },
        sitio: {
          etiqueta: 'Website or social profile (optional)',
          ayuda: 'Your page, your Instagram or your WhatsApp: whatever people use to find you.',
        },
      },
      otroCorreo: {
        antes: 'The code we sent went to',
        despues:
          ". If you want to use this other address, ask for a new code; if it was a typo, type the previous one again and we'll carry on where you were.",
      },
      pedir: {
        enviando: 'Sending the code…',
        primero: 'Send me the code',
        otro: 'Send me another code',
      },
      espera: {
        antes: 'We sent an e-mail to',
        despues:
          "with a {{digitos}}-digit number. Type it here to confirm the address is yours. If you don't see it within a few minutes, check your spam folder.",
      },
      codigo: { etiqueta: '{{digitos}}-digit code' },
      contador: {
        vencido: "The 10 minutes this code lasts are over, so we won't check it. Ask for a new one with the button above.",
        vigente: {
          antes: 'The code expires in',
          despues: '. Those are the 10 minutes Tovik gives this step.',
        },
      },
      verificar: { comprobando: 'Checking…' },
      verificado: {
        antes: 'Your e-mail',
        despues:
          "is confirmed and the account is saved on this computer: Tovik Lunvare won't ask for this code again and needs no internet to answer. The step is marked done when the app checks it again.",
      },
      nube: {
        guardado: "Your business's details are registered with Tovik.",
        sinToken:
          'I saved the changes on this computer. The copy at Tovik is the one from the activation: updating it takes confirming the e-mail again.',
        fallo:
          "Your account is confirmed, but the business's details were not registered with Tovik. The product works just the same; you can retry below while this screen stays open.",
      },
      guardar: { guardando: 'Saving…', boton: 'Save the changes' },
      reintentarNube: { registrando: 'Registering…', boton: 'Retry the registration with Tovik' },
      confirmar: {
        titulo: 'Confirm the code',
        volver: 'Back to my details',
        digito: 'Digit {{n}} of {{total}}',
      },
      sesion: {
        falta:
          "Your e-mail is confirmed, but this installation doesn't have its cloud session yet — Instagram, Facebook and the website chat need it. It is turned on once: ask for a code and confirm it.",
        encender: 'Turn on the cloud session',
      },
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
