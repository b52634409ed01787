// French.
import type { Catalogo } from './es';

export const fr: Catalogo = {
  nav: {
    areas: 'Zones',
    agentes: 'Agents',
    operacion: 'Opérations',
    configurarAgente: "Configurer l'agent",
    probar: 'Tester',
    feedback: 'Avis',
  },
  tema: {
    claro: 'Thème clair',
    oscuro: 'Thème sombre',
  },
  idioma: {
    etiqueta: 'Langue : {{idioma}}. Changer',
  },
  diagnostico: {
    titulo: 'Diagnostic de démarrage',
    noSePudoLeer: "Impossible de lire l'état de démarrage : {{detalle}}",
    leyendo: 'Lecture…',
    arquitectura: 'Architecture',
    pid: 'PID',
    firma: 'Signature',
    abiertaDesde: 'Ouverte depuis',
    desdeFinder: 'le bureau',
    desdeTerminal: 'le terminal',
    pathHeredado: 'PATH hérité',
    nodeRutaFija: 'Node par chemin absolu',
    nodeLanzado: '{{programa}} → terminé avec le code {{codigo}}. {{salida}}',
    nodeSinRuntime: 'Node introuvable dans les chemins absolus connus',
    nodePorNombre: 'Node recherché par nom',
    nodeResueltoPorPath: 'résolu par le PATH → terminé avec le code {{codigo}}',
    nodeNoResueltoPorPath: "non résolu par le PATH (normal quand l'application est ouverte depuis le bureau)",
    nodeLatido: 'Node avec battement',
    nodeNoLanzado: 'non lancé',
    ejecutable: 'Exécutable',
  },
  limites: {
    tituloTarjeta: 'Limites de cette version',
    appAbierta: {
      titulo: "L'agent ne répond que lorsque l'application est ouverte.",
      consecuencia:
        "Si vous fermez Tovik Lunvare ou si l'ordinateur s'éteint, les messages restent sans réponse jusqu'à sa réouverture.",
    },
    canalNoOficial: {
      titulo: 'La connexion à WhatsApp passe par un canal non officiel.',
      consecuencia: 'WhatsApp peut bloquer le numéro. Utilisez un numéro que vous pouvez vous permettre de perdre.',
    },
  },
  inbox: {
    segmentos: {
      etiqueta: "Panneaux d'opérations",
      local: 'WhatsApp local',
      nube: 'Canaux cloud',
    },
  },
  areaCerrada: {
    rotulo: {
      antes: "Pour commencer à utiliser Tovik Lunvare, vous devez d'abord",
      enlace: 'activer un agent',
      despues: '.',
    },
    nota: "Un agent lit les messages de vos clients et rédige les réponses. Il se configure en quelques minutes et cet écran devient alors disponible.",
  },
  updater: {
    comprobando: 'Vérification de la version…',
    comprobandoCuerpo: 'Nous vérifions que Tovik Lunvare est à jour.',
    disponibleTitulo: 'Mise à jour disponible',
    disponibleCuerpo:
      'Une version plus récente de Tovik Lunvare est disponible. Mettez à jour pour continuer avec les derniers correctifs et protections.',
    version: 'Nouvelle version :',
    instalar: 'Mettre à jour et redémarrer',
    descargando: 'Téléchargement…',
    instalando: 'Installation et préparation du redémarrage…',
    falloCuerpo:
      "La mise à jour n'a pas pu aboutir. Vérifiez votre connexion et réessayez ; vous pouvez aussi télécharger le programme d'installation signé.",
    reintentar: 'Réessayer',
    manual: "Télécharger le programme d'installation",
  },
  docs: {
    soltar: {
      invitacion: "Déposez ici les documents de l'agent",
      formatos: "{{extensiones}} · jusqu'à 25 Mo",
      elegir: 'Choisir des fichiers',
      cargando: 'Envoi…',
    },
    avisos: {
      tipo: '« {{nombre}} » : type de fichier non autorisé. Formats acceptés : {{extensiones}}.',
      tamano: "« {{nombre}} » : dépasse 25 Mo et n'a pas été envoyé.",
      duplicado: '« {{nombre}} » est déjà chargé.',
      creado: "« {{nombre}} » a été chargé et attend d'être indexé.",
      fallo: '« {{nombre}} » : {{detalle}}',
    },
    vacio: "Cet agent n'a pas encore de documents.",
    demora: 'Le traitement prend plus de temps que prévu. Rouvrez la section dans quelques minutes.',
    badge: {
      indexado: 'Indexé · {{n}} fragments',
      fallo: 'Échec',
      procesando: 'Traitement…',
    },
    intentos: "{{n}} tentatives d'indexation",
    reintentar: 'Réessayer',
    eliminar: 'Supprimer',
    confirmarEliminar: '« {{nombre}} », ses fragments indexés et le fichier sur le disque seront supprimés. Action irréversible.',
    cancelar: 'Annuler',
    validadores: {
      activo: 'activé',
      apagado: 'désactivé',
      guards: {
        canalPropio: {
          titulo: 'Ne pas renvoyer vers le même canal',
          que: 'Retire les liens WhatsApp quand le client vous écrit déjà sur WhatsApp.',
        },
        nombreNoConfirmado: {
          titulo: 'Ne pas inventer le nom du client',
          que: "Retire la salutation avec un nom que personne n'a confirmé dans la conversation.",
        },
        areasInternas: {
          titulo: 'Ne pas exposer les services internes',
          que: 'Dans une réclamation, remplace le service ou le poste interne par « l’équipe ».',
        },
        promesaInfactible: {
          titulo: 'Ne pas promettre ce qui ne peut être tenu',
          que: 'Retire « je vous préviens quand il arrive » ou « je vous le réserve », sauf si vos documents le confirment.',
        },
      },
    },
  },
  admin: {
    marco: {
      cli: {
        estados: {
          disponible: { etiqueta: 'Disponible', remedio: "Le moteur a répondu. L'agent peut répondre aux messages." },
          ausente: {
            etiqueta: 'Non installé',
            remedio: 'Installez le CLI sur cet ordinateur et réessayez. Tovik Lunvare ne télécharge pas de moteurs pour vous.',
          },
          deslogueado: { etiqueta: 'Sans session', remedio: 'Ouvrez un terminal, connectez-vous au CLI et réessayez.' },
          vencido: {
            etiqueta: 'Session expirée',
            remedio: 'La session existait et a expiré : reconnectez-vous au CLI et réessayez.',
          },
          ocupado: { etiqueta: 'Occupé', remedio: 'Le moteur est limité ou en cours d’utilisation. Attendez un moment avant de réessayer.' },
          timeout: { etiqueta: 'Sans réponse', remedio: "Le CLI n'a pas répondu à temps et le processus a été arrêté. Réessayez." },
          inservible: {
            etiqueta: 'Inutilisable',
            remedio: "Le CLI est installé mais n'a pas prouvé avoir une session. Vérifiez son installation.",
          },
        },
      },
    },
    agente: {
      leyendo: 'Lecture…',
      documentos: {
        titulo: 'Documents',
      },
      cli: {
        titulo: "Moteur de l'agent",
        intro:
          "L'agent répond avec le CLI déjà installé sur cet ordinateur. Tovik Lunvare n'utilise aucun compte Tovik et n'envoie pas vos messages à un serveur.",
        eleccion: "CLI de l'agent",
        claude: 'Claude Code',
        codex: 'Codex CLI',
        probar: 'Tester la connexion',
        probando: 'Test en cours…',
        cache: 'Résultat enregistré du dernier test. « Tester la connexion » le mesure à nouveau.',
        sinDefinir:
          "Il n'est pas encore décidé ce que fait l'agent d'un message qui arrive pendant que le moteur est indisponible. En attendant, vérifiez cet état avant de laisser l'application seule.",
        arbol:
          "Le test essaie de fermer toute l'arborescence de processus. Un processus qui se détache volontairement peut continuer sans que le système permette de le détecter ; si le CLI ne se termine pas, vérifiez-le dans le moniteur système.",
        fugadoUno:
          "Le test a laissé un processus du CLI en cours qui n'a pas pu être fermé (PID {{pids}}). Fermez-le depuis le moniteur système.",
        fugadosVarios:
          "Le test a laissé {{n}} processus du CLI en cours qui n'ont pas pu être fermés (PID {{pids}}). Fermez-les depuis le moniteur système.",
        pausa: 'Les tests sont en pause pour encore {{s}} s.',
      },
      validadores: {
        titulo: 'Validateurs de la réponse',
        intro:
          "Avant d'envoyer chaque réponse, l'agent la relit et retire ce qu'il ne peut pas tenir. Ici vous voyez ce qu'il vérifie, vous pouvez désactiver ce qui ne s'applique pas à votre activité et essayer un texte pour voir exactement ce qu'il couperait et pourquoi.",
        campo: 'Essayez une réponse',
        ver: "Voir ce qu'il couperait",
        usarEjemplo: 'Utiliser un exemple',
        ejemplo: '¡Hola, Zodaz! Escribinos por WhatsApp a https://wa.me/5491123456789 y te aviso cuando llegue.',
        nada: "Rien à couper : le message part tel quel.",
        saco: 'Retiré : « {{texto}} »',
        resultado: 'Le message partirait ainsi',
        vacio: 'Le message est vide : rien ne serait envoyé et la conversation vous serait transmise.',
      },
    },
  },
  probar: {
    titulo: "Tester l'agent",
    intro:
      "Écrivez-lui comme si vous étiez un client et voyez ce qu'il répond. Il utilise le vrai moteur, la persona que vous avez configurée et vos documents : le même chemin qu'une vraie réponse. Rien de ce qui se passe ici n'est enregistré ni n'atteint personne.",
    sinAgente: "Il n'y a pas encore d'agent à tester. Créez-en un et revenez sur cet écran.",
    vacio:
      "La conversation de test est vide. Commencez par ce qu'un client vous écrirait : un « bonjour », une question sur les prix, une réclamation.",
    agenteSinNombre: "L'agent",
    autorCliente: 'Vous, dans le rôle du client',
    generando: "L'agent prépare sa réponse. Cela peut prendre quelques secondes : le moteur tourne sur cet ordinateur.",
    error:
      "Impossible de tester : {{motivo}} Votre message est revenu dans le champ ci-dessous, vous pourrez réessayer une fois le problème résolu.",
    campo: "Message de test pour l'agent",
    enviar: 'Tester',
    probando: 'Test en cours…',
    enviarTitulo: 'Tester la réponse (Entrée)',
    reiniciar: 'Réinitialiser',
    reiniciarTitulo: 'Abandonner cette conversation de test et recommencer',
    teclas:
      "Entrée teste le message et Maj+Entrée passe à la ligne. « Réinitialiser » abandonne la conversation : il n'y a rien à effacer, car un test n'est jamais enregistré.",
    limites:
      "Si vous appuyez sur « Réinitialiser » pendant que l'agent répond, la réponse est abandonnée mais le moteur continue jusqu'à terminer ou atteindre sa limite de temps : il n'est pas encore possible de l'annuler d'ici. Et les images ne peuvent pas être testées : l'agent ne les regarde pas encore, et nous préférons le dire plutôt qu'inventer ce qu'il y a sur la photo.",
    diagnostico: {
      titulo: "Ce qui s'est passé avec cette réponse",
      intro: "Ce n'est pas une estimation : ce sont les mesures que le moteur a renvoyées en construisant le prompt de la réponse que vous venez de lire.",
      tamano: 'Taille du prompt',
      caracteres: '{{n}} caractères',
      peldano: 'Palier du budget',
      documentos: 'Fragments de document',
      afinidad: 'Affinité avec votre question',
      afinidadSi: 'mesurée',
      afinidadNo: 'non mesurée',
      derivar: 'A demandé un transfert',
      si: 'oui',
      no: 'non',
    },
    peldanos: {
      completo: {
        titulo: 'Complet',
        que: "Tout est entré dans sa limite : la persona de l'agent, la fenêtre d'historique et les documents.",
      },
      apretado: {
        titulo: 'Serré',
        que: "Tout est entré, mais réduit : les documents au quart et l'historique à moitié. Ce que la conversation peut redemander cède en premier.",
      },
      sinDocumentos: {
        titulo: 'Sans documents',
        que: "Aucun document ni fenêtre d'historique n'est entré. Dans une vraie conversation le résumé resterait ; un test n'a pas de résumé, il reste donc la persona et votre message.",
      },
      minimo: {
        titulo: 'Minimum',
        que: "Seulement le cœur de la persona (nom, instructions de l'activité et règles de la maison) et votre message. C'est le plancher : en dessous il n'y a pas de réponse honnête.",
      },
    },
    peldanoDesconocido: "Le moteur a indiqué le palier « {{peldano}} » et cet écran ne sait pas encore l'expliquer.",
    afinidad: {
      medida:
        "L'affinité entre votre message et les documents a pu être mesurée. Que les fragments soient entrés triés par affinité dépend aussi du fait que les documents de cet agent soient déjà mesurés : sinon, ils entrent dans leur ordre naturel.",
      noMedida:
        "Les fragments sont entrés dans leur ordre naturel. Cela arrive quand cet ordinateur n'a pas le modèle qui mesure l'affinité ou quand le message n'a rien laissé à mesurer. Ce n'est pas une erreur : la réponse est générée quand même.",
    },
    sinDocumentos:
      "Aucun fragment de document n'est entré. Si vous avez chargé des documents et qu'ils sont indexés, soit le palier du budget les a laissés de côté, soit rien n'avait de rapport avec votre question.",
    sinRecortes: "Rien n'a été coupé : l'agent a dit cela tel qu'il l'a généré.",
    recortes: {
      sinNombre: 'Une coupe sans nom',
      desconocido: "Le moteur a signalé cette coupe et cet écran ne sait pas encore l'expliquer. Le texte de la réponse est déjà coupé.",
      limite:
        "La réponse ci-dessus est déjà coupée. Pour voir le texte exact que chaque validateur retire, et désactiver celui qui ne s'applique pas à votre activité, allez à « Validateurs de la réponse » dans Administration.",
    },
    derivaAviso:
      "L'agent a demandé de transmettre cette conversation à une personne. Dans une vraie conversation, la réponse automatique serait coupée ici et la conversation arriverait dans votre boîte. Dans le test rien n'est coupé.",
  },
};
