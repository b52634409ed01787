// The page's contrast against WCAG AA, measured on the computed colours of what it
// shows now (the body of a synchronous WebDriver script; it answers a list of faults).
//
// - Text: every visible text node that holds a letter or a digit, against the colour
//   behind it (the backgrounds of its element and of every ancestor composited over
//   white until one is opaque), its own colour faded by the opacity of its element and
//   ancestors. 4.5:1, or 3:1 for large text (24 px, or 18.66 px in bold).
// - A field's placeholder, while it shows, as text.
// - Controls (buttons, fields, lists): when the control draws a border, the border or
//   the control's own background must stand 3:1 from what surrounds it; a field must
//   stand apart by one of the two even without a border.
// - A list (`select`) the engine draws itself (an `appearance` other than none) has
//   colours the page cannot know: the engine paints its own box whatever the page's
//   theme says, so that is a fault. (Buttons and fields the page gives a background
//   or a border are painted with the page's colours, and measured as such.)
// Disabled controls and what they hold are exempt, as WCAG exempts inactive ones, and
// so is what a closed disclosure (`details`) keeps folded. A background image (a
// gradient) cannot be measured: its elements are reported apart, under `sinMedir`, so
// a test can fail on them too; a list's own chevron, drawn beside its text, is not in
// the way of the text and is passed over.
const resultado = { fallos: [], sinMedir: [], medidos: 0 };

const lienzo = document.createElement('canvas').getContext('2d');
function rgba(css) {
  lienzo.fillStyle = '#000';
  lienzo.fillStyle = css;
  const v = lienzo.fillStyle;
  if (v.startsWith('#')) {
    return { r: parseInt(v.slice(1, 3), 16), g: parseInt(v.slice(3, 5), 16), b: parseInt(v.slice(5, 7), 16), a: 1 };
  }
  const m = v.match(/rgba?\(([^)]+)\)/);
  if (!m) return { r: 0, g: 0, b: 0, a: 0 };
  const [r, g, b, a = '1'] = m[1].split(',').map((x) => x.trim());
  return { r: Number(r), g: Number(g), b: Number(b), a: Number(a) };
}

const sobre = (arriba, abajo) => {
  const a = arriba.a;
  return {
    r: arriba.r * a + abajo.r * (1 - a),
    g: arriba.g * a + abajo.g * (1 - a),
    b: arriba.b * a + abajo.b * (1 - a),
    a: 1,
  };
};

function luminancia(c) {
  const canal = (x) => {
    const s = x / 255;
    return s <= 0.03928 ? s / 12.92 : ((s + 0.055) / 1.055) ** 2.4;
  };
  return 0.2126 * canal(c.r) + 0.7152 * canal(c.g) + 0.0722 * canal(c.b);
}

function razon(a, b) {
  const [x, y] = [luminancia(a), luminancia(b)].sort((p, q) => q - p);
  return (x + 0.05) / (y + 0.05);
}

const hex = (c) => '#' + [c.r, c.g, c.b].map((x) => Math.round(x).toString(16).padStart(2, '0')).join('');

// The colour behind `el`'s content, or null when a background image is in the way.
function fondo(el, desde = el) {
  const capas = [];
  for (let n = desde; n && n.nodeType === 1; n = n.parentElement) {
    const cs = getComputedStyle(n);
    if (cs.backgroundImage && cs.backgroundImage !== 'none' && n.tagName !== 'SELECT') return null;
    const c = rgba(cs.backgroundColor);
    if (c.a > 0) capas.push(c);
    if (c.a >= 1) break;
  }
  let base = { r: 255, g: 255, b: 255, a: 1 };
  for (let i = capas.length - 1; i >= 0; i--) base = sobre(capas[i], base);
  return base;
}

function opacidad(el) {
  let o = 1;
  for (let n = el; n && n.nodeType === 1; n = n.parentElement) o *= Number(getComputedStyle(n).opacity);
  return o;
}

// Inside a closed disclosure, whatever is not its summary.
const plegado = (el) => {
  const d = el.closest('details:not([open])');
  return !!d && !el.closest('summary')?.parentElement?.isSameNode(d);
};

function visible(el) {
  if (!el.getClientRects().length || plegado(el)) return false;
  const cs = getComputedStyle(el);
  return cs.visibility !== 'hidden' && cs.visibility !== 'collapse';
}

const inactivo = (el) => !!el.closest(':disabled, [aria-disabled="true"]');

