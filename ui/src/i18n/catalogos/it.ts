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
    marco: {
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
    },
  },
};
