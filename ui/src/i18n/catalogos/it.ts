// Italian.
import type { Catalogo } from './es';

export const it: Catalogo = {
  nav: {
    areas: 'Aree',
    agentes: 'Agenti',
    operacion: 'Operatività',
    configurarAgente: 'Configura agente',
    probar: 'Prova',
    feedback: 'Feedback',
  },
  tema: {
    claro: 'Tema chiaro',
    oscuro: 'Tema scuro',
  },
  idioma: {
    etiqueta: 'Lingua: {{idioma}}. Cambia',
  },
  diagnostico: {
    titulo: 'Diagnostica di avvio',
    noSePudoLeer: 'Impossibile leggere lo stato di avvio: {{detalle}}',
    leyendo: 'Lettura in corso…',
    arquitectura: 'Architettura',
    pid: 'PID',
    firma: 'Firma',
    abiertaDesde: 'Aperta da',
    desdeFinder: 'il desktop',
    desdeTerminal: 'terminale',
    pathHeredado: 'PATH ereditato',
    nodeRutaFija: 'Node per percorso assoluto',
    nodeLanzado: '{{programa}} → terminato con codice {{codigo}}. {{salida}}',
    nodeSinRuntime: 'Node non trovato nei percorsi assoluti noti',
    nodePorNombre: 'Node cercato per nome',
    nodeResueltoPorPath: 'risolto tramite PATH → terminato con codice {{codigo}}',
    nodeNoResueltoPorPath: 'non risolto tramite PATH (previsto quando si apre dal desktop)',
    nodeLatido: 'Node con battito',
    nodeNoLanzado: 'non avviato',
    ejecutable: 'Eseguibile',
  },
  limites: {
    tituloTarjeta: 'Limiti di questa versione',
    appAbierta: {
      titulo: "L'agente risponde solo con l'app aperta.",
      consecuencia:
        'Se chiudi Tovik Lunvare o il computer si spegne, i messaggi restano senza risposta finché non la riapri.',
    },
    canalNoOficial: {
      titulo: 'La connessione a WhatsApp usa un canale non ufficiale.',
      consecuencia: 'WhatsApp può bloccare il numero. Usa un numero che puoi permetterti di perdere.',
    },
  },
  inbox: {
    segmentos: {
      etiqueta: 'Pannelli operativi',
      local: 'WhatsApp locale',
      nube: 'Canali cloud',
    },
  },
  areaCerrada: {
    rotulo: {
      antes: 'Per iniziare a usare Tovik Lunvare devi prima',
      enlace: 'attivare un agente',
      despues: '.',
    },
    nota: "Un agente è chi leggerà i messaggi dei tuoi clienti e scriverà le risposte. Si configura in pochi minuti e da quel momento questa schermata è disponibile.",
  },
  updater: {
    comprobando: 'Verifica della versione…',
    comprobandoCuerpo: 'Controllo che Tovik Lunvare sia aggiornato.',
    disponibleTitulo: 'Aggiornamento disponibile',
    disponibleCuerpo:
      'È disponibile una versione più recente di Tovik Lunvare. Aggiorna per continuare con le ultime correzioni e protezioni.',
    version: 'Nuova versione:',
    instalar: 'Aggiorna e riavvia',
    descargando: 'Download in corso…',
    instalando: 'Installazione e preparazione del riavvio…',
    falloCuerpo:
      "Impossibile completare l'aggiornamento. Controlla la connessione e riprova; puoi anche scaricare il programma di installazione firmato.",
    reintentar: 'Riprova',
    manual: 'Scarica il programma di installazione',
  },
  docs: {
    soltar: {
      invitacion: "Trascina qui i documenti dell'agente",
      formatos: '{{extensiones}} · fino a 25 MB',
      elegir: 'Scegli file',
      cargando: 'Caricamento…',
    },
    avisos: {
      tipo: '«{{nombre}}»: tipo di file non consentito. Sono accettati {{extensiones}}.',
      tamano: '«{{nombre}}»: supera i 25 MB e non è stato caricato.',
      duplicado: '«{{nombre}}» è già caricato.',
      creado: '«{{nombre}}» è stato caricato ed è in coda per l’indicizzazione.',
      fallo: '«{{nombre}}»: {{detalle}}',
    },
    vacio: 'Questo agente non ha ancora documenti.',
    demora: 'L’elaborazione sta richiedendo più del previsto. Riapri la sezione tra qualche minuto.',
    badge: {
      indexado: 'Indicizzato · {{n}} frammenti',
      fallo: 'Non riuscito',
      procesando: 'Elaborazione…',
    },
    intentos: '{{n}} tentativi di indicizzazione',
    reintentar: 'Riprova',
    eliminar: 'Elimina',
    confirmarEliminar: 'Verranno eliminati «{{nombre}}», i suoi frammenti indicizzati e il file sul disco. Non si può annullare.',
    cancelar: 'Annulla',
    validadores: {
      activo: 'attivo',
      apagado: 'spento',
      guards: {
        canalPropio: {
          titulo: 'Non rimandare allo stesso canale',
          que: 'Toglie i link di WhatsApp quando il cliente ti sta già scrivendo su WhatsApp.',
        },
        nombreNoConfirmado: {
          titulo: 'Non inventare il nome del cliente',
          que: 'Toglie il saluto con un nome che nessuno ha confermato nella conversazione.',
        },
        areasInternas: {
          titulo: 'Non esporre reparti interni',
          que: 'In un reclamo, sostituisce il reparto o il ruolo interno con «il team».',
        },
        promesaInfactible: {
          titulo: 'Non promettere ciò che non si può mantenere',
          que: 'Toglie «ti avviso quando arriva» o «te lo tengo da parte», a meno che i tuoi documenti lo confermino.',
        },
      },
    },
  },
  admin: {
    marco: {
      cli: {
        estados: {
          disponible: { etiqueta: 'Disponibile', remedio: 'Il motore ha risposto. L’agente può rispondere ai messaggi.' },
          ausente: {
            etiqueta: 'Non installato',
            remedio: 'Installa il CLI su questo computer e riprova. Tovik Lunvare non scarica motori al posto tuo.',
          },
          deslogueado: { etiqueta: 'Senza sessione', remedio: 'Apri un terminale, accedi al CLI e riprova.' },
          vencido: {
            etiqueta: 'Sessione scaduta',
            remedio: 'La sessione esisteva ed è scaduta: accedi di nuovo al CLI e riprova.',
          },
          ocupado: { etiqueta: 'Occupato', remedio: 'Il motore è limitato o in uso. Aspetta un momento prima di riprovare.' },
          timeout: { etiqueta: 'Nessuna risposta', remedio: 'Il CLI non ha risposto in tempo e il processo è stato interrotto. Riprova.' },
          inservible: {
            etiqueta: 'Non utilizzabile',
            remedio: 'Il CLI è installato ma non ha dimostrato di avere una sessione. Controlla la sua installazione.',
          },
        },
      },
    },
    agente: {
      leyendo: 'Lettura…',
      documentos: {
        titulo: 'Documenti',
      },
      cli: {
        titulo: 'Motore dell’agente',
        intro:
          'L’agente risponde con il CLI che hai già installato su questo computer. Tovik Lunvare non usa nessun account Tovik e non manda i tuoi messaggi a un server.',
        eleccion: 'CLI dell’agente',
        claude: 'Claude Code',
        codex: 'Codex CLI',
        probar: 'Prova connessione',
        probando: 'Prova in corso…',
        cache: 'Esito salvato dell’ultima prova. «Prova connessione» lo misura di nuovo.',
        sinDefinir:
          'Non è ancora deciso cosa fa l’agente con un messaggio che arriva mentre il motore non è disponibile. Finché non si decide, controlla questo stato prima di lasciare sola l’app.',
        arbol:
          'La prova cerca di chiudere tutto l’albero dei processi. Un processo che si stacca di proposito può restare in esecuzione senza che il sistema permetta di rilevarlo; se il CLI non termina, controllalo nel monitor di sistema.',
        fugadoUno:
          'La prova ha lasciato un processo del CLI in esecuzione che non si è potuto chiudere (PID {{pids}}). Si chiude dal monitor di sistema.',
        fugadosVarios:
          'La prova ha lasciato {{n}} processi del CLI in esecuzione che non si sono potuti chiudere (PID {{pids}}). Si chiudono dal monitor di sistema.',
        pausa: 'Le prove sono in pausa per altri {{s}} s.',
      },
      validadores: {
        titulo: 'Validatori della risposta',
        intro:
          'Prima di mandare ogni risposta, l’agente la rilegge e toglie ciò che non può sostenere. Qui vedi cosa controlla, puoi spegnere ciò che non vale per la tua attività e puoi provare un testo per vedere esattamente cosa taglierebbe e perché.',
        campo: 'Prova una risposta',
        ver: 'Vedi cosa taglierebbe',
        usarEjemplo: 'Usa un esempio',
        ejemplo: '¡Hola, Zodaz! Escribinos por WhatsApp a https://wa.me/5491123456789 y te aviso cuando llegue.',
        nada: 'Niente da tagliare: il messaggio esce così com’è.',
        saco: 'Tolto: «{{texto}}»',
        resultado: 'Il messaggio uscirebbe così',
        vacio: 'Il messaggio è rimasto vuoto: non si invierebbe nulla e la conversazione passerebbe a te.',
      },
    },
  },
  probar: {
    titulo: 'Prova l’agente',
    intro:
      'Scrivigli come se fossi un cliente e guarda cosa risponde. Usa il motore vero, la persona che hai configurato e i tuoi documenti: è la stessa strada di una risposta reale. Niente di ciò che succede qui viene salvato o arriva a qualcuno.',
    sinAgente: 'Non c’è ancora un agente da provare. Creane uno e torna a questa schermata.',
    vacio:
      'La conversazione di prova è vuota. Inizia con ciò che ti scriverebbe un cliente: un «ciao», una domanda sui prezzi, un reclamo.',
    agenteSinNombre: 'L’agente',
    autorCliente: 'Tu, nei panni del cliente',
    generando: 'L’agente sta preparando la risposta. Può volerci qualche secondo: il motore gira su questo computer.',
    error: 'Non è stato possibile provare: {{motivo}} Il tuo messaggio è tornato nel campo qui sotto, così puoi riprovare quando il problema sarà risolto.',
    campo: 'Messaggio di prova per l’agente',
    enviar: 'Prova',
    probando: 'Prova in corso…',
    enviarTitulo: 'Prova la risposta (Invio)',
    reiniciar: 'Ricomincia',
    reiniciarTitulo: 'Scarta questa conversazione di prova e ricomincia da zero',
    teclas:
      'Invio prova il messaggio e Maiusc+Invio va a capo. «Ricomincia» scarta la conversazione: non c’è niente da cancellare, perché una prova non viene mai salvata.',
    limites:
      'Se premi «Ricomincia» mentre l’agente risponde, la risposta viene scartata ma il motore continua a lavorare finché non termina o raggiunge il suo limite di tempo: non c’è ancora modo di annullarlo da qui. E non si possono provare immagini: l’agente non le guarda ancora, e preferiamo dirlo piuttosto che inventare cosa c’è nella foto.',
    diagnostico: {
      titulo: 'Cosa è successo con questa risposta',
      intro: 'Non è una stima: sono le misure che il motore ha restituito costruendo il prompt della risposta che hai appena letto.',
      tamano: 'Dimensione del prompt',
      caracteres: '{{n}} caratteri',
      peldano: 'Gradino del budget',
      documentos: 'Frammenti di documento',
      afinidad: 'Affinità con la tua domanda',
      afinidadSi: 'misurata',
      afinidadNo: 'non misurata',
      derivar: 'Ha chiesto di passare la conversazione',
      si: 'sì',
      no: 'no',
    },
    peldanos: {
      completo: {
        titulo: 'Completo',
        que: 'È entrato tutto nel suo limite: la persona dell’agente, la finestra di cronologia e i documenti.',
      },
      apretado: {
        titulo: 'Stretto',
        que: 'È entrato tutto, ma ridotto: i documenti a un quarto e la cronologia a metà. Cede per primo ciò che la conversazione può richiedere di nuovo.',
      },
      sinDocumentos: {
        titulo: 'Senza documenti',
        que: 'Non è entrato nessun documento né finestra di cronologia. In una conversazione reale resterebbe il riassunto; in una prova non c’è riassunto, quindi sono rimasti la persona e il tuo messaggio.',
      },
      minimo: {
        titulo: 'Minimo',
        que: 'Solo il nucleo della persona (nome, istruzioni dell’attività e regole della casa) e il tuo messaggio. È il pavimento: sotto non c’è risposta onesta.',
      },
    },
    peldanoDesconocido: 'Il motore ha indicato il gradino «{{peldano}}» e questa schermata non sa ancora spiegarlo.',
    afinidad: {
      medida:
        'È stato possibile misurare l’affinità tra il tuo messaggio e i documenti. Che i frammenti siano entrati ordinati per affinità dipende anche dal fatto che i documenti di questo agente siano già misurati: se non lo sono ancora, entrano nel loro ordine naturale.',
      noMedida:
        'I frammenti sono entrati nel loro ordine naturale. Succede quando questo computer non ha il modello che misura l’affinità o quando il messaggio non ha lasciato nulla da misurare. Non è un errore: la risposta viene generata comunque.',
    },
    sinDocumentos:
      'Non è entrato nessun frammento di documento. Se hai caricato documenti e sono già indicizzati, o il gradino del budget li ha lasciati fuori, o non c’era niente di affine a ciò che hai chiesto.',
    sinRecortes: 'Non c’era niente da tagliare: l’agente ha detto questo così come l’ha generato.',
    recortes: {
      sinNombre: 'Un taglio senza nome',
      desconocido: 'Il motore ha segnalato questo taglio e questa schermata non sa ancora spiegarlo. Il testo della risposta esce già tagliato.',
      limite:
        'La risposta qui sopra esce già tagliata. Per vedere il testo esatto che ogni validatore toglie, e spegnere quello che non vale per la tua attività, vai a «Validatori della risposta» in Amministrazione.',
    },
    derivaAviso:
      'L’agente ha chiesto di passare questa conversazione a una persona. In una conversazione reale qui si spegnerebbe la risposta automatica e ti arriverebbe nella casella. Nella prova non si spegne niente.',
  },
};
