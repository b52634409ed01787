// Chinese (simplified).
import type { Catalogo } from './es';

export const zh: Catalogo = {
  nav: {
    areas: '区域',
    agentes: '智能体',
    operacion: '运营',
    configurarAgente: '配置智能体',
    probar: '测试',
    feedback: '反馈',
  },
  tema: {
    claro: '浅色主题',
    oscuro: '深色主题',
  },
  idioma: {
    etiqueta: '语言：{{idioma}}。更改',
  },
  diagnostico: {
    titulo: '启动诊断',
    noSePudoLeer: '无法读取启动状态：{{detalle}}',
    leyendo: '正在读取…',
    arquitectura: '架构',
    pid: 'PID',
    firma: '签名',
    abiertaDesde: '打开方式',
    desdeFinder: '桌面',
    desdeTerminal: '终端',
    pathHeredado: '继承的 PATH',
    nodeRutaFija: '按绝对路径查找 Node',
    nodeLanzado: '{{programa}} → 以代码 {{codigo}} 结束。{{salida}}',
    nodeSinRuntime: '在已知的绝对路径中未找到 Node',
    nodePorNombre: '按名称查找 Node',
    nodeResueltoPorPath: '已通过 PATH 找到 → 以代码 {{codigo}} 结束',
    nodeNoResueltoPorPath: '未能通过 PATH 找到（从桌面打开时属正常情况）',
    nodeLatido: '带心跳的 Node',
    nodeNoLanzado: '未启动',
    ejecutable: '可执行文件',
  },
  limites: {
    tituloTarjeta: '此版本的限制',
    appAbierta: {
      titulo: '只有在应用打开时，智能体才会回复。',
      consecuencia: '如果关闭 Tovik Lunvare 或电脑关机，消息将无人回复，直到你再次打开它。',
    },
    canalNoOficial: {
      titulo: 'WhatsApp 连接使用的是非官方渠道。',
      consecuencia: 'WhatsApp 可能会封禁该号码。请使用一个丢失也无妨的号码。',
    },
  },
  inbox: {
    segmentos: {
      etiqueta: '运营面板',
      local: '本地 WhatsApp',
      nube: '云端渠道',
    },
  },
  activacion: {
    cuenta: {
      falloLectura: '无法读取保存在这台电脑上的账户，所以不显示表单：你填写的内容将无法保存。{{detalle}}',
      reintentar: '重试',
      leyendo: '正在读取保存在这台电脑上的账户…',
      campos: {
        nombre: { etiqueta: '你的姓名' },
        email: {
          etiqueta: '你的电子邮箱',
          ayuda: '我们会向这里发送一个 {{digitos}} 位验证码，以确认这个邮箱属于你。',
        },
        empresa: { etiqueta: '公司名称' },
        sitio: {
          etiqueta: '网站或社交主页（选填）',
          ayuda: '可以是你的网页、Instagram 或 WhatsApp：别人用来找到你的方式。',
        },
      },
      otroCorreo: {
        antes: '我们发送的验证码寄到了',
        despues: '。如果你想使用这个新邮箱，请重新获取验证码；如果是输入错误，请重新输入之前的邮箱，我们会从你离开的地方继续。',
      },
      pedir: {
        enviando: '正在发送验证码…',
        primero: '发送验证码给我',
        otro: '再发送一个验证码',
      },
      espera: {
        antes: '我们已发送邮件至',
        despues: '，其中有一个 {{digitos}} 位数字。请在这里输入，以确认这个邮箱属于你。如果几分钟内没有收到，请查看垃圾邮件文件夹。',
      },
      codigo: { etiqueta: '{{digitos}} 位验证码' },
      contador: {
        vencido: '这个验证码的 10 分钟有效期已过，我们不会再验证它。请用上面的按钮获取新的验证码。',
        vigente: {
          antes: '验证码将在',
          despues: '后失效。这是 Tovik 为这一步提供的 10 分钟。',
        },
      },
      verificar: { comprobando: '正在验证…' },
      verificado: {
        antes: '你的邮箱',
        despues: '已确认，账户已保存在这台电脑上：Tovik Lunvare 不会再向你索取这个验证码，回复客户也不需要联网。应用再次检查后，这一步会标记为完成。',
      },
      nube: {
        guardado: '你的商家资料已在 Tovik 登记。',
        sinToken: '更改已保存在这台电脑上。Tovik 上的副本是激活时的版本：要更新它，需要再次确认邮箱。',
        fallo: '你的账户已确认，但商家资料没有在 Tovik 登记。产品照常可用；在关闭这个页面之前，你可以在下方重试。',
      },
      guardar: { guardando: '正在保存…', boton: '保存更改' },
      reintentarNube: { registrando: '正在登记…', boton: '重试在 Tovik 登记' },
      confirmar: {
        titulo: '确认验证码',
        volver: '返回我的资料',
        digito: '第 {{n}} 位，共 {{total}} 位',
      },
      sesion: {
        falta: '你的邮箱已确认，但这个安装还没有云端会话 —— Instagram、Facebook 和网站聊天都需要它。只需开启一次：获取验证码并确认即可。',
        encender: '开启云端会话',
      },
    },
  },
  areaCerrada: {
    rotulo: {
      antes: '要开始使用 Tovik Lunvare，你需要先',
      enlace: '激活一个智能体',
      despues: '。',
    },
    nota: '智能体负责阅读客户的消息并撰写回复。只需几分钟即可配置完成，之后此页面即可使用。',
  },
  updater: {
    comprobando: '正在检查版本…',
    comprobandoCuerpo: '正在确认 Tovik Lunvare 是否为最新版本。',
    disponibleTitulo: '有可用更新',
    disponibleCuerpo: 'Tovik Lunvare 有更新的版本。请更新，以获得最新的修复和保护。',
    version: '新版本：',
    instalar: '更新并重启',
    descargando: '正在下载…',
    instalando: '正在安装并准备重启…',
    falloCuerpo: '更新未能完成。请检查网络连接后重试；你也可以下载已签名的安装程序。',
    reintentar: '重试',
    manual: '下载安装程序',
  },
};
