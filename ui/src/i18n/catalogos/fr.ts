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
  admin: {
    agente: {
      canal: {
        titulo: 'À qui appartient ce canal',
        explicacion: 'Les messages qui arrivent par la session WhatsApp de cet ordinateur sont enregistrés comme conversations de l’agent lié. Tant qu’il n’y en a pas, le transport n’ouvre pas la session et n’enregistre rien : personne à qui attribuer ce qui arrive.',
        leyendo: 'Lecture…',
        sinDueno: 'Aucun agent n’est encore lié à ce canal.',
        duenoInexistente: 'Le canal désigne un agent qui n’existe plus ({{id}}). Choisissez-en un autre.',
        vinculadoA: 'Lié à {{nombre}}.',
        vinculadoPausado: 'Lié à {{nombre}}, qui est en pause ou dans la corbeille : le transport est arrêté jusqu’à ce que vous l’activiez ou en liiez un autre.',
        pendiente: 'Vous avez demandé de le passer à {{nuevo}}. Le changement s’applique quand le transport a fini d’enregistrer ce qu’il a déjà reçu : d’ici là, ces messages restent à {{actual}}, car ils sont arrivés quand le canal était le sien.',
        boton: {
          pedido: 'Demandé : passer à {{nombre}}',
          vinculado: 'Lié à {{nombre}}',
          cancelarCambio: 'Annuler le changement et le laisser à {{nombre}}',
          vincular: 'Lier à {{nombre}}',
        },
        desvincular: 'Délier',
      },
    },
  },
  activacion: {
    whatsapp: {
      titulo: 'Connecter WhatsApp',
      cerrar: 'Fermer',
      estado: {
        cerrado: 'Préparation…',
        pidiendo: 'Ouverture de la connexion avec WhatsApp…',
        esperando: 'Génération du code…',
        vigente: 'Scannez ce code avec votre téléphone',
        expirado: 'Le code a expiré',
        vinculado: 'WhatsApp est lié',
        rechazado: 'WhatsApp a coupé la connexion',
        noConecta: 'Impossible d’ouvrir la connexion',
        desconocido: 'Impossible de savoir où en est la connexion',
        fallo: 'Impossible de demander le code',
      },
      pasos: {
        abrir: 'Ouvrez WhatsApp sur le téléphone de l’entreprise.',
        menu: 'Allez dans Paramètres, puis dans « Appareils connectés ».',
        vincular: 'Touchez « Connecter un appareil » et pointez la caméra vers ce code.',
      },
      qrEtiqueta: 'Code QR pour lier WhatsApp',
      renovacion: 'Le code se renouvelle tout seul toutes les quelques secondes tant que cette fenêtre est ouverte. Vous n’avez rien à faire.',
      abriendo: 'Nous ouvrons la connexion avec WhatsApp. Cela prend une ou deux secondes.',
      esperandoCodigo: 'La connexion est ouverte et WhatsApp n’a pas encore envoyé le code. Un instant.',
      demorado: '{{segundos}} secondes se sont écoulées et WhatsApp n’a envoyé aucun code. On ne sait pas si le problème vient de votre connexion ou du service, donc nous ne disons pas lequel : demandez un autre code et, si cela se reproduit, réessayez plus tard.',
      expirado: {
        sinRelevo: 'Le code a expiré et aucun autre n’est arrivé en {{segundos}} secondes. Demandez-en un nouveau.',
        esperandoRelevo: 'Ce code n’est plus valable. Nous attendons le suivant ; s’il n’apparaît pas, demandez-en un nouveau.',
      },
      vinculado: 'C’est fait : WhatsApp a accepté la liaison et la session est sur cet ordinateur. Vous pouvez fermer cette fenêtre.',
      rechazado: 'WhatsApp a fermé la connexion avant la fin de la liaison (code {{motivo}}). Cela arrive souvent quand le code a été scanné trop tard ou que le téléphone a annulé. Demandez un autre code et scannez à nouveau.',
      noConecta: 'Impossible d’ouvrir la connexion avec WhatsApp. Vérifiez que cet ordinateur a accès à internet et réessayez. Attendre ne résoudra rien.',
      desconocido: 'Impossible de savoir où en est la connexion : le canal n’a pas répondu, ou a répondu quelque chose d’incompréhensible. Nous ne savons pas s’il y a une session ni un code, c’est pourquoi nous n’affichons ni l’un ni l’autre. Réessayez.',
      fallo: 'Impossible de demander le code à cette application : {{detalle}}',
      pedirOtro: 'Demander un autre code',
      reintentar: 'Réessayer',
      listoCerrar: 'Terminé, fermer',
      cuandoListo: 'Quand vous êtes prêt, cliquez sur « Générer le code ». Le code dure une minute, gardez donc le téléphone sur l’écran de scan.',
      generar: 'Générer le code',
    },
  },
};
