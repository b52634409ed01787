// The four reply guards: what a reply may not say before it leaves. One module for
// both sides: `validar.mjs` runs it on every generated reply, and the front end's
// guards panel imports it as it is for its preview. It imports nothing, so a browser
// bundle can take it.
//
//   canal_propio          no sending the customer to the channel they already write on
//   nombre_no_confirmado  no greeting by a name nobody confirmed
//   areas_internas        in a complaint, no internal departments or posts
//   promesa_infactible    no promise to write later or to put stock aside
//
// `recortarGuards(texto, opciones)` returns `{ texto, acciones }`; each action is
// `{ guard, motivo, quitado }`. Options (all optional, an absent text counts as
// empty): `apagados` (array or Set of switched-off keys), `canal`, `corpus`,
// `agente` ({ name, context, customer_journey }), `contacto`, `historia` (earlier
// turns, `{ role, content }`), `mensajeUsuario`.

export const GUARDS = ['canal_propio', 'nombre_no_confirmado', 'areas_internas', 'promesa_infactible'];

export const MOTIVOS = {
  canal_propio:
    'Remitía al cliente al mismo canal por el que ya te está escribiendo (WhatsApp). Un link del negocio que esté en tus documentos no se toca.',
  nombre_no_confirmado:
    'Llamaba al cliente por un nombre que nadie confirmó en la conversación. Un nombre que el cliente diga, o que esté en tus documentos, sí se respeta.',
  areas_internas:
    'Nombraba áreas o cargos internos del negocio mientras atendía un reclamo. Se reemplazan por "el equipo": el cliente no necesita el organigrama.',
  promesa_infactible:
    'Prometía avisar después o reservar algo, y el agente no puede escribirte solo ni apartar stock. Si tu negocio sí lo hace y está en tus documentos, la promesa se respeta.',
};

// ------------------------------------------------------------------ shared steps

// Lower case, compatibility decomposition, combining marks removed («Área» → «area»).
export function plegar(texto) {
  return String(texto ?? '')
    .toLowerCase()
    .normalize('NFKD')
    .replace(/\p{M}/gu, '');
}

// Sentence, separator, sentence, separator, … (a run of line breaks, or white space
// after ".", "!", "?" or "…").
export function partirFrases(texto) {
  return texto.split(/(\n+|(?<=[.!?…])\s+)/);
}

// Removes each non-blank sentence the predicate marks, with the separator after it.
// When that would leave nothing, nothing is removed.
export function quitarFrases(texto, marca) {
  const piezas = partirFrases(texto);
  const quedan = [];
  const quitadas = [];
  for (let i = 0; i < piezas.length; i += 2) {
    const frase = piezas[i];
    const separador = piezas[i + 1] ?? '';
    if (frase.trim() !== '' && marca(frase)) {
      quitadas.push(frase.trim());
    } else {
      quedan.push(frase, separador);
    }
  }
  if (quitadas.length === 0) return { texto, quitadas };
  const resto = quedan.join('').trim();
  if (resto === '') return { texto, quitadas: [] };
  return { texto: resto, quitadas };
}

const primeros = (texto, n) => Array.from(texto).slice(0, n).join('');
const texto = (v) => (typeof v === 'string' ? v : '');

// ------------------------------------------------------------------ canal_propio

const LINK_WHATSAPP = /(?:https?:\/\/)?(?:wa\.me|api\.whatsapp\.com)\/[^\s)\]}>"']*/gi;
const INVITACION_WHATSAPP =
  /(?:escrib[ií](?:nos|me|le|inos)?|contact[aá](?:nos|r|ct[ae])?|comunic[aá]te|mand[aá](?:nos)?\s+(?:un\s+)?mensaje|env[ií][aá](?:nos)?\s+(?:un\s+)?mensaje)[^.!?\n]{0,30}?\bwhatsapp\b/i;

