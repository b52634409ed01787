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
  docs: {
    soltar: {
      invitacion: "Drop the agent's documents here",
      formatos: '{{extensiones}} · up to 25 MB',
      elegir: 'Choose files',
      cargando: 'Uploading…',
    },
    avisos: {
      tipo: '“{{nombre}}”: file type not allowed. Accepted: {{extensiones}}.',
      tamano: '“{{nombre}}”: larger than 25 MB, not uploaded.',
      duplicado: '“{{nombre}}” is already uploaded.',
      creado: '“{{nombre}}” was uploaded and is waiting to be indexed.',
      fallo: '“{{nombre}}”: {{detalle}}',
    },
    vacio: 'This agent has no documents yet.',
    demora: 'Processing is taking longer than expected. Open this section again in a few minutes.',
    badge: {
      indexado: 'Indexed · {{n}} chunks',
      fallo: 'Failed',
      procesando: 'Processing…',
    },
    intentos: '{{n}} indexing attempts',
    reintentar: 'Retry',
    eliminar: 'Delete',
    confirmarEliminar: '“{{nombre}}”, its indexed chunks and the file on disk will be deleted. This cannot be undone.',
    cancelar: 'Cancel',
    validadores: {
      activo: 'on',
      apagado: 'off',
      guards: {
        canalPropio: {
          titulo: "Don't send customers to the same channel",
          que: 'Removes WhatsApp links when the customer is already writing to you on WhatsApp.',
        },
        nombreNoConfirmado: {
          titulo: "Don't make up the customer's name",
          que: 'Removes a greeting with a name nobody confirmed in the conversation.',
        },
        areasInternas: {
          titulo: "Don't expose internal departments",
          que: 'In a complaint, replaces the internal department or post with “the team”.',
        },
        promesaInfactible: {
          titulo: "Don't promise what can't be kept",
          que: 'Removes “I\'ll let you know when it arrives” or “I\'ll hold it for you”, unless your documents back it.',
        },
      },
    },
  },
  admin: {
    marco: {
      cli: {
        estados: {
          disponible: { etiqueta: 'Available', remedio: 'The engine answered. The agent can reply to messages.' },
          ausente: {
            etiqueta: 'Not installed',
            remedio: 'Install the CLI on this computer and try again. Tovik Lunvare does not download engines for you.',
          },
          deslogueado: { etiqueta: 'Not signed in', remedio: 'Open a terminal, sign in to the CLI and try again.' },
          vencido: {
            etiqueta: 'Session expired',
            remedio: 'The session existed and expired: sign in to the CLI again and retry.',
          },
          ocupado: { etiqueta: 'Busy', remedio: 'The engine is rate-limited or in use. Wait a moment before retrying.' },
          timeout: { etiqueta: 'No answer', remedio: 'The CLI did not answer in time and the process was stopped. Try again.' },
          inservible: {
            etiqueta: 'Not usable',
            remedio: 'The CLI is installed but did not prove it has a session. Check its installation.',
          },
        },
      },
    },
    agente: {
      leyendo: 'Reading…',
      documentos: {
        titulo: 'Documents',
      },
      cli: {
        titulo: "Agent's engine",
        intro:
          'The agent answers with the CLI you already have installed on this computer. Tovik Lunvare uses no Tovik account and does not send your messages to a server.',
        eleccion: "Agent's CLI",
        claude: 'Claude Code',
        codex: 'Codex CLI',
        probar: 'Test connection',
        probando: 'Testing…',
        cache: 'Saved result of the last probe. “Test connection” measures it again.',
        sinDefinir:
          'It is not yet decided what the agent does with a message that arrives while the engine is unavailable. Until then, check this status before leaving the app alone.',
        arbol:
          'The test tries to close the whole process tree. A process that deliberately detaches may keep running without the system letting us detect it; if the CLI does not end, check it in the system monitor.',
        fugadoUno:
          'The test left one CLI process running that could not be closed (PID {{pids}}). Close it from the system monitor.',
        fugadosVarios:
          'The test left {{n}} CLI processes running that could not be closed (PID {{pids}}). Close them from the system monitor.',
        pausa: 'Tests are paused for {{s}} s more.',
      },
      validadores: {
        titulo: 'Reply validators',
        intro:
          'Before sending each reply, the agent checks it and removes what it cannot stand behind. Here you see what it checks, you can switch off what does not apply to your business, and you can try a text to see exactly what it would cut and why.',
        campo: 'Try a reply',
        ver: 'See what it would cut',
        usarEjemplo: 'Use an example',
        ejemplo: '¡Hola, Zodaz! Escribinos por WhatsApp a https://wa.me/5491123456789 y te aviso cuando llegue.',
        nada: 'Nothing to cut: the message goes out as it is.',
        saco: 'Removed: “{{texto}}”',
        resultado: 'The message would go out like this',
        vacio: 'The message ended up empty: nothing would be sent and the conversation would pass to you.',
      },
    },
  },
  probar: {
    titulo: 'Test the agent',
    intro:
      'Write to it as if you were a customer and see what it answers. It uses the real engine, the persona you set up and your documents: the same path a real reply follows. Nothing that happens here is stored or reaches anyone.',
    sinAgente: 'There is no agent to test yet. Create one and come back to this screen.',
    vacio: 'The test conversation is empty. Start with what a customer would write: a “hello”, a question about prices, a complaint.',
    agenteSinNombre: 'The agent',
    autorCliente: 'You, playing the customer',
    generando: 'The agent is preparing its reply. It can take a few seconds: the engine runs on this computer.',
    error: 'Could not test: {{motivo}} Your message went back to the box below, so you can retry once this is solved.',
    campo: 'Test message for the agent',
    enviar: 'Test',
    probando: 'Testing…',
    enviarTitulo: 'Test the reply (Enter)',
    reiniciar: 'Reset',
    reiniciarTitulo: 'Discard this test conversation and start over',
    teclas:
      'Enter tests the message and Shift+Enter starts a new line. “Reset” discards the conversation: there is nothing to delete, because a test is never stored.',
    limites:
      'If you press “Reset” while the agent is answering, the reply is discarded but the engine keeps working until it ends or reaches its time limit: there is no way to cancel it from here yet. And images cannot be tested: the agent does not look at them yet, and we prefer to say so rather than make up what is in the photo.',
    diagnostico: {
      titulo: 'What happened with this reply',
      intro: 'This is not an estimate: these are the measurements the engine returned when it built the prompt of the reply you just read.',
      tamano: 'Prompt size',
      caracteres: '{{n}} characters',
      peldano: 'Budget rung',
      documentos: 'Document chunks',
      afinidad: 'Relevance to your question',
      afinidadSi: 'could be measured',
      afinidadNo: 'could not be measured',
      derivar: 'Asked to hand over',
      si: 'yes',
      no: 'no',
    },
    peldanos: {
      completo: {
        titulo: 'Full',
        que: "Everything fit within its cap: the agent's persona, the history window and the documents.",
      },
      apretado: {
        titulo: 'Tight',
        que: 'Everything fit, but trimmed: documents to a quarter and history to half. What the conversation can ask for again gives way first.',
      },
      sinDocumentos: {
        titulo: 'No documents',
        que: 'No document and no history window fit. In a real conversation the summary would stay; a test has no summary to fold, so the persona and your message stayed.',
      },
      minimo: {
        titulo: 'Minimum',
        que: "Only the core of the persona (name, business instructions and house rules) and your message. This is the floor: below it there is no honest answer.",
      },
    },
    peldanoDesconocido: 'The engine reported the rung “{{peldano}}” and this screen cannot explain it yet.',
    afinidad: {
      medida:
        "The relevance between your message and the documents could be measured. Whether the chunks came in ordered by relevance also depends on this agent's documents being measured already: if they are not yet, they come in their natural order.",
      noMedida:
        'The chunks came in their natural order. This happens when this computer lacks the model that measures relevance or when the message left nothing to measure. It is not an error: the reply is generated anyway.',
    },
    sinDocumentos:
      'No document chunk came in. If you uploaded documents and they are indexed, either the budget rung left them out or nothing was related to what you asked.',
    sinRecortes: 'Nothing was cut: the agent said this exactly as it generated it.',
    recortes: {
      sinNombre: 'An unnamed cut',
      desconocido: 'The engine reported this cut and this screen cannot explain it yet. The reply text is already cut.',
      limite:
        'The reply above is already cut. To see the exact text each validator removes, and switch off the one that does not apply to your business, go to “Reply validators” in Administration.',
    },
    derivaAviso:
      'The agent asked to hand this conversation over to a person. In a real conversation the automatic reply would be switched off here and it would reach your inbox. In the test nothing is switched off.',
  },
};
