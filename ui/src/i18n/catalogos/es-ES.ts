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
  admin: {
    agente: {
      canal: {
        titulo: 'De quién es este canal',
        explicacion: 'Los mensajes que entren por la sesión de WhatsApp de este ordenador se guardan como conversaciones del agente vinculado. Mientras no haya uno, el transporte no abre la sesión ni guarda nada: no hay a quién atribuirle lo que llegue.',
        leyendo: 'Leyendo…',
        sinDueno: 'Todavía no hay ningún agente vinculado a este canal.',
        duenoInexistente: 'El canal apunta a un agente que ya no existe ({{id}}). Elige otro.',
        vinculadoA: 'Vinculado a {{nombre}}.',
        vinculadoPausado: 'Vinculado a {{nombre}}, que está en pausa o en la papelera: el transporte está detenido hasta que lo actives o vincules otro.',
        pendiente: 'Has pedido pasarlo a {{nuevo}}. El cambio se aplica cuando el transporte termine de guardar lo que ya ha recibido: hasta entonces, esos mensajes siguen siendo de {{actual}}, porque entraron cuando el canal era suyo.',
        boton: {
          pedido: 'Pedido: pasar a {{nombre}}',
          vinculado: 'Vinculado a {{nombre}}',
          cancelarCambio: 'Cancelar el cambio y dejarlo en {{nombre}}',
          vincular: 'Vincular a {{nombre}}',
        },
        desvincular: 'Desvincular',
      },
    },
  },
  activacion: {
    whatsapp: {
      titulo: 'Conectar WhatsApp',
      cerrar: 'Cerrar',
      estado: {
        cerrado: 'Preparando…',
        pidiendo: 'Abriendo la conexión con WhatsApp…',
        esperando: 'Generando el código…',
        vigente: 'Escanea este código con tu teléfono',
        expirado: 'El código ha caducado',
        vinculado: 'WhatsApp ha quedado vinculado',
        rechazado: 'WhatsApp ha cortado la conexión',
        noConecta: 'No se ha podido abrir la conexión',
        desconocido: 'No se ha podido saber en qué estado está la conexión',
        fallo: 'No se ha podido pedir el código',
      },
      pasos: {
        abrir: 'Abre WhatsApp en el teléfono del negocio.',
        menu: 'Entra en Ajustes y después en «Dispositivos vinculados».',
        vincular: 'Toca «Vincular un dispositivo» y apunta la cámara a este código.',
      },
      qrEtiqueta: 'Código QR para vincular WhatsApp',
      renovacion: 'El código se renueva solo cada pocos segundos mientras esta ventana esté abierta. No hace falta que hagas nada.',
      abriendo: 'Estamos abriendo la conexión con WhatsApp. Tarda uno o dos segundos.',
      esperandoCodigo: 'La conexión está abierta y WhatsApp todavía no ha enviado el código. Un momento.',
      demorado: 'Han pasado {{segundos}} segundos y WhatsApp no ha enviado ningún código. No se sabe si el problema es tu conexión o el servicio, así que no te decimos cuál: prueba a pedir otro código y, si vuelve a pasar, inténtalo más tarde.',
      expirado: {
        sinRelevo: 'El código ha caducado y no ha llegado otro en {{segundos}} segundos. Pide uno nuevo.',
        esperandoRelevo: 'Ese código ya no sirve. Estamos esperando el siguiente; si no aparece, pide uno nuevo.',
      },
      vinculado: 'Listo: WhatsApp ha aceptado la vinculación y la sesión ha quedado en este ordenador. Ya puedes cerrar esta ventana.',
      rechazado: 'WhatsApp ha cerrado la conexión antes de que se completara la vinculación (código {{motivo}}). Suele pasar cuando el código se escanea tarde o cuando el teléfono lo cancela. Pide otro código y vuelve a escanear.',
      noConecta: 'No se ha podido abrir la conexión con WhatsApp. Comprueba que este ordenador tenga internet y vuelve a intentarlo. No es algo que se resuelva esperando.',
      desconocido: 'No se ha podido saber en qué estado está la conexión: el canal no ha contestado, o ha contestado algo que no se puede interpretar. No sabemos si hay sesión ni si hay código, y por eso no mostramos ninguno de los dos. Vuelve a intentarlo.',
      fallo: 'No se ha podido pedir el código a esta aplicación: {{detalle}}',
      pedirOtro: 'Pedir otro código',
      reintentar: 'Volver a intentarlo',
      listoCerrar: 'Listo, cerrar',
      cuandoListo: 'Cuando estés listo, haz clic en «Generar código». El código dura un minuto, así que ten el teléfono en la pantalla de escanear.',
      generar: 'Generar código',
    },
  },
};
