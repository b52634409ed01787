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
};
