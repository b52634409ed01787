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
  admin: {
    agente: {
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
      },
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
  },
};