function nombre(el) {
  const conId = el.closest('[data-testid]');
  const clase = typeof el.className === 'string' && el.className ? '.' + el.className.trim().split(/\s+/).join('.') : '';
  return (conId && conId !== el ? `[${conId.dataset.testid}] ` : '') + el.tagName.toLowerCase() + clase +
    (el.dataset?.testid ? `[${el.dataset.testid}]` : '');
}

function medir_texto(el, texto, color, fondoColor, extra = {}) {
  const cs = getComputedStyle(el);
  const tam = parseFloat(cs.fontSize);
  const grande = tam >= 24 || (tam >= 18.66 && Number(cs.fontWeight) >= 700);
  const minimo = grande ? 3 : 4.5;
  const c = rgba(color);
  const frente = sobre({ ...c, a: c.a * opacidad(el) }, fondoColor);
  const r = razon(frente, fondoColor);
  resultado.medidos++;
  if (r + 1e-6 < minimo) {
    resultado.fallos.push({
      que: 'texto',
      donde: nombre(el),
      texto: texto.slice(0, 80),
      color: hex(frente),
      fondo: hex(fondoColor),
      razon: Math.round(r * 100) / 100,
      minimo,
      ...extra,
    });
  }
}

// Text.
const caminante = document.createTreeWalker(document.body, NodeFilter.SHOW_TEXT);
const vistos = new Set();
for (let n = caminante.nextNode(); n; n = caminante.nextNode()) {
  const texto = n.textContent.replace(/\s+/g, ' ').trim();
  if (!/[\p{L}\p{N}]/u.test(texto)) continue;
  const el = n.parentElement;
  if (!el || vistos.has(el) || el.closest('script, style, option, optgroup, template, [aria-hidden="true"]')) continue;
  vistos.add(el);
  if (!visible(el) || inactivo(el)) continue;
  const f = fondo(el);
  if (!f) {
    resultado.sinMedir.push({ que: 'texto', donde: nombre(el), texto: texto.slice(0, 80) });
    continue;
  }
  medir_texto(el, texto, getComputedStyle(el).color, f);
}

// Placeholders and controls.
const CONTROLES = 'button, input, select, textarea, [role="switch"], [role="tab"], [role="radio"]';
const NATIVOS_ADMITIDOS = new Set(['checkbox', 'radio', 'range']);
const PINTADOS_POR_EL_MOTOR = new Set(['select']);
for (const el of document.querySelectorAll(CONTROLES)) {
  if (!visible(el) || inactivo(el) || el.type === 'hidden' || el.type === 'file') continue;
  const cs = getComputedStyle(el);
  const afuera = fondo(el, el.parentElement);
  if (!afuera) {
    resultado.sinMedir.push({ que: 'control', donde: nombre(el) });
    continue;
  }
  const tipo = el.tagName === 'INPUT' ? el.type : el.tagName.toLowerCase();
  const apariencia = cs.appearance ?? cs.webkitAppearance;
  if (apariencia && apariencia !== 'none' && PINTADOS_POR_EL_MOTOR.has(tipo)) {
    resultado.fallos.push({ que: 'nativo', donde: nombre(el), apariencia });
    continue;
  }
  if (NATIVOS_ADMITIDOS.has(tipo)) continue;
  if ((el.tagName === 'INPUT' || el.tagName === 'TEXTAREA') && el.placeholder && el.value === '') {
    const f = fondo(el);
    if (f) medir_texto(el, el.placeholder, getComputedStyle(el, '::placeholder').color, f, { que: 'marcador' });
  }
  const propio = fondo(el);
  const lados = ['Top', 'Right', 'Bottom', 'Left'].filter((l) => parseFloat(cs[`border${l}Width`]) > 0 && cs[`border${l}Style`] !== 'none');
  const borde = lados.length ? rgba(cs[`border${lados[0]}Color`]) : null;
  const conBorde = borde && borde.a > 0;
  const campo = el.tagName === 'INPUT' || el.tagName === 'TEXTAREA' || el.tagName === 'SELECT';
  if (!conBorde && !campo) continue;
  resultado.medidos++;
  const rBorde = conBorde ? razon(sobre({ ...borde, a: borde.a * opacidad(el) }, afuera), afuera) : 0;
  const rFondo = propio ? razon(propio, afuera) : 0;
  if (Math.max(rBorde, rFondo) + 1e-6 < 3) {
    resultado.fallos.push({
      que: 'borde',
      donde: nombre(el),
      texto: (el.textContent || el.placeholder || el.value || '').trim().slice(0, 60),
      borde: conBorde ? hex(borde) : null,
      fondo: propio ? hex(propio) : null,
      afuera: hex(afuera),
      razon: Math.round(Math.max(rBorde, rFondo) * 100) / 100,
      minimo: 3,
    });
  }
}
return resultado;
