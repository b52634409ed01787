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
  activacion: {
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
};