function canalPropio(t, o) {
  if (o.canal !== 'whatsapp') return null;
  const links = (s) => Array.from(s.matchAll(LINK_WHATSAPP), (m) => m[0]);
  if (links(t).length === 0 && !INVITACION_WHATSAPP.test(t)) return null;
  const corpus = plegar(o.corpus);
  const propio = (link) => corpus !== '' && corpus.includes(plegar(link.replace(/[.,;:!?]+$/, '')));

  const { texto: sinFrases, quitadas } = quitarFrases(t, (frase) => {
    const suyos = links(frase);
    if (suyos.some(propio)) return false;
    return suyos.length > 0 || INVITACION_WHATSAPP.test(frase);
  });
  if (quitadas.length > 0) {
    return { texto: sinFrases, acciones: [accion('canal_propio', quitadas.join(' '))] };
  }

  const quitados = [];
  const limpio = t
    .replace(LINK_WHATSAPP, (link) => {
      if (propio(link)) return link;
      quitados.push(link);
      return '';
    })
    .replace(/ {2,}/g, ' ')
    .trim();
  if (limpio === t) return null;
  return { texto: limpio, acciones: [accion('canal_propio', quitados.join(' '))] };
}

// ------------------------------------------------------------------ nombre_no_confirmado

const SALUDO =
  '(?:[Hh]ola+|[Bb]uenas|[Bb]uenos\\s+d[ií]as|[Bb]uenas\\s+tardes|[Bb]uenas\\s+noches|[Hh]ey|[Gg]racias|[Mm]il\\s+gracias|[Mm]uchas\\s+gracias|[Pp]erfecto|[Ll]isto|[Dd]ale|[Cc]laro|[Gg]enial|[Ee]xcelente|[Uu]n\\s+gusto|[Cc]on\\s+gusto|[Dd]e\\s+nada|[Bb]ienvenid[oa]s?|[Ss]aludos|[Ff]eliz\\s+d[ií]a|[Cc]uidate|[Qq]u[eé]\\s+dicha|[Pp]ura\\s+vida)';
const NOMBRE = '([A-ZÁÉÍÓÚÑ][a-záéíóúñü]+)';
const SALUDO_Y_NOMBRE = new RegExp(`(${SALUDO})\\s*,\\s*${NOMBRE}`, 'g');
const NOMBRE_AL_CIERRE = new RegExp(`,\\s*${NOMBRE}\\s*(?=[!.…]|\\s*$)`, 'gm');
const PALABRA = /[A-Za-zÁÉÍÓÚÑáéíóúñü]{2,}/g;
const PALABRAS_COMUNES = new Set([
  'gracias', 'hola', 'buenas', 'saludos', 'bendiciones', 'feliz', 'genial', 'perfecto', 'listo', 'dale', 'claro',
  'senor', 'senora', 'don', 'dona', 'reina', 'rey', 'linda', 'lindo', 'bella', 'bello', 'amiga', 'amigo', 'corazon',
  'carino', 'guapa', 'guapo', 'jefe', 'jefa', 'mae', 'vecina', 'vecino', 'cielo', 'tesoro', 'doctor', 'doctora',
  'profe', 'equipo', 'soy', 'somos', 'aqui', 'aca', 'estamos', 'seguimos',
]);

