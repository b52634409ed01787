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
    ficha: {
      cargando: 'Loading the card…',
      ausente: 'That conversation is no longer in the local database.',
      errorLeer: 'The card could not be read: {{detalle}}',
      errorGuardar: 'Could not save: {{detalle}}',
      sinDato: 'No data',
      renombrarContacto: 'Rename contact',
      nombreCampo: 'Contact name',
      guardar: 'Save',
      guardando: 'Saving…',
      cancelar: 'Cancel',
      vaciarNombre: 'Emptying the field leaves it without a name: it is identified by its number.',
      contacto: 'Contact',
      telefono: 'Phone',
      whatsapp: 'WhatsApp',
      email: 'Email',
      canal: 'Channel',
      conversacion: 'Conversation',
      agente: 'Agent',
      mensajes: 'Messages',
      ultimaInteraccion: 'Last interaction',
      contactoDesde: 'Contact since',
      observacion: 'Note',
      sinObservacion: 'There is no note about this contact yet.',
      actualizada: 'Card updated: {{fecha}}',
      escribirObservacion: 'Write a note',
      editarObservacion: 'Edit note',
      observacionCampo: 'Note about the contact',
      limites: 'This card shows what this machine keeps about the contact. The CRM fields of the old panel are not here: there is nowhere to store them.',
    },
    tags: {
      cargando: 'Loading the tags…',
      errorLeer: 'The tags could not be read: {{detalle}}',
      titulo: 'Tags',
      errorGuardar: 'The tag could not be saved: {{detalle}}',
      etiquetadaEl: 'Tagged on {{fecha}}',
      quitarEtiqueta: 'Remove the tag {{nombre}}',
      sinEtiquetas: 'This conversation has no tags yet.',
      etiquetar: 'Tag',
      listo: 'Done',
      catalogoVacio: 'This agent has no tags yet. Create the first one.',
      usosUno: '1 conversation',
      usosVarios: '{{n}} conversations',
      renombrar: 'Rename',
      borrar: 'Delete',
      confirmarBorrar: 'Deleting “{{nombre}}” removes it from {{usos}}. This cannot be undone.',
      siBorrar: 'Yes, delete',
      borrando: 'Deleting…',
      no: 'No',
      nuevaEtiqueta: 'New tag',
      limites: 'Tags belong to the agent that handles this conversation and are stored on this machine.',
      editor: {
        nombre: 'Tag name',
        color: 'Tag colour',
        sinColor: 'No colour',
        colores: {
          menta: 'Mint',
          ambar: 'Amber',
          coral: 'Coral',
          lila: 'Lilac',
          cielo: 'Sky',
          pizarra: 'Slate',
        },
        crear: 'Create',
        guardar: 'Save',
        guardando: 'Saving…',
        cancelar: 'Cancel',
      },
    },
    automatico: {
      cargando: 'Loading the AI\'s state…',
      errorLeer: 'Could not read whether the AI answers this thread: {{detalle}}',
      titulo: 'Automatic replies',
      contestando: 'The AI is answering this thread.',
      noContesta: 'The AI does not answer this thread: you do.',
      apagar: 'Turn the AI off',
      encender: 'Turn the AI on',
      apagando: 'Turning the AI off…',
      encendiendo: 'Turning the AI on…',
      errorCambiar: 'Could not change it: {{detalle}}',
      limites: 'Turning the AI off also cancels the reply it was preparing: it is not sent even if it was already written. What the customer already received is not deleted.',
    },
    onboarding: {
      leyendo: 'Checking how this installation stands…',
      fallo: 'This installation could not be checked, so there is no telling whether this is the first time you open it: {{detalle}}',
      titulo: 'No conversations yet',
      intro: 'None of this is created by hand from here. These are the three steps, and beside each one is how the application sees it right now.',
      estado: {
        hecho: 'Done',
        pendiente: 'Missing',
        noSeSabe: 'Unknown',
      },
      revisar: 'Check again',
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
    marca: 'Activate your agent',
    mapa: { etiqueta: 'Activation steps' },
    avance: { etiqueta: 'Activation progress' },
    panel: { conteo: 'Step {{numero}} of {{total}}' },
    estado: { hecho: 'Done', falta: 'To do', noSeSabe: 'Unknown' },
    pie: { listo: 'Done, go to the inbox' },
    bienvenida: {
      titular: 'Ready to activate your AI customer service agent?',
      promesa:
        'Activating an agent takes 5 minutes and is free. When you finish you will have an agent that answers your customers right away, handles several conversations at once and helps you sell more.',
      notaAvance:
        'The percentage on the left counts only the steps the app could check. If one says “Unknown”, we leave it out: we would rather fall short than tell you something is done that we did not see.',
      empezar: 'Start',
    },
    lecturaAgente: {
      esperando: 'Checking which agent this installation has…',
      fallo: "I couldn't read this computer's agent, so this step can't be done right now: {{detalle}}",
      reintentar: 'Try again',
    },
    pasos: {
      instalacion: {
        titulo: 'Install Tovik Lunvare',
        detalle: "That's done: you are using Tovik Lunvare on this computer.",
      },
      cuenta: {
        titulo: 'Create account',
        detalleHecho: "Your business's account is verified on this computer.",
        detallePendiente: 'Create the account with your e-mail and your company. It is free and takes a minute.',
        detalleNoSeSabe: "I couldn't check whether the account is verified. Open the step to see what happened.",
      },
      canales: {
        titulo: 'Activate channels',
        detalleHecho: 'A WhatsApp is linked: what people write to it comes into the inbox.',
        detallePendiente: 'Link the WhatsApp you answer from. You scan a code with your phone.',
        detalleNoSeSabe:
          "I couldn't ask the WhatsApp session whether it is linked, so I don't know. It is not a fault of your installation.",
      },
      documentos: {
        titulo: 'Upload documents',
        detalleHecho: 'There are documents loaded. You can add or remove any you like.',
        detallePendiente:
          'Upload the documents the agent will use to answer. It is optional: without documents it answers with the instructions only.',
        detalleNoSeSabe: "I couldn't read this agent's documents. Open the step to see what happened.",
      },
      agente: {
        titulo: 'Set up agent',
        detalleHecho: 'The agent has its instructions written. Everything can still be edited.',
        detallePendiente: 'Tell it what your business does and what it may answer. Two or three lines are enough to start.',
        detalleNoSeSabe: "I couldn't read the agent's settings. Open the step to see what happened.",
      },
    },
    canales: {
      titulo: 'Connect at least one channel.',
      leyendo: 'Checking which channels are connected on this computer…',
      fallo: "The channels' state could not be checked, so it is not known whether any is connected: {{detalle}}",
      listo: 'You already have a connected channel, so you can go on to the next step.',
      revisar: 'Check again',
      estado: {
        activo: 'Active',
        inactivo: 'Inactive',
        noSeSabe: 'Unknown',
        noDisponible: 'Not available yet',
        noConectado: 'Not connected',
      },
      vias: {
        api: {
          titulo: 'API connection (free)',
          detalle: 'Unofficial connection. Meta could block the number if you do not use it responsibly.',
        },
        meta: {
          titulo: 'Connection through Meta',
          antes: "Meta's fees apply. It is not required, but recommended for busier businesses. It can be arranged at",
          despues: '.',
        },
      },
    },
    documentos: {
      intro: 'These are the documents the agent will read to answer your customers. Everything you upload stays on this computer.',
      ejemplos: {
        catalogo: 'The catalogue with the products and the prices.',
        horarios: 'Opening hours and the addresses of the branches.',
        politicas: 'The shipping, returns and warranty policies.',
        preguntas: 'The questions you are asked most, with the answer you would give.',
      },
      estado: {
        indexado: 'Ready to search · {{fragmentos}} fragments',
        fallo: 'Could not be read',
        preparando: 'Preparing the search…',
      },
      leyendo: 'Reading what you already uploaded…',
      vacio:
        'You have not uploaded any yet. You can go on without documents: the agent will answer with the instructions you write in the next step only.',
      quitar: {
        titulo: 'Remove “{{nombre}}”. The app’s copy is deleted; your file is not touched.',
        etiqueta: 'Remove {{nombre}}',
      },
      motivo: '“{{nombre}}”: {{detalle}}',
      avisoIndexado:
        'We are preparing the search inside the documents. You can go on to the next step: the agent can already answer, and it will use each document as soon as it is ready.',
      continuarSinDocumentos: 'Continue without documents',
      continuar: 'Continue',
      nota: 'You can come back to this step and add or remove documents whenever you like.',
    },
    agente: {
      leyendo: 'Reading the settings it already has…',
      reintentar: 'Try again',
      guardar: { boton: 'Save', guardando: 'Saving…' },
      continuar: 'Continue',
      guardado: 'Saved. The step is marked done when the app checks it again.',
      sinNombre: 'Give the agent a name to be able to save.',
      editable:
        'Everything in this step can be changed whenever you like from Administration, in the General section of the agent. It does not have to be perfect now.',
      nombre: {
        etiqueta: 'What your agent is called',
        ayuda: 'A name for you: it helps you recognise it in Administration.',
      },
      instrucciones: {
        etiqueta: 'Instructions: what your business does and how it should answer',
        placeholder: 'Write here, in your own words, what you sell and how you want it to speak to your customers.',
        ayuda: 'If you leave it empty, the agent answers only with what the documents say.',
      },
      ejemplo: {
        etiqueta: 'An example, to show what this is about',
        copiar: 'Copy the example into the field and edit it',
        texto:
          'You answer the WhatsApp of “Muebles del Sur”, a furniture shop in San José.\nAnswer briefly, kindly and in the language you are written in.\nPrices, sizes and availability come ONLY from the uploaded documents.\nIf someone wants to buy, ask for their name, phone and address, and tell them a person from the team will confirm the order.\nIf you are asked something that is not in the documents, say you do not know and hand the conversation to a person.\nDo not promise discounts, delivery times or stock that are not written down.',
      },
      siPuede: {
        titulo: 'What the agent can do',
        documentos: 'Answer prices, hours, sizes and policies that are in the documents you uploaded.',
        instrucciones: 'Follow these instructions in every conversation, without you repeating them.',
        pedido: "Take an order's details and hand the conversation to a person from the team.",
        varias: 'Handle several conversations at once, while the app is open.',
      },
      noPuede: {
        titulo: 'What it cannot do',
        cobrar: 'Charge or process payments.',
        inventar:
          'Make up what you did not give it: if something is neither in the documents nor here, it must say it does not know and hand the conversation to a person.',
        prometer: 'Promise discounts, delivery times or stock that are not written down.',
        sistemas: 'See your invoicing system or your inventory: it is connected to nothing but what you load into this app.',
      },
      mas: { mostrar: 'Show more options', ocultar: 'Hide more options' },
      opciones: { nota: 'None of these three is needed to start, and all of them can be changed later.' },
      pronombre: { etiqueta: 'How it addresses the customer' },
      journey: {
        etiqueta: 'The steps you want it to follow in a sale',
        placeholder:
          'Example: 1) greet and ask how you can help. 2) if they ask about a product, give the price and whether it is in stock. 3) if they want to buy, ask for name, phone and address. 4) say a person will confirm the order.',
      },
      traspaso: {
        etiqueta: 'What it tells the customer when it hands the conversation to a person',
        placeholder: 'Example: “I am passing you to someone from the team, they will write to you here shortly.”',
      },
    },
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
      persona: {
        titulo: 'Persona',
        vacio: 'There are no blocks yet',
        subir: 'Move up',
        bajar: 'Move down',
        desactivar: 'Turn off',
        activar: 'Turn on',
        tipo: 'Kind (instruction, faq, tone…)',
        texto: 'What the agent must know or how it must behave',
        agregar: 'Add block',
      },
      lienzo: {
        titulo: 'Flow',
        paleta: 'Flow blocks',
        configDe: '{{tipo}} settings',
        etiqueta: 'Label',
        minutos: 'Minutes to wait',
        zoom: 'Zoom',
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
        conectarExplicacion: 'Once the channel is linked to an agent, connect the business number to this computer by scanning a code with the phone.',
      },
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
