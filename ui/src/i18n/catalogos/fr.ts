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
    marco: {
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
    },
  },
};