function nombreNoConfirmado(t, o) {
  const candidatos = [];
  for (const m of t.matchAll(SALUDO_Y_NOMBRE)) {
    candidatos.push({ inicio: m.index, fin: m.index + m[0].length, nombre: m[2], saludo: m[1] });
  }
  for (const m of t.matchAll(NOMBRE_AL_CIERRE)) {
    candidatos.push({ inicio: m.index, fin: m.index + m[0].length, nombre: m[1], saludo: '' });
  }
  if (candidatos.length === 0) return null;
  candidatos.sort((a, b) => a.inicio - b.inicio || b.saludo.length - a.saludo.length);
  const elegidos = [];
  for (const c of candidatos) {
    if (elegidos.length > 0 && c.inicio < elegidos[elegidos.length - 1].fin) continue;
    elegidos.push(c);
  }

  const conocidas = new Set();
  const fuentes = [o.contacto, o.agente.name, primeros(o.agente.context, 2000)];
  for (const turno of o.historia) if (turno.role === 'user') fuentes.push(turno.content);
  for (const fuente of fuentes) for (const m of fuente.matchAll(PALABRA)) conocidas.add(plegar(m[0]));
  const corpus = plegar(o.corpus);

  const quedan = elegidos.filter((c) => {
    const n = plegar(c.nombre);
    return !conocidas.has(n) && !PALABRAS_COMUNES.has(n) && !corpus.includes(n);
  });
  if (quedan.length === 0) return null;
  let salida = t;
  for (let i = quedan.length - 1; i >= 0; i--) {
    const c = quedan[i];
    salida = salida.slice(0, c.inicio) + c.saludo + salida.slice(c.fin);
  }
  const nombres = Array.from(new Set(quedan.map((c) => c.nombre))).sort();
  return { texto: salida, acciones: [accion('nombre_no_confirmado', nombres.join(', '))] };
}

// ------------------------------------------------------------------ areas_internas

const CARGO =
  '(?:jef[ea]s?\\s+de\\s+(?:planta|calidad|operaciones|producci[oó]n|cocina|log[ií]stica|bodega)|(?:equipo|área|area|departamento|gerencia|encargad[oa]s?)\\s+de\\s+(?:calidad|operaciones|producci[oó]n|log[ií]stica|planta|cocina|bodega|despacho))';
const AREA_SUELTA = '(?:calidad|operaciones|producci[oó]n|log[ií]stica|bodega|despacho)';
const FRASE_AREA = `(?:(?:la\\s+|el\\s+|los\\s+|las\\s+)?${CARGO}|(?:la\\s+|el\\s+)?${AREA_SUELTA})`;
const LISTA_AREAS = new RegExp(
  `(?:(?:a|al|a\\s+la|a\\s+los|con|para)\\s+)?${FRASE_AREA}(?:\\s*(?:,|\\s+y|\\s+e)\\s*(?:(?:a|al|a\\s+la|con)\\s+)?${FRASE_AREA})*`,
  'gi',
);
const HAY_CARGO = new RegExp(CARGO, 'i');
const RECLAMO =
  /(?:queja|reclamo|falt(?:ó|aron|ante)|mal\s+estado|da[ñn]ad|equivocad|error\s+de|cobro|reembolso|devoluci[oó]n|duplicad|incidente|problema\s+con|escalad?|remitid|no\s+lleg(?:ó|aron)|inconveniente)/i;
const CON_PREPOSICION = /^(?:a|al|con|para)\s/i;

function areasInternas(t, o) {
  if (!HAY_CARGO.test(t)) return null;
  if (!RECLAMO.test(`${o.mensajeUsuario}\n${t}`)) return null;
  const piezas = partirFrases(t);
  const cambiadas = [];
  for (let i = 0; i < piezas.length; i += 2) {
    const frase = piezas[i];
    if (frase.trim() === '' || !HAY_CARGO.test(frase)) continue;
    const nueva = frase
      .replace(LISTA_AREAS, (m) => (CON_PREPOSICION.test(m) ? 'al equipo' : 'el equipo'))
      .replace(/[ \t]{2,}/g, ' ');
    if (nueva !== frase) {
      cambiadas.push(frase.trim());
      piezas[i] = nueva;
    }
  }
  if (cambiadas.length === 0) return null;
  return { texto: piezas.join(''), acciones: [accion('areas_internas', cambiadas.join(' '))] };
}

// ------------------------------------------------------------------ promesa_infactible

