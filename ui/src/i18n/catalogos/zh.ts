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
  docs: {
    soltar: {
      invitacion: '把智能体的文档拖到这里',
      formatos: '{{extensiones}} · 最大 25 MB',
      elegir: '选择文件',
      cargando: '正在上传…',
    },
    avisos: {
      tipo: '“{{nombre}}”：不允许的文件类型。可接受 {{extensiones}}。',
      tamano: '“{{nombre}}”：超过 25 MB，未上传。',
      duplicado: '“{{nombre}}”已经上传过了。',
      creado: '“{{nombre}}”已上传，正在排队等待索引。',
      fallo: '“{{nombre}}”：{{detalle}}',
    },
    vacio: '这个智能体还没有文档。',
    demora: '处理时间比预期长。请过几分钟再打开本节。',
    badge: {
      indexado: '已索引 · {{n}} 个片段',
      fallo: '失败',
      procesando: '处理中…',
    },
    intentos: '已尝试索引 {{n}} 次',
    reintentar: '重试',
    eliminar: '删除',
    confirmarEliminar: '将删除“{{nombre}}”、它的已索引片段和磁盘上的文件。此操作无法撤销。',
    cancelar: '取消',
    validadores: {
      activo: '已开启',
      apagado: '已关闭',
      guards: {
        canalPropio: {
          titulo: '不要引导到同一渠道',
          que: '客户已经在通过 WhatsApp 给你写信时，删除 WhatsApp 链接。',
        },
        nombreNoConfirmado: {
          titulo: '不要编造客户的名字',
          que: '删除带有对话中无人确认过的名字的问候。',
        },
        areasInternas: {
          titulo: '不要暴露内部部门',
          que: '在投诉中，把内部部门或职位换成“团队”。',
        },
        promesaInfactible: {
          titulo: '不要承诺做不到的事',
          que: '删除“到货时通知你”或“给你留着”，除非你的文档能支持。',
        },
      },
    },
  },
  admin: {
    marco: {
      cli: {
        estados: {
          disponible: { etiqueta: '可用', remedio: '引擎已回应。智能体可以回复消息。' },
          ausente: {
            etiqueta: '未安装',
            remedio: '请在这台电脑上安装该 CLI 后再试。Tovik Lunvare 不会替你下载引擎。',
          },
          deslogueado: { etiqueta: '未登录', remedio: '打开终端，登录该 CLI 后再试。' },
          vencido: {
            etiqueta: '会话已过期',
            remedio: '会话曾经存在但已过期：请重新登录该 CLI 后再试。',
          },
          ocupado: { etiqueta: '繁忙', remedio: '引擎受限或正在使用。请稍等片刻再重试。' },
          timeout: { etiqueta: '无响应', remedio: 'CLI 没有及时回应，进程已被终止。请再试一次。' },
          inservible: {
            etiqueta: '不可用',
            remedio: 'CLI 已安装，但没有证明它有会话。请检查它的安装。',
          },
        },
      },
    },
    agente: {
      leyendo: '正在读取…',
      documentos: {
        titulo: '文档',
      },
      cli: {
        titulo: '智能体的引擎',
        intro: '智能体使用你已安装在这台电脑上的 CLI 回复。Tovik Lunvare 不使用任何 Tovik 账户，也不会把你的消息发送到服务器。',
        eleccion: '智能体的 CLI',
        claude: 'Claude Code',
        codex: 'Codex CLI',
        probar: '测试连接',
        probando: '正在测试…',
        cache: '上次探测保存的状态。“测试连接”会重新测量。',
        sinDefinir: '目前还没有决定引擎不可用时到达的消息由智能体如何处理。在决定之前，离开应用前请先检查这个状态。',
        arbol: '测试会尝试关闭整个进程树。刻意脱离的进程可能会继续运行，而系统无法让我们检测到；如果 CLI 没有结束，请在系统监视器中检查。',
        fugadoUno: '测试留下了一个无法关闭的 CLI 进程（PID {{pids}}）。请在系统监视器中关闭它。',
        fugadosVarios: '测试留下了 {{n}} 个无法关闭的 CLI 进程（PID {{pids}}）。请在系统监视器中关闭它们。',
        pausa: '测试已暂停，还剩 {{s}} 秒。',
      },
      validadores: {
        titulo: '回复校验器',
        intro:
          '每次发送回复之前，智能体都会检查并删除它无法保证的内容。在这里你可以看到它检查什么，关闭不适用于你业务的项，还可以试一段文字，准确看到它会删掉什么以及原因。',
        campo: '试一段回复',
        ver: '查看会删掉什么',
        usarEjemplo: '使用示例',
        ejemplo: '¡Hola, Zodaz! Escribinos por WhatsApp a https://wa.me/5491123456789 y te aviso cuando llegue.',
        nada: '没有需要删除的内容：消息原样发出。',
        saco: '删除了：“{{texto}}”',
        resultado: '消息将这样发出',
        vacio: '消息变成空的：不会发送任何内容，对话将转给你。',
      },
    },
  },
  probar: {
    titulo: '测试智能体',
    intro:
      '像客户一样给它写信，看看它怎么回答。它使用真实的引擎、你配置的人设和你的文档：与真实回复走的是同一条路。这里发生的一切都不会被保存，也不会发给任何人。',
    sinAgente: '还没有可以测试的智能体。请先创建一个，再回到这个页面。',
    vacio: '测试对话是空的。从客户会写给你的内容开始：一句“你好”、一个价格问题、一条投诉。',
    agenteSinNombre: '智能体',
    autorCliente: '你（扮演客户）',
    generando: '智能体正在准备回复。可能需要几秒钟：引擎在这台电脑上运行。',
    error: '无法测试：{{motivo}} 你的消息已回到下面的输入框，问题解决后可以重试。',
    campo: '给智能体的测试消息',
    enviar: '测试',
    probando: '正在测试…',
    enviarTitulo: '测试回复（Enter）',
    reiniciar: '重新开始',
    reiniciarTitulo: '放弃这次测试对话，从头开始',
    teclas: 'Enter 测试消息，Shift+Enter 换行。“重新开始”会放弃对话：没有需要删除的内容，因为测试从不保存。',
    limites:
      '如果在智能体回答时点击“重新开始”，回复会被丢弃，但引擎会继续工作直到完成或达到时间上限：目前还无法从这里取消。另外无法测试图片：智能体还不会看图片，我们宁愿直说，也不编造照片里的内容。',
    diagnostico: {
      titulo: '这条回复发生了什么',
      intro: '这不是估计：这是引擎在构建你刚读到的回复的提示词时返回的测量值。',
      tamano: '提示词大小',
      caracteres: '{{n}} 个字符',
      peldano: '预算档位',
      documentos: '文档片段',
      afinidad: '与你的问题的相关性',
      afinidadSi: '已测量',
      afinidadNo: '无法测量',
      derivar: '请求转人工',
      si: '是',
      no: '否',
    },
    peldanos: {
      completo: {
        titulo: '完整',
        que: '所有内容都在上限内：智能体的人设、历史窗口和文档。',
      },
      apretado: {
        titulo: '紧凑',
        que: '所有内容都放进去了，但有删减：文档减到四分之一，历史减半。对话可以再次询问的内容先让位。',
      },
      sinDocumentos: {
        titulo: '无文档',
        que: '没有放入任何文档或历史窗口。在真实对话中会保留摘要；测试没有可折叠的摘要，所以只剩人设和你的消息。',
      },
      minimo: {
        titulo: '最低',
        que: '只有人设的核心（名称、业务说明和内部规则）和你的消息。这是底线：再低就没有诚实的回答。',
      },
    },
    peldanoDesconocido: '引擎报告了档位“{{peldano}}”，这个页面还不知道如何解释它。',
    afinidad: {
      medida: '已测量你的消息与文档之间的相关性。片段是否按相关性排序进入，还取决于这个智能体的文档是否已经测量过：如果还没有，它们按自然顺序进入。',
      noMedida: '片段按自然顺序进入。当这台电脑没有测量相关性的模型，或消息中没有可测量的内容时会这样。这不是错误：回复照样生成。',
    },
    sinDocumentos: '没有放入任何文档片段。如果你上传了文档并且已经索引，要么预算档位把它们排除了，要么没有与你的问题相关的内容。',
    sinRecortes: '没有需要删除的内容：智能体生成的就是这样。',
    recortes: {
      sinNombre: '一个没有名称的删减',
      desconocido: '引擎报告了这个删减，这个页面还不知道如何解释它。回复文本已经是删减后的。',
      limite: '上面的回复已经是删减后的。要查看每个校验器删掉的确切文字，并关闭不适用于你业务的校验器，请到“管理”中的“回复校验器”。',
    },
    derivaAviso: '智能体请求把这段对话转给人。在真实对话中，这里会关闭自动回复，对话会进入你的收件箱。测试中不会关闭任何东西。',
  },
};
