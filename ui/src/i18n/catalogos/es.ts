// Spanish ("vos"), the reference catalogue: every other language carries exactly
// these keys with the same placeholders. Each screen adds its own group.
export const es = {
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
    noSePudoLeer: 'No se pudo leer el estado de arranque: {{detalle}}',
    leyendo: 'Leyendo…',
    arquitectura: 'Arquitectura',
    pid: 'PID',
    firma: 'Firma',
    abiertaDesde: 'Abierta desde',
    desdeFinder: 'el escritorio',
    desdeTerminal: 'terminal',
    pathHeredado: 'PATH heredado',
    nodeRutaFija: 'Node por ruta absoluta',
    nodeLanzado: '{{programa}} → terminó con código {{codigo}}. {{salida}}',
    nodeSinRuntime: 'no se encontró Node en las rutas absolutas conocidas',
    nodePorNombre: 'Node buscado por nombre',
    nodeResueltoPorPath: 'resuelto por PATH → terminó con código {{codigo}}',
    nodeNoResueltoPorPath: 'no resuelto por PATH (esperado cuando se abre desde el escritorio)',
    nodeLatido: 'Node con latido',
    nodeNoLanzado: 'no lanzado',
    ejecutable: 'Ejecutable',
  },
  limites: {
    tituloTarjeta: 'Límites de esta versión',
    appAbierta: {
      titulo: 'El agente solo responde con la app abierta.',
      consecuencia:
        'Si cerrás Tovik Lunvare o la computadora se apaga, los mensajes quedan sin contestar hasta que la vuelvas a abrir.',
    },
    canalNoOficial: {
      titulo: 'La conexión a WhatsApp usa un canal no oficial.',
      consecuencia: 'WhatsApp puede bloquear el número. Usá un número que puedas perder.',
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
        'No pude leer la cuenta guardada en esta computadora, así que no te muestro el formulario: lo que escribieras no se podría guardar. {{detalle}}',
      reintentar: 'Volver a intentar',
      leyendo: 'Leyendo la cuenta guardada en esta computadora…',
      campos: {
        nombre: { etiqueta: 'Tu nombre' },
        email: {
          etiqueta: 'Tu correo electrónico',
          ayuda: 'Acá te vamos a enviar un código de {{digitos}} dígitos para confirmar que el correo es tuyo.',
        },
        empresa: { etiqueta: 'Nombre de la empresa' },
        sitio: {
          etiqueta: 'Sitio web o red social (opcional)',
          ayuda: 'Puede ser tu página, tu Instagram o tu WhatsApp: lo que usás para que te encuentren.',
        },
      },
      otroCorreo: {
        antes: 'El código que enviamos salió a',
        despues:
          '. Si querés usar este otro correo, pedí uno nuevo; si fue un error de tipeo, volvé a escribir el anterior y seguimos donde estabas.',
      },
      pedir: {
        enviando: 'Enviando el código…',
        primero: 'Enviarme el código',
        otro: 'Enviarme otro código',
      },
      espera: {
        antes: 'Te enviamos un correo a',
        despues:
          'con un número de {{digitos}} dígitos. Escribilo acá para confirmar que el correo es tuyo. Si no lo ves en unos minutos, revisá la carpeta de spam.',
      },
      codigo: { etiqueta: 'Código de {{digitos}} dígitos' },
      contador: {
        vencido: 'Pasaron los 10 minutos que este código dura, así que no lo vamos a comprobar. Pedí uno nuevo con el botón de arriba.',
        vigente: {
          antes: 'El código vence en',
          despues: '. Son los 10 minutos que Tovik le da a este paso.',
        },
      },
      verificar: { comprobando: 'Comprobando…' },
      verificado: {
        antes: 'Tu correo',
        despues:
          'quedó confirmado y la cuenta quedó guardada en esta computadora: Tovik Lunvare no vuelve a pedirte este código ni necesita internet para atender. El paso se marca como listo cuando la app lo vuelve a comprobar.',
      },
      nube: {
        guardado: 'Los datos de tu negocio quedaron registrados en Tovik.',
        sinToken:
          'Guardé los cambios en esta computadora. La copia que quedó en Tovik es la de la activación: para actualizarla hay que confirmar el correo de nuevo.',
        fallo:
          'Tu cuenta está confirmada, pero los datos del negocio no quedaron registrados en Tovik. El producto funciona igual; podés reintentarlo acá abajo mientras no cierres esta pantalla.',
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
          'Tu correo está confirmado, pero esta instalación todavía no tiene la sesión de nube — la necesitan Instagram, Facebook y el chat del sitio. Se enciende una sola vez: pedí un código y confirmalo.',
        encender: 'Encender la sesión de nube',
      },
    },
  },
  areaCerrada: {
    rotulo: {
      antes: 'Para comenzar a usar Tovik Lunvare primero tenés que',
      enlace: 'activar un agente',
      despues: '.',
    },
    nota: 'Un agente es quien va a leer los mensajes de tus clientes y escribir las respuestas. Se configura en unos minutos y desde ahí esta pantalla queda disponible.',
  },
  updater: {
    comprobando: 'Comprobando la versión…',
    comprobandoCuerpo: 'Verificando que Tovik Lunvare esté al día.',
    disponibleTitulo: 'Actualización disponible',
    disponibleCuerpo:
      'Hay una versión más reciente de Tovik Lunvare. Actualizá para continuar con las últimas correcciones y protecciones.',
    version: 'Nueva versión:',
    instalar: 'Actualizar y reiniciar',
    descargando: 'Descargando…',
    instalando: 'Instalando y preparando el reinicio…',
    falloCuerpo:
      'No se pudo completar la actualización. Revisá tu conexión e intentá de nuevo; también podés descargar el instalador firmado.',
    reintentar: 'Reintentar',
    manual: 'Descargar instalador',
  },
};

/** A catalogue with the shape of the Spanish one: the same keys, texts of its own. */
export type Catalogo<T = typeof es> = { [K in keyof T]: T[K] extends string ? string : Catalogo<T[K]> };
