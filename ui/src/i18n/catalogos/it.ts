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
    ficha: {
      cargando: 'Caricamento della scheda…',
      ausente: 'Questa conversazione non è più nel database locale.',
      errorLeer: 'Impossibile leggere la scheda: {{detalle}}',
      errorGuardar: 'Impossibile salvare: {{detalle}}',
      sinDato: 'Nessun dato',
      renombrarContacto: 'Rinomina contatto',
      nombreCampo: 'Nome del contatto',
      guardar: 'Salva',
      guardando: 'Salvataggio…',
      cancelar: 'Annulla',
      vaciarNombre: 'Svuotare il campo lo lascia senza nome: viene identificato dal suo numero.',
      contacto: 'Contatto',
      telefono: 'Telefono',
      whatsapp: 'WhatsApp',
      email: 'Email',
      canal: 'Canale',
      conversacion: 'Conversazione',
      agente: 'Agente',
      mensajes: 'Messaggi',
      ultimaInteraccion: 'Ultima interazione',
      contactoDesde: 'Contatto dal',
      observacion: 'Nota',
      sinObservacion: 'Non c’è ancora nessuna nota su questo contatto.',
      actualizada: 'Scheda aggiornata: {{fecha}}',
      escribirObservacion: 'Scrivi una nota',
      editarObservacion: 'Modifica la nota',
      observacionCampo: 'Nota sul contatto',
      limites: 'Questa scheda mostra ciò che questa macchina conserva del contatto. I campi CRM del vecchio pannello non ci sono: non c’è dove salvarli.',
    },
    tags: {
      cargando: 'Caricamento delle etichette…',
      errorLeer: 'Impossibile leggere le etichette: {{detalle}}',
      titulo: 'Etichette',
      errorGuardar: 'Impossibile salvare l’etichetta: {{detalle}}',
      etiquetadaEl: 'Etichettata il {{fecha}}',
      quitarEtiqueta: 'Rimuovi l’etichetta {{nombre}}',
      sinEtiquetas: 'Questa conversazione non ha ancora etichette.',
      etiquetar: 'Etichetta',
      listo: 'Fatto',
      catalogoVacio: 'Questo agente non ha ancora etichette. Crea la prima.',
      usosUno: '1 conversazione',
      usosVarios: '{{n}} conversazioni',
      renombrar: 'Rinomina',
      borrar: 'Elimina',
      confirmarBorrar: 'Eliminare «{{nombre}}» la toglie da {{usos}}. Non si può annullare.',
      siBorrar: 'Sì, elimina',
      borrando: 'Eliminazione…',
      no: 'No',
      nuevaEtiqueta: 'Nuova etichetta',
      limites: 'Le etichette sono dell’agente che gestisce questa conversazione e vengono salvate su questa macchina.',
      editor: {
        nombre: 'Nome dell’etichetta',
        color: 'Colore dell’etichetta',
        sinColor: 'Nessun colore',
        colores: {
          menta: 'Menta',
          ambar: 'Ambra',
          coral: 'Corallo',
          lila: 'Lilla',
          cielo: 'Cielo',
          pizarra: 'Ardesia',
        },
        crear: 'Crea',
        guardar: 'Salva',
        guardando: 'Salvataggio…',
        cancelar: 'Annulla',
      },
    },
    automatico: {
      cargando: 'Caricamento dello stato dell’IA…',
      errorLeer: 'Impossibile sapere se l’IA risponde a questa conversazione: {{detalle}}',
      titulo: 'Risposte automatiche',
      contestando: 'L’IA sta rispondendo a questa conversazione.',
      noContesta: 'L’IA non risponde a questa conversazione: rispondi tu.',
      apagar: 'Spegni l’IA',
      encender: 'Accendi l’IA',
      apagando: 'Spegnimento dell’IA…',
      encendiendo: 'Accensione dell’IA…',
      errorCambiar: 'Impossibile cambiare: {{detalle}}',
      limites: 'Spegnere l’IA annulla anche la risposta che stava preparando: non viene inviata anche se era già scritta. Ciò che il cliente ha già ricevuto non viene cancellato.',
    },
    onboarding: {
      leyendo: 'Controllo dello stato di questa installazione…',
      fallo: 'Impossibile controllare questa installazione, quindi non si sa se è la prima volta che la apri: {{detalle}}',
      titulo: 'Ancora nessuna conversazione',
      intro: 'Niente di tutto questo si crea a mano da qui. Questi sono i tre passi, e accanto a ognuno c’è come lo vede l’applicazione in questo momento.',
      estado: {
        hecho: 'Fatto',
        pendiente: 'Manca',
        noSeSabe: 'Non si sa',
      },
      revisar: 'Controlla di nuovo',
    },
  },
  activacion: {
    whatsapp: {
      titulo: 'Connetti WhatsApp',
      cerrar: 'Chiudi',
      estado: {
        cerrado: 'Preparazione…',
        pidiendo: 'Apertura della connessione con WhatsApp…',
        esperando: 'Generazione del codice…',
        vigente: 'Scansiona questo codice con il telefono',
        expirado: 'Il codice è scaduto',
        vinculado: 'WhatsApp è collegato',
        rechazado: 'WhatsApp ha interrotto la connessione',
        noConecta: 'Impossibile aprire la connessione',
        desconocido: 'Impossibile sapere in che stato è la connessione',
        fallo: 'Impossibile richiedere il codice',
      },
      pasos: {
        abrir: 'Apri WhatsApp sul telefono dell’attività.',
        menu: 'Vai in Impostazioni e poi in «Dispositivi collegati».',
        vincular: 'Tocca «Collega un dispositivo» e punta la fotocamera su questo codice.',
      },
      qrEtiqueta: 'Codice QR per collegare WhatsApp',
      renovacion: 'Il codice si rinnova da solo ogni pochi secondi finché questa finestra è aperta. Non devi fare nulla.',
      abriendo: 'Stiamo aprendo la connessione con WhatsApp. Ci vogliono uno o due secondi.',
      esperandoCodigo: 'La connessione è aperta e WhatsApp non ha ancora inviato il codice. Un momento.',
      demorado: 'Sono passati {{segundos}} secondi e WhatsApp non ha inviato alcun codice. Non si sa se il problema sia la tua connessione o il servizio, quindi non diciamo quale: prova a chiedere un altro codice e, se succede di nuovo, riprova più tardi.',
      expirado: {
        sinRelevo: 'Il codice è scaduto e non ne è arrivato un altro in {{segundos}} secondi. Chiedine uno nuovo.',
        esperandoRelevo: 'Quel codice non vale più. Stiamo aspettando il prossimo; se non compare, chiedine uno nuovo.',
      },
      vinculado: 'Fatto: WhatsApp ha accettato il collegamento e la sessione è su questo computer. Ora puoi chiudere questa finestra.',
      rechazado: 'WhatsApp ha chiuso la connessione prima che il collegamento fosse completato (codice {{motivo}}). Succede spesso quando il codice è stato scansionato tardi o il telefono ha annullato. Chiedi un altro codice e scansiona di nuovo.',
      noConecta: 'Impossibile aprire la connessione con WhatsApp. Controlla che questo computer abbia internet e riprova. Aspettare non risolve.',
      desconocido: 'Impossibile sapere in che stato è la connessione: il canale non ha risposto, o ha risposto qualcosa che non si può interpretare. Non sappiamo se c’è una sessione né se c’è un codice, quindi non mostriamo né l’una né l’altro. Riprova.',
      fallo: 'Impossibile richiedere il codice a questa applicazione: {{detalle}}',
      pedirOtro: 'Chiedi un altro codice',
      reintentar: 'Riprova',
      listoCerrar: 'Fatto, chiudi',
      cuandoListo: 'Quando sei pronto, fai clic su «Genera codice». Il codice dura un minuto, quindi tieni il telefono sulla schermata di scansione.',
      generar: 'Genera codice',
    },
    marca: 'Attiva il tuo agente',
    mapa: { etiqueta: "Passi dell'attivazione" },
    avance: { etiqueta: "Avanzamento dell'attivazione" },
    panel: { conteo: 'Passo {{numero}} di {{total}}' },
    estado: { hecho: 'Fatto', falta: 'Da fare', noSeSabe: 'Non si sa' },
    pie: { listo: 'Fatto, vai alla posta in arrivo' },
    bienvenida: {
      titular: 'Pronto ad attivare il tuo agente IA per il servizio clienti?',
      promesa:
        "Attivare un agente richiede 5 minuti ed è gratis. Alla fine avrai un agente che risponde subito ai tuoi clienti, segue più conversazioni contemporaneamente e ti aiuta a vendere di più.",
      notaAvance:
        "La percentuale a sinistra conta solo i passi che l'app ha potuto verificare. Se uno dice «Non si sa», non lo contiamo: preferiamo restare bassi piuttosto che darti per fatto qualcosa che non abbiamo visto.",
      empezar: 'Inizia',
    },
    lecturaAgente: {
      esperando: 'Verifica di quale agente ha questa installazione…',
      fallo: "Non sono riuscito a leggere l'agente di questo computer, quindi ora questo passo non si può fare: {{detalle}}",
      reintentar: 'Riprova',
    },
    pasos: {
      instalacion: {
        titulo: 'Installare Tovik Lunvare',
        detalle: 'Fatto: stai usando Tovik Lunvare su questo computer.',
      },
      cuenta: {
        titulo: 'Creare un account',
        detalleHecho: "L'account della tua attività è verificato su questo computer.",
        detallePendiente: "Crea l'account con la tua e-mail e la tua azienda. È gratis e richiede un minuto.",
        detalleNoSeSabe: "Non sono riuscito a verificare se l'account è confermato. Apri il passo per vedere cosa è successo.",
      },
      canales: {
        titulo: 'Attivare i canali',
        detalleHecho: 'Un WhatsApp è collegato: quello che ti scrivono arriva nella posta in arrivo.',
        detallePendiente: 'Collega il WhatsApp da cui rispondi. Si inquadra un codice con il telefono.',
        detalleNoSeSabe:
          'Non sono riuscito a chiedere alla sessione di WhatsApp se è collegata, quindi non lo so. Non è un errore della tua installazione.',
      },
      documentos: {
        titulo: 'Caricare documenti',
        detalleHecho: 'Ci sono già documenti caricati. Puoi aggiungerne o toglierne quanti vuoi.',
        detallePendiente:
          "Carica i documenti che l'agente userà per rispondere. È facoltativo: senza documenti risponde solo con le istruzioni.",
        detalleNoSeSabe: 'Non sono riuscito a leggere i documenti di questo agente. Apri il passo per vedere cosa è successo.',
      },
      agente: {
        titulo: "Configurare l'agente",
        detalleHecho: "L'agente ha già le sue istruzioni. Tutto si può ancora modificare.",
        detallePendiente: 'Scrivigli cosa fa la tua attività e cosa può rispondere. Bastano due o tre righe per iniziare.',
        detalleNoSeSabe: "Non sono riuscito a leggere la configurazione dell'agente. Apri il passo per vedere cosa è successo.",
      },
    },
    canales: {
      titulo: 'Collega almeno un canale.',
      leyendo: 'Verifica dei canali collegati su questo computer…',
      fallo: 'Non è stato possibile verificare lo stato dei canali, quindi non si sa se ce ne sia uno collegato: {{detalle}}',
      listo: 'Hai già un canale collegato, quindi puoi passare al passo successivo.',
      revisar: 'Controlla di nuovo',
      estado: {
        activo: 'Attivo',
        inactivo: 'Inattivo',
        noSeSabe: 'Non si sa',
        noDisponible: 'Non ancora disponibile',
        noConectado: 'Non collegato',
      },
      vias: {
        api: {
          titulo: 'Collegamento via API (gratis)',
          detalle: 'Collegamento non ufficiale. Meta potrebbe bloccare il numero se non lo usi in modo responsabile.',
        },
        meta: {
          titulo: 'Collegamento con Meta',
          antes: 'Si applicano i costi di Meta. Non è necessario, ma è consigliato per le attività più intense. Si può attivare su',
          despues: '.',
        },
      },
    },
    documentos: {
      intro: "Questi sono i documenti che l'agente leggerà per rispondere ai tuoi clienti. Tutto quello che carichi resta su questo computer.",
      ejemplos: {
        catalogo: 'Il catalogo con i prodotti e i prezzi.',
        horarios: 'Gli orari di apertura e gli indirizzi delle sedi.',
        politicas: 'Le condizioni di spedizione, reso e garanzia.',
        preguntas: 'Le domande che ti fanno più spesso, con la risposta che daresti tu.',
      },
      estado: {
        indexado: 'Pronto per la ricerca · {{fragmentos}} frammenti',
        fallo: 'Non è stato possibile leggerlo',
        preparando: 'Preparazione della ricerca…',
      },
      leyendo: 'Lettura di quanto hai già caricato…',
      vacio:
        "Non ne hai ancora caricato nessuno. Puoi proseguire senza documenti: l'agente risponderà solo con le istruzioni che scriverai nel passo successivo.",
      quitar: {
        titulo: "Togli «{{nombre}}». Si cancella la copia fatta dall'app; il tuo file non viene toccato.",
        etiqueta: 'Togli {{nombre}}',
      },
      motivo: '«{{nombre}}»: {{detalle}}',
      avisoIndexado:
        "Stiamo preparando la ricerca nei documenti. Puoi passare al passo successivo: l'agente può già rispondere e userà ogni documento appena è pronto.",
      continuarSinDocumentos: 'Continua senza documenti',
      continuar: 'Continua',
      nota: 'Puoi tornare a questo passo e aggiungere o togliere documenti quando vuoi.',
    },
    agente: {
      leyendo: 'Lettura della configurazione che ha già…',
      reintentar: 'Riprova',
      guardar: { boton: 'Salva', guardando: 'Salvataggio…' },
      continuar: 'Continua',
      guardado: "Salvato. Il passo risulta completato quando l'app lo ricontrolla.",
      sinNombre: "Dai un nome all'agente per poter salvare.",
      editable:
        "Tutto quello che c'è in questo passo si può cambiare quando vuoi da Amministrazione, nella sezione Generale dell'agente. Non serve che sia perfetto adesso.",
      nombre: {
        etiqueta: 'Come si chiama il tuo agente',
        ayuda: 'È un nome per te: ti serve a riconoscerlo in Amministrazione.',
      },
      instrucciones: {
        etiqueta: 'Istruzioni: cosa fa la tua attività e come deve rispondere',
        placeholder: 'Scrivi qui, con parole tue, cosa vendi e come vuoi che parli ai tuoi clienti.',
        ayuda: "Se lo lasci vuoto, l'agente risponde solo con quello che dicono i documenti.",
      },
      ejemplo: {
        etiqueta: 'Un esempio, per capire di cosa si tratta',
        copiar: "Copia l'esempio nel campo e modificalo",
        texto:
          'Rispondi al WhatsApp di «Muebles del Sur», un negozio di mobili a San José.\nRispondi in modo breve, gentile e nella stessa lingua in cui ti scrivono.\nPrezzi, misure e disponibilità vengono SOLO dai documenti caricati.\nSe qualcuno vuole comprare, chiedigli nome, telefono e indirizzo, e avvisalo che una persona del team gli confermerà l\'ordine.\nSe ti chiedono qualcosa che non è nei documenti, di\' che non lo sai e passa la conversazione a una persona.\nNon promettere sconti, tempi di consegna o disponibilità che non siano scritti.',
      },
      siPuede: {
        titulo: "Quello che l'agente può fare",
        documentos: 'Rispondere su prezzi, orari, misure e condizioni presenti nei documenti che hai caricato.',
        instrucciones: 'Seguire queste istruzioni in ogni conversazione, senza che tu debba ripeterle.',
        pedido: "Raccogliere i dati di un ordine e lasciare la conversazione a una persona del team.",
        varias: "Seguire più conversazioni contemporaneamente, finché l'app è aperta.",
      },
      noPuede: {
        titulo: 'Quello che non può fare',
        cobrar: 'Incassare o elaborare pagamenti.',
        inventar:
          'Inventare quello che non gli hai dato: se qualcosa non è nei documenti né qui, deve dire che non lo sa e passare la conversazione a una persona.',
        prometer: 'Promettere sconti, tempi di consegna o disponibilità che non siano scritti.',
        sistemas: "Vedere il tuo gestionale di fatturazione o il tuo magazzino: è collegato solo a ciò che carichi in questa app.",
      },
      mas: { mostrar: 'Mostra altre opzioni', ocultar: 'Nascondi altre opzioni' },
      opciones: { nota: 'Nessuna di queste tre serve per iniziare, e si possono cambiare tutte in seguito.' },
      pronombre: { etiqueta: 'Come si rivolge al cliente' },
      journey: {
        etiqueta: 'I passi che vuoi che segua in una vendita',
        placeholder:
          "Esempio: 1) saluta e chiedi come puoi aiutare. 2) se chiedono di un prodotto, dai il prezzo e se è disponibile. 3) se vogliono comprare, chiedi nome, telefono e indirizzo. 4) avvisa che una persona conferma l'ordine.",
      },
      traspaso: {
        etiqueta: 'Cosa dice al cliente quando passa la conversazione a una persona',
        placeholder: 'Esempio: «Ti passo a qualcuno del team, tra poco ti scrive qui.»',
      },
    },
    cuenta: {
      falloLectura:
        "Non sono riuscito a leggere l'account salvato su questo computer, quindi non ti mostro il modulo: quello che scriveresti non si potrebbe salvare. {{detalle}}",
      reintentar: 'Riprova',
      leyendo: "Lettura dell'account salvato su questo computer…",
      campos: {
        nombre: { etiqueta: 'Il tuo nome' },
        email: {
          etiqueta: 'La tua e-mail',
          ayuda: "Qui ti invieremo un codice di {{digitos}} cifre per confermare che l'indirizzo è tuo.",
        },
        empresa: { etiqueta: "Nome dell'azienda" },
        sitio: {
          etiqueta: 'Sito web o profilo social (facoltativo)',
          ayuda: 'Può essere la tua pagina, il tuo Instagram o il tuo WhatsApp: quello che usi per farti trovare.',
        },
      },
      otroCorreo: {
        antes: 'Il codice che abbiamo inviato è andato a',
        despues:
          ". Se vuoi usare quest'altro indirizzo, chiedine uno nuovo; se era un errore di battitura, riscrivi quello di prima e riprendiamo da dove eri.",
      },
      pedir: {
        enviando: 'Invio del codice…',
        primero: 'Inviami il codice',
        otro: 'Inviami un altro codice',
      },
      espera: {
        antes: "Abbiamo inviato un'e-mail a",
        despues:
          "con un numero di {{digitos}} cifre. Scrivilo qui per confermare che l'indirizzo è tuo. Se non lo vedi entro qualche minuto, controlla la cartella dello spam.",
      },
      codigo: { etiqueta: 'Codice di {{digitos}} cifre' },
      contador: {
        vencido: 'Sono passati i 10 minuti di validità di questo codice, quindi non lo verificheremo. Chiedine uno nuovo con il pulsante qui sopra.',
        vigente: {
          antes: 'Il codice scade tra',
          despues: '. Sono i 10 minuti che Tovik concede a questo passo.',
        },
      },
      verificar: { comprobando: 'Verifica in corso…' },
      verificado: {
        antes: 'La tua e-mail',
        despues:
          "è confermata e l'account è salvato su questo computer: Tovik Lunvare non ti chiederà più questo codice e non ha bisogno di internet per rispondere. Il passo risulta completato quando l'app lo ricontrolla.",
      },
      nube: {
        guardado: 'I dati della tua attività sono registrati presso Tovik.',
        sinToken:
          "Ho salvato le modifiche su questo computer. La copia presso Tovik è quella dell'attivazione: per aggiornarla bisogna confermare di nuovo l'e-mail.",
        fallo:
          "Il tuo account è confermato, ma i dati dell'attività non sono stati registrati presso Tovik. Il prodotto funziona lo stesso; puoi riprovare qui sotto finché non chiudi questa schermata.",
      },
      guardar: { guardando: 'Salvataggio…', boton: 'Salva le modifiche' },
      reintentarNube: { registrando: 'Registrazione…', boton: 'Riprova la registrazione presso Tovik' },
      confirmar: {
        titulo: 'Conferma il codice',
        volver: 'Torna ai miei dati',
        digito: 'Cifra {{n}} di {{total}}',
      },
      sesion: {
        falta:
          "La tua e-mail è confermata, ma questa installazione non ha ancora la sessione cloud: serve a Instagram, Facebook e alla chat del sito. Si attiva una sola volta: chiedi un codice e confermalo.",
        encender: 'Attiva la sessione cloud',
      },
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
      titulo: 'Agenti',
      leyendo: 'Lettura…',
      errorLeer: 'Impossibile leggere il database locale: {{detalle}}',
      reintentar: 'Riprova',
      sinAgentes: 'Non ci sono ancora agenti',
      volver: 'Indietro',
      secciones: {
        general: 'Generale',
        documentos: 'Documenti',
        whatsapp: 'WhatsApp',
      },
      transporte: {
        vinculado: '✓',
        desvinculado: 'non collegato',
        desconocido: 'sconosciuto',
      },
      sinGuardar: {
        aviso: 'Hai modifiche non salvate in questa sezione. Se esci ora vanno perse.',
        descartar: 'Scarta le modifiche',
        seguir: 'Continua a modificare',
      },
      gateoEnCambio: 'Invece:',
      gateoHariaFalta: 'Servirebbe:',
      gateos: {
        facebook: {
          titulo: 'Instagram / Facebook',
          motivo: 'Richiede il cloud di Tovik. Questa versione gestisce solo WhatsApp.',
          enCambio: 'I messaggi di Instagram e di Facebook continuano ad arrivare nelle app di Meta e nessuno risponde da qui.',
          requiere:
            'Una pagina Facebook collegata a un server di Tovik che riceva le notifiche di Meta. Quel server non è su questo computer.',
        },
        webchat: {
          titulo: 'Widget web',
          motivo: 'Richiede il cloud di Tovik: il widget vive su un sito pubblicato, non su questo computer.',
          enCambio: 'L’agente risponde solo alle conversazioni WhatsApp che entrano dalla sessione collegata su questo computer.',
          requiere: 'Un server con indirizzo pubblico che gestisca la chat del sito. Questo computer non ha quell’indirizzo.',
        },
        shop: {
          titulo: 'Negozio / e-commerce',
          motivo: 'Richiede il cloud di Tovik per parlare con il negozio.',
          enCambio:
            'L’agente risponde con i documenti caricati nella sezione Documenti; non legge il catalogo né gli ordini di un negozio.',
          requiere: 'Le credenziali del negozio e un server di Tovik che consulti il catalogo. Niente di questo è in questa versione.',
        },
        whatsappCloud: {
          titulo: 'WhatsApp Cloud API',
          motivo: 'Richiede il cloud di Tovik. Questa versione collega WhatsApp tramite un canale non ufficiale.',
          enCambio: 'I messaggi entrano ed escono dalla sessione WhatsApp collegata da questo computer, nella sezione WhatsApp.',
          requiere:
            'Un account WhatsApp Business approvato da Meta e un server di Tovik che lo gestisca. L’accesso non dipende da chi apre questa applicazione.',
        },
        operacion: {
          titulo: 'Più operatori e servizio continuo',
          motivo: 'Questa versione ha un solo operatore: il servizio parte da questo computer, con la sessione WhatsApp collegata qui.',
          enCambio:
            'L’agente risponde finché il computer è acceso e l’applicazione aperta. Se il computer si spegne o va in sospensione, i messaggi aspettano che torni.',
          requiere: 'Un server che non si spenga mai e una casella condivisa tra più operatori. Questa versione non ha né l’uno né l’altra.',
        },
      },
      confirmacion: {
        cancelar: 'Annulla',
      },
      agentes: {
        leyendo: 'Lettura…',
        titulo: 'Agenti',
        papeleraTitulo: 'Cestino',
        verPapelera: 'Cestino ({{n}})',
        volverALista: 'Torna all’elenco',
        nuevo: 'Nuovo agente',
        nombreNuevo: 'Nome dell’agente',
        crear: 'Crea',
        cancelar: 'Annulla',
        vacio: 'Non ci sono ancora agenti',
        papeleraVacia: 'Il cestino è vuoto',
        nombreDe: 'Nome di {{nombre}}',
        pausado: 'in pausa',
        duplicar: 'Duplica',
        eliminar: 'Elimina',
        confirmarEliminar:
          '«{{nombre}}» verrà eliminato. Resta nel cestino con le sue conversazioni e i suoi documenti; si può ripristinare.',
        vaciar: 'Svuota il cestino',
        confirmarVaciar:
          '{{n}} agente/i nel cestino verranno cancellati per sempre, con conversazioni, messaggi, documenti e persona. Gli agenti dell’elenco non vengono toccati. Non si può annullare.',
        restaurar: 'Ripristina',
        purgar: 'Cancella per sempre',
        confirmarPurgar:
          '«{{nombre}}» verrà cancellato per sempre, insieme a conversazioni, messaggi, documenti e persona. Non si può annullare.',
      },
    },
    agente: {
      leyendo: 'Lettura…',
      general: {
        titulo: 'Generale',
      },
      instrucciones: {
        etiqueta: 'Istruzioni dell’agente',
        caracteres: '{{n}} caratteri',
      },
      persona: {
        titulo: 'Persona',
        vacio: 'Non ci sono ancora blocchi',
        subir: 'Sposta su',
        bajar: 'Sposta giù',
        desactivar: 'Disattiva',
        activar: 'Attiva',
        tipo: 'Tipo (instruction, faq, tono…)',
        texto: 'Cosa deve sapere o come deve comportarsi l’agente',
        agregar: 'Aggiungi blocco',
      },
      lienzo: {
        titulo: 'Flusso',
        paleta: 'Blocchi del flusso',
        configDe: 'Configurazione di {{tipo}}',
        etiqueta: 'Etichetta',
        minutos: 'Minuti di attesa',
        zoom: 'Zoom',
      },
      journey: {
        pestanas: {
          journey: 'Customer Journey',
          traspaso: 'Passaggio a una persona',
          seguimiento: 'Ricontatto',
        },
        trato: 'Come si rivolge al cliente',
        guardar: 'Salva',
        traspaso: 'Cosa dice al cliente quando passa a una persona',
        seguimiento: 'Scrivere al cliente se smette di rispondere',
        zona: 'Fuso orario (obbligatorio: senza, i messaggi partirebbero in UTC)',
        campos: {
          agent_name: 'Con quale nome scrive',
          agent_personality: 'Con quale tono scrive',
          additional_incentive: 'Cosa offre perché torni',
          agent_gender: 'Come si presenta',
          days_after_last_message: 'Giorni di silenzio prima di scrivere',
          number_of_messages: 'Quanti messaggi manda al massimo',
          days_between_messages: 'Giorni tra un messaggio e il successivo',
        },
        genero: {
          sin: 'Non specificato',
          masculino: 'Maschile',
          femenino: 'Femminile',
        },
      },
      canal: {
        titulo: 'Di chi è questo canale',
        explicacion: 'I messaggi che arrivano dalla sessione WhatsApp di questo computer vengono salvati come conversazioni dell’agente collegato. Finché non ce n’è uno, il trasporto non apre la sessione e non salva nulla: non c’è a chi attribuire ciò che arriva.',
        leyendo: 'Lettura…',
        sinDueno: 'Nessun agente è ancora collegato a questo canale.',
        duenoInexistente: 'Il canale punta a un agente che non esiste più ({{id}}). Scegline un altro.',
        vinculadoA: 'Collegato a {{nombre}}.',
        vinculadoPausado: 'Collegato a {{nombre}}, che è in pausa o nel cestino: il trasporto è fermo finché non lo attivi o ne colleghi un altro.',
        pendiente: 'Hai chiesto di passarlo a {{nuevo}}. Il cambio si applica quando il trasporto finisce di salvare ciò che ha già ricevuto: fino ad allora quei messaggi restano di {{actual}}, perché sono arrivati quando il canale era suo.',
        boton: {
          pedido: 'Richiesto: passare a {{nombre}}',
          vinculado: 'Collegato a {{nombre}}',
          cancelarCambio: 'Annulla il cambio e lascialo a {{nombre}}',
          vincular: 'Collega a {{nombre}}',
        },
        desvincular: 'Scollega',
        conectarExplicacion: 'Con il canale già collegato a un agente, collega il numero dell’attività a questo computer scansionando un codice con il telefono.',
      },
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
