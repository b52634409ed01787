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
    ficha: {
      cargando: 'Chargement de la fiche…',
      ausente: 'Cette conversation n’est plus dans la base locale.',
      errorLeer: 'Impossible de lire la fiche : {{detalle}}',
      errorGuardar: 'Impossible d’enregistrer : {{detalle}}',
      sinDato: 'Aucune donnée',
      renombrarContacto: 'Renommer le contact',
      nombreCampo: 'Nom du contact',
      guardar: 'Enregistrer',
      guardando: 'Enregistrement…',
      cancelar: 'Annuler',
      vaciarNombre: 'Vider le champ le laisse sans nom : il est identifié par son numéro.',
      contacto: 'Contact',
      telefono: 'Téléphone',
      whatsapp: 'WhatsApp',
      email: 'E-mail',
      canal: 'Canal',
      conversacion: 'Conversation',
      agente: 'Agent',
      mensajes: 'Messages',
      ultimaInteraccion: 'Dernière interaction',
      contactoDesde: 'Contact depuis',
      observacion: 'Observation',
      sinObservacion: 'Il n’y a encore aucune observation sur ce contact.',
      actualizada: 'Fiche mise à jour : {{fecha}}',
      escribirObservacion: 'Écrire une observation',
      editarObservacion: 'Modifier l’observation',
      observacionCampo: 'Observation sur le contact',
      limites: 'Cette fiche montre ce que cette machine garde du contact. Les champs CRM de l’ancien panneau n’y sont pas : il n’y a nulle part où les enregistrer.',
    },
    tags: {
      cargando: 'Chargement des étiquettes…',
      errorLeer: 'Impossible de lire les étiquettes : {{detalle}}',
      titulo: 'Étiquettes',
      errorGuardar: 'Impossible d’enregistrer l’étiquette : {{detalle}}',
      etiquetadaEl: 'Étiquetée le {{fecha}}',
      quitarEtiqueta: 'Retirer l’étiquette {{nombre}}',
      sinEtiquetas: 'Cette conversation n’a encore aucune étiquette.',
      etiquetar: 'Étiqueter',
      listo: 'Terminé',
      catalogoVacio: 'Cet agent n’a encore aucune étiquette. Créez la première.',
      usosUno: '1 conversation',
      usosVarios: '{{n}} conversations',
      renombrar: 'Renommer',
      borrar: 'Supprimer',
      confirmarBorrar: 'Supprimer « {{nombre}} » la retire de {{usos}}. Cette action est irréversible.',
      siBorrar: 'Oui, supprimer',
      borrando: 'Suppression…',
      no: 'Non',
      nuevaEtiqueta: 'Nouvelle étiquette',
      limites: 'Les étiquettes appartiennent à l’agent qui gère cette conversation et sont enregistrées sur cette machine.',
      editor: {
        nombre: 'Nom de l’étiquette',
        color: 'Couleur de l’étiquette',
        sinColor: 'Sans couleur',
        colores: {
          menta: 'Menthe',
          ambar: 'Ambre',
          coral: 'Corail',
          lila: 'Lilas',
          cielo: 'Ciel',
          pizarra: 'Ardoise',
        },
        crear: 'Créer',
        guardar: 'Enregistrer',
        guardando: 'Enregistrement…',
        cancelar: 'Annuler',
      },
    },
    automatico: {
      cargando: 'Chargement de l’état de l’IA…',
      errorLeer: 'Impossible de savoir si l’IA répond à ce fil : {{detalle}}',
      titulo: 'Réponses automatiques',
      contestando: 'L’IA répond à ce fil.',
      noContesta: 'L’IA ne répond pas à ce fil : c’est vous qui répondez.',
      apagar: 'Désactiver l’IA',
      encender: 'Activer l’IA',
      apagando: 'Désactivation de l’IA…',
      encendiendo: 'Activation de l’IA…',
      errorCambiar: 'Impossible de changer : {{detalle}}',
      limites: 'Désactiver l’IA annule aussi la réponse qu’elle préparait : elle n’est pas envoyée même si elle était déjà écrite. Ce que le client a déjà reçu n’est pas effacé.',
    },
    onboarding: {
      leyendo: 'Vérification de cette installation…',
      fallo: 'Impossible de vérifier cette installation, on ne sait donc pas si c’est la première fois que vous l’ouvrez : {{detalle}}',
      titulo: 'Pas encore de conversations',
      intro: 'Rien de tout cela ne se crée à la main ici. Voici les trois étapes, et à côté de chacune, ce que l’application en voit en ce moment.',
      estado: {
        hecho: 'Fait',
        pendiente: 'À faire',
        noSeSabe: 'Inconnu',
      },
      revisar: 'Vérifier à nouveau',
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
    marca: 'Active ton agent',
    mapa: { etiqueta: "Étapes de l'activation" },
    avance: { etiqueta: "Avancement de l'activation" },
    panel: { conteo: 'Étape {{numero}} sur {{total}}' },
    estado: { hecho: 'Fait', falta: 'À faire', noSeSabe: 'Inconnu' },
    pie: { listo: 'Terminé, aller à la boîte de réception' },
    bienvenida: {
      titular: 'Prêt à activer ton agent IA de service client ?',
      promesa:
        "Activer un agent prend 5 minutes et c'est gratuit. À la fin, tu auras un agent qui répond tout de suite à tes clients, gère plusieurs conversations à la fois et t'aide à vendre plus.",
      notaAvance:
        "Le pourcentage à gauche ne compte que les étapes que l'application a pu vérifier. Si l'une d'elles indique « Inconnu », nous ne la comptons pas : nous préférons rester en dessous plutôt que de considérer comme fait quelque chose que nous n'avons pas vu.",
      empezar: 'Commencer',
    },
    lecturaAgente: {
      esperando: "Vérification de l'agent de cette installation…",
      fallo: "Je n'ai pas pu lire l'agent de cet ordinateur, cette étape ne peut donc pas être faite maintenant : {{detalle}}",
      reintentar: 'Réessayer',
    },
    pasos: {
      instalacion: {
        titulo: 'Installer Tovik Lunvare',
        detalle: "C'est fait : tu utilises Tovik Lunvare sur cet ordinateur.",
      },
      cuenta: {
        titulo: 'Créer un compte',
        detalleHecho: 'Le compte de ton entreprise est vérifié sur cet ordinateur.',
        detallePendiente: "Crée le compte avec ton e-mail et ton entreprise. C'est gratuit et ça prend une minute.",
        detalleNoSeSabe: "Je n'ai pas pu vérifier si le compte est confirmé. Ouvre l'étape pour voir ce qui s'est passé.",
      },
      canales: {
        titulo: 'Activer les canaux',
        detalleHecho: 'Un WhatsApp est lié : ce qu’on y écrit arrive dans la boîte de réception.',
        detallePendiente: 'Lie le WhatsApp depuis lequel tu réponds. On scanne un code avec le téléphone.',
        detalleNoSeSabe:
          "Je n'ai pas pu demander à la session WhatsApp si elle est liée, je ne le sais donc pas. Ce n'est pas une erreur de ton installation.",
      },
      documentos: {
        titulo: 'Importer des documents',
        detalleHecho: 'Des documents sont déjà chargés. Tu peux en ajouter ou en retirer autant que tu veux.',
        detallePendiente:
          "Importe les documents que l'agent utilisera pour répondre. C'est facultatif : sans documents, il répond uniquement avec les instructions.",
        detalleNoSeSabe: "Je n'ai pas pu lire les documents de cet agent. Ouvre l'étape pour voir ce qui s'est passé.",
      },
      agente: {
        titulo: "Configurer l'agent",
        detalleHecho: "L'agent a déjà ses instructions. Tout reste modifiable.",
        detallePendiente: 'Écris-lui ce que fait ton entreprise et ce qu’il peut répondre. Deux ou trois lignes suffisent pour démarrer.',
        detalleNoSeSabe: "Je n'ai pas pu lire la configuration de l'agent. Ouvre l'étape pour voir ce qui s'est passé.",
      },
    },
    canales: {
      titulo: 'Connecte au moins un canal.',
      leyendo: 'Vérification des canaux connectés sur cet ordinateur…',
      fallo: "L'état des canaux n'a pas pu être vérifié, on ne sait donc pas si l'un d'eux est connecté : {{detalle}}",
      listo: "Tu as déjà un canal connecté, tu peux donc passer à l'étape suivante.",
      revisar: 'Vérifier à nouveau',
      estado: {
        activo: 'Actif',
        inactivo: 'Inactif',
        noSeSabe: 'Inconnu',
        noDisponible: 'Pas encore disponible',
        noConectado: 'Non connecté',
      },
      vias: {
        api: {
          titulo: 'Connexion par API (gratuite)',
          detalle: "Connexion non officielle. Meta pourrait bloquer le numéro si tu ne l'utilises pas de façon responsable.",
        },
        meta: {
          titulo: 'Connexion avec Meta',
          antes: "Les frais de Meta s'appliquent. Elle n'est pas nécessaire, mais recommandée pour les entreprises plus actives. Elle peut être souscrite sur",
          despues: '.',
        },
      },
    },
    documentos: {
      intro: "Voici les documents que l'agent lira pour répondre à tes clients. Tout ce que tu importes reste sur cet ordinateur.",
      ejemplos: {
        catalogo: 'Le catalogue avec les produits et les prix.',
        horarios: "Les horaires d'ouverture et les adresses des magasins.",
        politicas: "Les conditions d'expédition, de retour et de garantie.",
        preguntas: 'Les questions qu’on te pose le plus, avec la réponse que tu donnerais.',
      },
      estado: {
        indexado: 'Prêt à consulter · {{fragmentos}} fragments',
        fallo: 'Illisible',
        preparando: 'Préparation de la recherche…',
      },
      leyendo: 'Lecture de ce que tu as déjà importé…',
      vacio:
        "Tu n'en as encore importé aucun. Tu peux continuer sans documents : l'agent répondra uniquement avec les instructions que tu écriras à l'étape suivante.",
      quitar: {
        titulo: "Retirer « {{nombre}} ». La copie faite par l'application est supprimée ; ton fichier n'est pas touché.",
        etiqueta: 'Retirer {{nombre}}',
      },
      motivo: '« {{nombre}} » : {{detalle}}',
      avisoIndexado:
        "Nous préparons la recherche dans les documents. Tu peux passer à l'étape suivante : l'agent peut déjà répondre et utilisera chaque document dès qu'il sera prêt.",
      continuarSinDocumentos: 'Continuer sans documents',
      continuar: 'Continuer',
      nota: 'Tu peux revenir à cette étape et ajouter ou retirer des documents quand tu veux.',
    },
    agente: {
      leyendo: 'Lecture de la configuration existante…',
      reintentar: 'Réessayer',
      guardar: { boton: 'Enregistrer', guardando: 'Enregistrement…' },
      continuar: 'Continuer',
      guardado: "Enregistré. L'étape est marquée comme faite quand l'application la vérifie à nouveau.",
      sinNombre: "Donne un nom à l'agent pour pouvoir enregistrer.",
      editable:
        "Tout ce qui se trouve dans cette étape peut être modifié quand tu veux depuis Administration, dans la section Général de l'agent. Ce n'est pas grave si ce n'est pas parfait maintenant.",
      nombre: {
        etiqueta: "Comment s'appelle ton agent",
        ayuda: "C'est un nom pour toi : il te sert à le reconnaître dans Administration.",
      },
      instrucciones: {
        etiqueta: 'Instructions : ce que fait ton entreprise et comment il doit répondre',
        placeholder: "Écris ici, avec tes mots, ce que tu vends et comment tu veux qu'il parle à tes clients.",
        ayuda: "Si tu laisses vide, l'agent répond uniquement avec ce que disent les documents.",
      },
      ejemplo: {
        etiqueta: 'Un exemple, pour voir de quoi il s’agit',
        copiar: "Copier l'exemple dans le champ et le modifier",
        texto:
          'Tu réponds au WhatsApp de « Muebles del Sur », un magasin de meubles à San José.\nRéponds brièvement, aimablement et dans la langue dans laquelle on t’écrit.\nLes prix, les dimensions et la disponibilité viennent UNIQUEMENT des documents chargés.\nSi quelqu’un veut acheter, demande-lui son nom, son téléphone et son adresse, et préviens-le qu’une personne de l’équipe confirmera la commande.\nSi on te demande quelque chose qui n’est pas dans les documents, dis que tu ne sais pas et passe la conversation à une personne.\nNe promets pas de remises, de délais de livraison ni de stock qui ne sont pas écrits.',
      },
      siPuede: {
        titulo: "Ce que l'agent peut faire",
        documentos: 'Répondre sur les prix, horaires, dimensions et conditions présents dans les documents importés.',
        instrucciones: 'Suivre ces instructions dans chaque conversation, sans que tu aies à les répéter.',
        pedido: "Prendre les informations d'une commande et laisser la conversation à une personne de l'équipe.",
        varias: "Gérer plusieurs conversations à la fois, tant que l'application est ouverte.",
      },
      noPuede: {
        titulo: "Ce qu'il ne peut pas faire",
        cobrar: 'Encaisser ou traiter des paiements.',
        inventar:
          "Inventer ce que tu ne lui as pas donné : si quelque chose n'est ni dans les documents ni ici, il doit dire qu'il ne sait pas et passer la conversation à une personne.",
        prometer: 'Promettre des remises, des délais de livraison ou du stock qui ne sont pas écrits.',
        sistemas: "Voir ton logiciel de facturation ou ton inventaire : il n'est relié qu'à ce que tu charges dans cette application.",
      },
      mas: { mostrar: "Afficher plus d'options", ocultar: "Masquer les options" },
      opciones: { nota: "Aucune de ces trois options n'est nécessaire pour commencer, et toutes peuvent être modifiées plus tard." },
      pronombre: { etiqueta: "Comment il s'adresse au client" },
      journey: {
        etiqueta: 'Les étapes que tu veux qu’il suive lors d’une vente',
        placeholder:
          "Exemple : 1) salue et demande comment tu peux aider. 2) si on demande un produit, donne le prix et s'il est en stock. 3) si on veut acheter, demande le nom, le téléphone et l'adresse. 4) préviens qu'une personne confirme la commande.",
      },
      traspaso: {
        etiqueta: 'Ce qu’il dit au client quand il passe la conversation à une personne',
        placeholder: "Exemple : « Je te passe quelqu'un de l'équipe, il t'écrit ici dans un instant. »",
      },
    },
    cuenta: {
      falloLectura:
        "Je n'ai pas pu lire le compte enregistré sur cet ordinateur, je ne t'affiche donc pas le formulaire : ce que tu écrirais ne pourrait pas être enregistré. {{detalle}}",
      reintentar: 'Réessayer',
      leyendo: 'Lecture du compte enregistré sur cet ordinateur…',
      campos: {
        nombre: { etiqueta: 'Ton nom' },
        email: {
          etiqueta: 'Ton adresse e-mail',
          ayuda: "Nous t'enverrons ici un code à {{digitos}} chiffres pour confirmer que l'adresse est bien la tienne.",
        },
        empresa: { etiqueta: "Nom de l'entreprise" },
        sitio: {
          etiqueta: 'Site web ou réseau social (facultatif)',
          ayuda: "Ta page, ton Instagram ou ton WhatsApp : ce que tu utilises pour qu'on te trouve.",
        },
      },
      otroCorreo: {
        antes: 'Le code envoyé est parti à',
        despues:
          ". Si tu veux utiliser cette autre adresse, demande un nouveau code ; si c'était une faute de frappe, retape l'ancienne et on reprend là où tu en étais.",
      },
      pedir: {
        enviando: 'Envoi du code…',
        primero: 'Envoyez-moi le code',
        otro: 'Envoyez-moi un autre code',
      },
      espera: {
        antes: 'Nous avons envoyé un e-mail à',
        despues:
          "avec un nombre à {{digitos}} chiffres. Saisis-le ici pour confirmer que l'adresse est la tienne. Si tu ne le vois pas d'ici quelques minutes, regarde dans les indésirables.",
      },
      codigo: { etiqueta: 'Code à {{digitos}} chiffres' },
      contador: {
        vencido: 'Les 10 minutes de validité de ce code sont écoulées, nous ne le vérifierons donc pas. Demande-en un nouveau avec le bouton ci-dessus.',
        vigente: {
          antes: 'Le code expire dans',
          despues: '. Ce sont les 10 minutes que Tovik accorde à cette étape.',
        },
      },
      verificar: { comprobando: 'Vérification…' },
      verificado: {
        antes: 'Ton adresse e-mail',
        despues:
          "est confirmée et le compte est enregistré sur cet ordinateur : Tovik Lunvare ne te redemandera pas ce code et n'a pas besoin d'internet pour répondre. L'étape est marquée comme faite quand l'application la vérifie à nouveau.",
      },
      nube: {
        guardado: 'Les informations de ton entreprise sont enregistrées chez Tovik.',
        sinToken:
          "J'ai enregistré les modifications sur cet ordinateur. La copie chez Tovik est celle de l'activation : pour la mettre à jour, il faut confirmer l'e-mail à nouveau.",
        fallo:
          "Ton compte est confirmé, mais les informations de l'entreprise n'ont pas été enregistrées chez Tovik. Le produit fonctionne quand même ; tu peux réessayer ci-dessous tant que cet écran reste ouvert.",
      },
      guardar: { guardando: 'Enregistrement…', boton: 'Enregistrer les modifications' },
      reintentarNube: { registrando: 'Inscription…', boton: "Réessayer l'inscription chez Tovik" },
      confirmar: {
        titulo: 'Confirmer le code',
        volver: 'Revenir à mes informations',
        digito: 'Chiffre {{n}} sur {{total}}',
      },
      sesion: {
        falta:
          "Ton adresse e-mail est confirmée, mais cette installation n'a pas encore sa session cloud — Instagram, Facebook et le chat du site en ont besoin. Elle s'active une seule fois : demande un code et confirme-le.",
        encender: 'Activer la session cloud',
      },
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
      titulo: 'Agents',
      leyendo: 'Lecture…',
      errorLeer: 'Impossible de lire la base locale : {{detalle}}',
      reintentar: 'Réessayer',
      sinAgentes: 'Il n’y a pas encore d’agents',
      volver: 'Retour',
      secciones: {
        general: 'Général',
        documentos: 'Documents',
        whatsapp: 'WhatsApp',
      },
      transporte: {
        vinculado: '✓',
        desvinculado: 'non associé',
        desconocido: 'inconnu',
      },
      sinGuardar: {
        aviso: 'Vous avez des modifications non enregistrées dans cette section. Si vous partez maintenant, elles seront perdues.',
        descartar: 'Abandonner les modifications',
        seguir: 'Continuer à modifier',
      },
      gateoEnCambio: 'À la place :',
      gateoHariaFalta: 'Il faudrait :',
      gateos: {
        facebook: {
          titulo: 'Instagram / Facebook',
          motivo: 'Nécessite le cloud Tovik. Cette version ne traite que WhatsApp.',
          enCambio: 'Les messages Instagram et Facebook continuent d’arriver dans les applications de Meta et personne n’y répond d’ici.',
          requiere:
            'Une page Facebook reliée à un serveur Tovik qui reçoive les notifications de Meta. Ce serveur n’est pas sur cet ordinateur.',
        },
        webchat: {
          titulo: 'Widget web',
          motivo: 'Nécessite le cloud Tovik : le widget vit sur un site publié, pas sur cet ordinateur.',
          enCambio: 'L’agent ne répond qu’aux conversations WhatsApp qui arrivent par la session associée sur cet ordinateur.',
          requiere: 'Un serveur avec une adresse publique qui serve le chat du site. Cet ordinateur n’a pas cette adresse.',
        },
        shop: {
          titulo: 'Boutique / e-commerce',
          motivo: 'Nécessite le cloud Tovik pour parler à la boutique.',
          enCambio:
            'L’agent répond avec les documents chargés dans la section Documents ; il ne lit ni le catalogue ni les commandes d’une boutique.',
          requiere: 'Les identifiants de la boutique et un serveur Tovik qui consulte le catalogue. Rien de cela n’est dans cette version.',
        },
        whatsappCloud: {
          titulo: 'WhatsApp Cloud API',
          motivo: 'Nécessite le cloud Tovik. Cette version connecte WhatsApp par un canal non officiel.',
          enCambio: 'Les messages entrent et sortent par la session WhatsApp associée depuis cet ordinateur, dans la section WhatsApp.',
          requiere:
            'Un compte WhatsApp Business approuvé par Meta et un serveur Tovik qui le serve. L’accès ne dépend pas de qui ouvre cette application.',
        },
        operacion: {
          titulo: 'Plusieurs opérateurs et service continu',
          motivo: 'Cette version n’a qu’un opérateur : le service part de cet ordinateur, avec la session WhatsApp associée ici.',
          enCambio:
            'L’agent répond tant que l’ordinateur est allumé et l’application ouverte. Si l’ordinateur s’éteint ou se met en veille, les messages attendent son retour.',
          requiere: 'Un serveur qui ne s’éteint jamais et une boîte partagée entre plusieurs opérateurs. Cette version n’a ni l’un ni l’autre.',
        },
      },
      confirmacion: {
        cancelar: 'Annuler',
      },
      agentes: {
        leyendo: 'Lecture…',
        titulo: 'Agents',
        papeleraTitulo: 'Corbeille',
        verPapelera: 'Corbeille ({{n}})',
        volverALista: 'Retour à la liste',
        nuevo: 'Nouvel agent',
        nombreNuevo: 'Nom de l’agent',
        crear: 'Créer',
        cancelar: 'Annuler',
        vacio: 'Il n’y a pas encore d’agents',
        papeleraVacia: 'La corbeille est vide',
        nombreDe: 'Nom de {{nombre}}',
        pausado: 'en pause',
        duplicar: 'Dupliquer',
        eliminar: 'Supprimer',
        confirmarEliminar:
          '« {{nombre}} » va être supprimé. Il reste dans la corbeille avec ses conversations et ses documents ; il peut être restauré.',
        vaciar: 'Vider la corbeille',
        confirmarVaciar:
          '{{n}} agent(s) de la corbeille vont être effacés pour toujours, avec leurs conversations, messages, documents et persona. Les agents de la liste ne sont pas touchés. Cette action est irréversible.',
        restaurar: 'Restaurer',
        purgar: 'Effacer pour toujours',
        confirmarPurgar:
          '« {{nombre}} » va être effacé pour toujours, avec ses conversations, messages, documents et persona. Cette action est irréversible.',
      },
    },
    agente: {
      leyendo: 'Lecture…',
      general: {
        titulo: 'Général',
      },
      instrucciones: {
        etiqueta: 'Instructions de l’agent',
        caracteres: '{{n}} caractères',
      },
      persona: {
        titulo: 'Persona',
        vacio: 'Il n’y a pas encore de blocs',
        subir: 'Monter',
        bajar: 'Descendre',
        desactivar: 'Désactiver',
        activar: 'Activer',
        tipo: 'Type (instruction, faq, ton…)',
        texto: 'Ce que l’agent doit savoir ou comment il doit se comporter',
        agregar: 'Ajouter un bloc',
      },
      lienzo: {
        titulo: 'Flux',
        paleta: 'Blocs du flux',
        configDe: 'Configuration de {{tipo}}',
        etiqueta: 'Libellé',
        minutos: 'Minutes d’attente',
        zoom: 'Zoom',
      },
      journey: {
        pestanas: {
          journey: 'Customer Journey',
          traspaso: 'Passage à un humain',
          seguimiento: 'Relance',
        },
        trato: 'Comment il s’adresse au client',
        guardar: 'Enregistrer',
        traspaso: 'Ce qu’il dit au client quand une personne prend le relais',
        seguimiento: 'Écrire au client s’il ne répond plus',
        zona: 'Fuseau horaire (obligatoire : sans lui les messages partiraient en UTC)',
        campos: {
          agent_name: 'Nom avec lequel il écrit',
          agent_personality: 'Ton avec lequel il écrit',
          additional_incentive: 'Ce qu’il offre pour que le client revienne',
          agent_gender: 'Comment il se présente',
          days_after_last_message: 'Jours de silence avant d’écrire',
          number_of_messages: 'Nombre maximal de messages envoyés',
          days_between_messages: 'Jours entre un message et le suivant',
        },
        genero: {
          sin: 'Non précisé',
          masculino: 'Masculin',
          femenino: 'Féminin',
        },
      },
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
        conectarExplicacion: 'Une fois le canal lié à un agent, connectez le numéro de l’entreprise à cet ordinateur en scannant un code avec le téléphone.',
      },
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
