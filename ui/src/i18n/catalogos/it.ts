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
  activacion: {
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
};