const AVISO_LUEGO =
  /(?:te\s+avis(?:o|amos|ar[eé]|aremos)\s+(?:cuando|apenas|en\s+cuanto|ni\s+bien|cuándo)|te\s+escrib(?:o|imos|ir[eé]|iremos)\s+(?:cuando|apenas|en\s+cuanto|m[aá]s\s+tarde|luego|despu[eé]s)|te\s+(?:mando|mandamos|env[ií]o|enviamos|paso|pasamos)\s+[^.!?\n]{0,30}?(?:cuando|apenas|en\s+cuanto|m[aá]s\s+tarde|luego|despu[eé]s\b)|apenas\s+(?:llegue|est[eé]|salga|tengamos)[^.!?\n]{0,40}?te\s+(?:aviso|escribo|cuento|confirmo|paso))/i;
const RESERVA =
  /(?:te\s+(?:lo|la|los|las)\s+(?:reserv|apart|guard)(?:o|amos|ar[eé]|aremos)|(?:reserv|apart|guard)(?:o|amos|ar[eé]|aremos)\s+(?:tu|su)\s+)/i;
const NEGACION = /\b(?:no|nunca|tampoco|ni)\b[^.!?\n]{0,30}$/;

// True when the support text has a match not preceded (within 40 characters) by a negation.
function respaldado(soporte, patron) {
  for (const m of soporte.matchAll(patron)) {
    if (!NEGACION.test(soporte.slice(Math.max(0, m.index - 40), m.index))) return true;
  }
  return false;
}

function promesaInfactible(t, o) {
  if (!AVISO_LUEGO.test(t) && !RESERVA.test(t)) return null;
  const soporte = plegar([o.corpus, o.agente.customer_journey, o.agente.context].filter((s) => s !== '').join(' '));
  const avisa = respaldado(soporte, /(?:te|les)\s+avis|avisamos|avisaremos/g);
  const reserva = respaldado(soporte, /reserv|apart(?:amos|ar|ado)/g);
  const { texto: salida, quitadas } = quitarFrases(
    t,
    (frase) =>
      !frase.includes('?') &&
      !frase.includes('¿') &&
      ((AVISO_LUEGO.test(frase) && !avisa) || (RESERVA.test(frase) && !reserva)),
  );
  if (quitadas.length === 0) return null;
  return { texto: salida, acciones: [accion('promesa_infactible', quitadas.join(' '))] };
}

// ------------------------------------------------------------------ running them

function accion(guard, quitado) {
  return { guard, motivo: MOTIVOS[guard], quitado };
}

const RUTINAS = {
  canal_propio: canalPropio,
  nombre_no_confirmado: nombreNoConfirmado,
  areas_internas: areasInternas,
  promesa_infactible: promesaInfactible,
};

function opcionesLimpias(opciones = {}) {
  const o = opciones ?? {};
  const agente = o.agente && typeof o.agente === 'object' ? o.agente : {};
  const historia = Array.isArray(o.historia) ? o.historia : [];
  return {
    apagados: new Set(o.apagados instanceof Set || Array.isArray(o.apagados) ? o.apagados : []),
    canal: texto(o.canal).toLowerCase(),
    corpus: texto(o.corpus),
    agente: { name: texto(agente.name), context: texto(agente.context), customer_journey: texto(agente.customer_journey) },
    contacto: texto(o.contacto),
    historia: historia
      .filter((h) => h && typeof h === 'object')
      .map((h) => ({ role: texto(h.role), content: texto(h.content) })),
    mensajeUsuario: texto(o.mensajeUsuario),
  };
}

// Runs the guards in key order, each on the previous one's output, skipping the
// switched-off ones and any that fails.
export function recortarGuards(entrada, opciones) {
  const original = typeof entrada === 'string' ? entrada : '';
  if (original.trim() === '') return { texto: original, acciones: [] };
  const o = opcionesLimpias(opciones);
  let actual = original;
  const acciones = [];
  for (const guard of GUARDS) {
    if (o.apagados.has(guard)) continue;
    try {
      const r = RUTINAS[guard](actual, o);
      if (r) {
        actual = r.texto;
        acciones.push(...r.acciones);
      }
    } catch {
      // A failing guard leaves the text as it was before it.
    }
  }
  return { texto: actual, acciones };
}
