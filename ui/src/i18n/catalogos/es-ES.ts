// Spanish of Spain ("tú"): peninsular wording where it differs from the reference.
import type { Catalogo } from './es';

export const esES: Catalogo = {
  nav: {
    areas: 'Áreas',
    agentes: 'Agentes',
    operacion: 'Operación',
    configurarAgente: 'Configurar agente',
    probar: 'Probar',
    feedback: 'Feedback',
  },
  tema: {
    claro: 'Tema claro',
    oscuro: 'Tema oscuro',
  },
  idioma: {
    etiqueta: 'Idioma: {{idioma}}. Cambiar',
  },
  diagnostico: {
    titulo: 'Diagnóstico de arranque',
    noSePudoLeer: 'No se ha podido leer el estado de arranque: {{detalle}}',
    leyendo: 'Leyendo…',
    arquitectura: 'Arquitectura',
    pid: 'PID',
    firma: 'Firma',
    abiertaDesde: 'Abierta desde',
    desdeFinder: 'el escritorio',
    desdeTerminal: 'terminal',
    pathHeredado: 'PATH heredado',
    nodeRutaFija: 'Node por ruta absoluta',
    nodeLanzado: '{{programa}} → ha terminado con el código {{codigo}}. {{salida}}',
    nodeSinRuntime: 'no se ha encontrado Node en las rutas absolutas conocidas',
    nodePorNombre: 'Node buscado por nombre',
    nodeResueltoPorPath: 'resuelto por PATH → ha terminado con el código {{codigo}}',
    nodeNoResueltoPorPath: 'no resuelto por PATH (es lo normal cuando se abre desde el escritorio)',
    nodeLatido: 'Node con latido',
    nodeNoLanzado: 'no lanzado',
    ejecutable: 'Ejecutable',
  },
  limites: {
    tituloTarjeta: 'Límites de esta versión',
    appAbierta: {
      titulo: 'El agente solo responde con la aplicación abierta.',
      consecuencia:
        'Si cierras Tovik Lunvare o el ordenador se apaga, los mensajes quedan sin contestar hasta que la vuelvas a abrir.',
    },
    canalNoOficial: {
      titulo: 'La conexión a WhatsApp usa un canal no oficial.',
      consecuencia: 'WhatsApp puede bloquear el número. Usa un número que puedas perder.',
    },
  },
  inbox: {
    segmentos: {
      etiqueta: 'Paneles de operación',
      local: 'WhatsApp local',
      nube: 'Canales nube',
    },
  },
  activacion: {
    cuenta: {
      falloLectura:
        'No he podido leer la cuenta guardada en este ordenador, así que no te muestro el formulario: lo que escribieras no se podría guardar. {{detalle}}',
      reintentar: 'Volver a intentarlo',
      leyendo: 'Leyendo la cuenta guardada en este ordenador…',
      campos: {
        nombre: { etiqueta: 'Tu nombre' },
        email: {
          etiqueta: 'Tu correo electrónico',
          ayuda: 'Aquí te enviaremos un código de {{digitos}} dígitos para confirmar que el correo es tuyo.',
        },
        empresa: { etiqueta: 'Nombre de la empresa' },
        sitio: {
          etiqueta: 'Sitio web o red social (opcional)',
          ayuda: 'Puede ser tu página, tu Instagram o tu WhatsApp: lo que usas para que te encuentren.',
        },
      },
      otroCorreo: {
        antes: 'El código que enviamos salió a',
        despues:
          '. Si quieres usar este otro correo, pide uno nuevo; si ha sido un error al escribir, vuelve a poner el anterior y seguimos donde estabas.',
      },
      pedir: {
        enviando: 'Enviando el código…',
        primero: 'Enviarme el código',
        otro: 'Enviarme otro código',
      },
      espera: {
        antes: 'Te hemos enviado un correo a',
        despues:
          'con un número de {{digitos}} dígitos. Escríbelo aquí para confirmar que el correo es tuyo. Si no lo ves en unos minutos, revisa la carpeta de spam.',
      },
      codigo: { etiqueta: 'Código de {{digitos}} dígitos' },
      contador: {
        vencido: 'Han pasado los 10 minutos que dura este código, así que no lo vamos a comprobar. Pide uno nuevo con el botón de arriba.',
        vigente: {
          antes: 'El código caduca en',
          despues: '. Son los 10 minutos que Tovik da a este paso.',
        },
      },
      verificar: { comprobando: 'Comprobando…' },
      verificado: {
        antes: 'Tu correo',
        despues:
          'ha quedado confirmado y la cuenta está guardada en este ordenador: Tovik Lunvare no vuelve a pedirte este código ni necesita internet para atender. El paso se marca como listo cuando la app lo vuelve a comprobar.',
      },
      nube: {
        guardado: 'Los datos de tu negocio han quedado registrados en Tovik.',
        sinToken:
          'He guardado los cambios en este ordenador. La copia que quedó en Tovik es la de la activación: para actualizarla hay que confirmar el correo de nuevo.',
        fallo:
          'Tu cuenta está confirmada, pero los datos del negocio no han quedado registrados en Tovik. El producto funciona igual; puedes reintentarlo aquí abajo mientras no cierres esta pantalla.',
      },
      guardar: { guardando: 'Guardando…', boton: 'Guardar los cambios' },
      reintentarNube: { registrando: 'Registrando…', boton: 'Reintentar el registro en Tovik' },
      confirmar: {
        titulo: 'Confirmar código',
        volver: 'Volver a mis datos',
        digito: 'Dígito {{n}} de {{total}}',
      },
      sesion: {
        falta:
          'Tu correo está confirmado, pero esta instalación todavía no tiene la sesión en la nube, que necesitan Instagram, Facebook y el chat del sitio. Se activa una sola vez: pide un código y confírmalo.',
        encender: 'Activar la sesión en la nube',
      },
    },
  },
  areaCerrada: {
    rotulo: {
      antes: 'Para empezar a usar Tovik Lunvare primero tienes que',
      enlace: 'activar un agente',
      despues: '.',
    },
    nota: 'Un agente es quien leerá los mensajes de tus clientes y escribirá las respuestas. Se configura en unos minutos y a partir de ahí esta pantalla queda disponible.',
  },
  updater: {
    comprobando: 'Comprobando la versión…',
    comprobandoCuerpo: 'Verificando que Tovik Lunvare esté al día.',
    disponibleTitulo: 'Actualización disponible',
    disponibleCuerpo:
      'Hay una versión más reciente de Tovik Lunvare. Actualiza para continuar con las últimas correcciones y protecciones.',
    version: 'Nueva versión:',
    instalar: 'Actualizar y reiniciar',
    descargando: 'Descargando…',
    instalando: 'Instalando y preparando el reinicio…',
    falloCuerpo:
      'No se pudo completar la actualización. Revisa tu conexión e inténtalo de nuevo; también puedes descargar el instalador firmado.',
    reintentar: 'Reintentar',
    manual: 'Descargar instalador',
  },
};
