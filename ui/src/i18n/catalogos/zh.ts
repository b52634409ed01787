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
