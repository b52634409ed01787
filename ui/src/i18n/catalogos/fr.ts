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
};
