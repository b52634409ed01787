// Text a person cannot read whole on the page as it is drawn now (the body of a
// synchronous WebDriver script; it answers a list of faults, each {que, donde, texto}
// and, where it helps, by how many pixels).
//
// - "recortado": a text that a box clipping its content (overflow hidden or clip, an
//   ellipsis) cuts in part. Deliberately hidden text (wholly outside the box, as in a
//   collapsed pane) is not cut, and neither is a cut text whose whole wording is
//   reachable as the title of its element or of one between it and the box.
// - "de lado": a text wider than the scrolling box around it, which then scrolls
//   sideways to show it; what a list scrolls out of view up or down is not a fault.
// - "fuera de su caja": a text that spills out of its box (a cell, a column), over
//   whatever is beside it; one that spills out of a button, which clips it, is cut.
// - "encimado": two texts drawn over each other, where neither lies under a third
//   layer; "tapado": a text under something opaque that is not part of it, such as a
//   pane a button overflows into. A modal dialog and its backdrop over the screen
//   behind it are neither.
// - "lista": a list (`select`) too narrow for the entry it shows, or drawing its
//   chevron over it; "marcador": a
//   field too narrow for its placeholder; "campo": a field not being typed in too
//   narrow for the value it shows. As above, a title with the whole text passes.
// - "ventana": the page wider than the window, which then scrolls sideways.
//
// A text is measured by the boxes its lines take (a Range's client rectangles), a
// control's text with a copy in the control's font. Half a pixel of rounding passes.
const fallos = [];
const TOLERANCIA = 1;

// Inside a closed disclosure, whatever is not its summary.
const plegado = (el) => {
  const d = el.closest('details:not([open])');
  return !!d && !el.closest('summary')?.parentElement?.isSameNode(d);
};

function visible(el) {
  if (!el || !el.getClientRects().length || plegado(el)) return false;
  const cs = getComputedStyle(el);
  return cs.visibility !== 'hidden' && cs.visibility !== 'collapse' && Number(cs.opacity) > 0;
}

function nombre(el) {
  const conId = el.closest('[data-testid]');
  const clase = typeof el.className === 'string' && el.className ? '.' + el.className.trim().split(/\s+/).join('.') : '';
  return (conId && conId !== el ? `[${conId.dataset.testid}] ` : '') + el.tagName.toLowerCase() + clase +
    (el.dataset?.testid ? `[${el.dataset.testid}]` : '');
}

const limpio = (s) => s.replace(/\s+/g, ' ').trim();

// The title of `el` or of an element between it and `hasta` (included) holds `texto` whole.
function alcanzable(el, hasta, texto) {
  for (let n = el; n && n.nodeType === 1; n = n.parentElement) {
    const t = n.getAttribute('title');
    if (t && limpio(t).includes(texto)) return true;
    if (n === hasta) break;
  }
  return false;
}

// The box inside the borders of `el`, where its content is drawn and clipped.
function interior(el) {
  const r = el.getBoundingClientRect();
  const cs = getComputedStyle(el);
  const izq = r.left + parseFloat(cs.borderLeftWidth);
  const arr = r.top + parseFloat(cs.borderTopWidth);
  return { left: izq, top: arr, right: izq + el.clientWidth, bottom: arr + el.clientHeight };
}

const recorta = (v) => v !== 'visible';
const desplaza = (v) => v === 'auto' || v === 'scroll';
const interseccion = (a, b) => ({
  left: Math.max(a.left, b.left),
  top: Math.max(a.top, b.top),
  right: Math.min(a.right, b.right),
  bottom: Math.min(a.bottom, b.bottom),
});
const vacio = (r) => r.right - r.left <= 0 || r.bottom - r.top <= 0;

// The boxes that clip `el`'s content, nearest first, `el` itself among them: the
// elements that clip, skipping those an absolutely placed box escapes (up to its
// containing block) and all of them past a fixed one.
function recortadores(el) {
  const lista = [];
  let saltar = false;
  for (let n = el; n && n !== document.body && n !== document.documentElement; n = n.parentElement) {
    const cs = getComputedStyle(n);
    if (saltar && cs.position !== 'static') saltar = false;
    if (!saltar && (recorta(cs.overflowX) || recorta(cs.overflowY))) lista.push({ el: n, x: cs.overflowX, y: cs.overflowY });
    if (cs.position === 'fixed') break;
    if (cs.position === 'absolute') saltar = true;
  }
  return lista;
}

// Every visible text with a letter or a digit, with the rectangles of its lines.
const textos = [];
const caminante = document.createTreeWalker(document.body, NodeFilter.SHOW_TEXT);
for (let n = caminante.nextNode(); n; n = caminante.nextNode()) {
  const texto = limpio(n.textContent);
  if (!/[\p{L}\p{N}]/u.test(texto)) continue;
  const el = n.parentElement;
  if (!el || el.closest('script, style, template, select, option, textarea') || !visible(el)) continue;
  const rango = document.createRange();
  rango.selectNodeContents(n);
  const rects = [...rango.getClientRects()].filter((r) => r.width > 0.5 && r.height > 0.5);
  if (rects.length) textos.push({ nodo: n, el, texto, rects });
}

// The lines of a text measured by its visible characters only: the blank a line ends
// in may hang past the box it wraps in, and is no text anyone misses.
function lineas_sin_blancos(nodo) {
  const rango = document.createRange();
  const lineas = [];
  for (let i = 0; i < nodo.data.length; i++) {
    if (/\s/.test(nodo.data[i])) continue;
    const fin = i + (/[\uD800-\uDBFF]/.test(nodo.data[i]) ? 2 : 1);
    rango.setStart(nodo, i);
    rango.setEnd(nodo, Math.min(fin, nodo.data.length));
    const r = rango.getClientRects()[0];
    if (!r || r.width <= 0) continue;
    const l = lineas.find((x) => Math.abs(x.top - r.top) < 2 && Math.abs(x.bottom - r.bottom) < 2);
    if (l) {
      l.left = Math.min(l.left, r.left);
      l.right = Math.max(l.right, r.right);
    } else {
      lineas.push({ left: r.left, top: r.top, right: r.right, bottom: r.bottom });
    }
  }
  return lineas;
}

const exceso = (r, b) => Math.max(b.left - r.left, r.right - b.right);
const exceso_y = (r, b) => Math.max(b.top - r.top, r.bottom - b.bottom);
const en_linea = (d) => d === 'inline' || d === 'contents';

// A modal dialog open: what lies outside it is behind its backdrop.
const modal = [...document.querySelectorAll('[aria-modal="true"], dialog[open]')].find(visible) ?? null;

// The faults of text `t` measured by the lines `rects`; also leaves in `t.vistas` the
// part of each line left in view.
function medir(t, rects) {
  const hallados = [];
  const cortes = recortadores(t.el);
  t.vistas = [];
  // Cut, or scrolled sideways, by the boxes around it; `v` is the part of a line left
  // in view after each of them.
  for (const r of rects) {
    let v = { left: r.left, top: r.top, right: r.right, bottom: r.bottom };
    for (const c of cortes) {
      const b = interior(c.el);
      const dentro = interseccion(v, b);
      if (vacio(dentro)) {
        v = null; // wholly out of that box: hidden or scrolled away, not cut
        break;
      }
      const fuera_x = Math.max(b.left - v.left, v.right - b.right);
      const fuera_y = Math.max(b.top - v.top, v.bottom - b.bottom);
      if (fuera_x > TOLERANCIA) {
        if (desplaza(c.x)) hallados.push(['de lado', c.el, { px: Math.round(fuera_x) }]);
        else if (!alcanzable(t.el, c.el, t.texto)) hallados.push(['recortado', t.el, { px: Math.round(fuera_x), por: nombre(c.el) }]);
      }
      if (fuera_y > TOLERANCIA && !desplaza(c.y) && !alcanzable(t.el, c.el, t.texto)) {
        hallados.push(['recortado', t.el, { px: Math.round(fuera_y), por: nombre(c.el) }]);
      }
      v = dentro;
    }
    if (v) t.vistas.push(v);
  }
  // Spilling, where it shows, out of a box around it: the one its lines sit in or one
  // further out, up to the first placed on its own (a menu, a tooltip), which is
  // measured but not what holds it. Up and down a line's glyphs may stand a little past
  // a box with a tight line height. A button clips what spills out of it; any other
  // box lets it run over its neighbours.
  const holgura_y = Math.max(2, 0.3 * parseFloat(getComputedStyle(t.el).fontSize));
  fuera: for (const v of t.vistas) {
    for (let n = t.el; n && n !== document.body; n = n.parentElement) {
      const cs = getComputedStyle(n);
      if (!en_linea(cs.display)) {
        const borde = n.getBoundingClientRect();
        const x = exceso(v, borde);
        const y = exceso_y(v, borde);
        if (x > TOLERANCIA || y > holgura_y) {
          hallados.push([n.tagName === 'BUTTON' ? 'recortado' : 'fuera de su caja', t.el, { px: Math.round(Math.max(x, y)), caja: nombre(n) }]);
          break fuera;
        }
      }
      if (cs.position === 'absolute' || cs.position === 'fixed') break;
    }
  }
  // Covered, where it shows in the window, by something opaque that is neither part of
  // it nor around it (a dialog's backdrop over the screen behind it is not a fault).
  // A text already found out of its box is not reported again for what it runs under.
  if (!hallados.length && (!modal || modal.contains(t.el))) {
    for (const v of t.vistas) {
      const y = (v.top + v.bottom) / 2;
      for (const x of [v.left + 1, (v.left + v.right) / 2, v.right - 1]) {
        if (x < 0 || y < 0 || x >= window.innerWidth || y >= window.innerHeight) continue;
        const pila = document.elementsFromPoint(x, y);
        // Its own element not hit there (it lets the pointer through): nothing to tell.
        const propio = pila.findIndex((e) => t.el.contains(e));
        if (propio < 0) continue;
        const encima = pila.slice(0, propio).find((e) => !e.contains(t.el) && opaco(e));
        if (encima) {
          hallados.push(['tapado', t.el, { por: nombre(encima) }]);
          break;
        }
      }
    }
  }
  return hallados;
}

function opaco(el) {
  const c = getComputedStyle(el).backgroundColor;
  const m = c.match(/rgba?\(([^)]+)\)/);
  if (!m) return false;
  const partes = m[1].split(',').map((x) => Number(x.trim()));
  return partes.length < 4 || partes[3] >= 1;
}

const avisados = new Set();
function anotar(que, el, texto, extra = {}) {
  const clave = que + '\u0000' + nombre(el) + '\u0000' + texto;
  if (avisados.has(clave)) return;
  avisados.add(clave);
  fallos.push({ que, donde: nombre(el), texto: texto.slice(0, 80), ...extra });
}

// An ellipsis that shortens its text (its element scrolls wider than it shows).
for (const el of document.body.querySelectorAll('*')) {
  const cs = getComputedStyle(el);
  if (cs.textOverflow !== 'ellipsis' || !recorta(cs.overflowX) || desplaza(cs.overflowX)) continue;
  if (el.scrollWidth <= el.clientWidth + TOLERANCIA || !visible(el) || el.matches('select, input, textarea')) continue;
  const texto = limpio(el.textContent);
  if (/[\p{L}\p{N}]/u.test(texto) && !alcanzable(el, el, texto)) anotar('recortado', el, texto, { px: el.scrollWidth - el.clientWidth });
}

for (const t of textos) {
  let hallados = medir(t, t.rects);
  // Found on the lines as laid out: measured again without the blanks around them.
  if (hallados.length) hallados = medir(t, lineas_sin_blancos(t.nodo));
  for (const [que, el, extra] of hallados) anotar(que, el, t.texto, extra);
}

// Texts over each other: the shown lines of two texts that meet (more than a sliver),
// where nothing opaque lies between the two at the middle of the meeting.
const lineas = [];
textos.forEach((t, i) => (!modal || modal.contains(t.el) ? t.vistas : []).forEach((r) => lineas.push({ i, r })));
lineas.sort((a, b) => a.r.top - b.r.top);
const pares = new Set();
for (let a = 0; a < lineas.length; a++) {
  const la = lineas[a];
  for (let b = a + 1; b < lineas.length && lineas[b].r.top < la.r.bottom; b++) {
    const lb = lineas[b];
    if (la.i === lb.i) continue;
    const m = interseccion(la.r, lb.r);
    if (m.right - m.left <= 1 || m.bottom - m.top <= Math.max(2, 0.2 * Math.min(la.r.height, lb.r.height))) continue;
    const cx = (m.left + m.right) / 2;
    const cy = (m.top + m.bottom) / 2;
    if (cx < 0 || cy < 0 || cx >= window.innerWidth || cy >= window.innerHeight) continue;
    const pila = document.elementsFromPoint(cx, cy);
    const ta = textos[la.i];
    const tb = textos[lb.i];
    const ia = pila.indexOf(ta.el);
    const ib = pila.indexOf(tb.el);
    if (ia < 0 || ib < 0) continue;
    const [arriba, abajo] = ia < ib ? [ia, ib] : [ib, ia];
    const debajo = pila[abajo];
    if (pila.slice(arriba, abajo).some((e) => !e.contains(debajo) && opaco(e))) continue;
    const clave = Math.min(la.i, lb.i) + ',' + Math.max(la.i, lb.i);
    if (pares.has(clave)) continue;
    pares.add(clave);
    fallos.push({ que: 'encimado', donde: nombre(ta.el), texto: ta.texto.slice(0, 80), con: nombre(tb.el), otro: tb.texto.slice(0, 80) });
  }
}

// Controls: what a list, a field or its placeholder shows, measured in the control's font.
const regla = document.createElement('span');
document.body.appendChild(regla);
function ancho_en(el, texto) {
  const cs = getComputedStyle(el);
  regla.style.cssText = 'position:absolute;left:-100000px;top:0;visibility:hidden;white-space:pre;';
  for (const p of ['fontFamily', 'fontSize', 'fontWeight', 'fontStyle', 'fontStretch', 'fontVariant', 'letterSpacing', 'wordSpacing', 'textTransform']) {
    regla.style[p] = cs[p];
  }
  regla.textContent = texto;
  return regla.getBoundingClientRect().width;
}
// The room a control's text has: inside its padding, and clear of what its
// background draws at its right end (the chevron a list draws so, "right 14px" or
// "calc(100% - 14px)", with 2 px to spare).
const espacio = (el) => {
  const cs = getComputedStyle(el);
  let derecha = parseFloat(cs.paddingRight);
  if (cs.backgroundImage && cs.backgroundImage !== 'none') {
    const anchos = cs.backgroundSize.split(',').map((t) => parseFloat(t.trim()) || 0);
    cs.backgroundPositionX.split(',').forEach((x, i) => {
      const m = x.trim().match(/^(?:calc\(100% - ([\d.]+)px\)|100%)$/);
      if (m) derecha = Math.max(derecha, Number(m[1] ?? 0) + (anchos[i] ?? 0) + 2);
    });
  }
  return el.clientWidth - parseFloat(cs.paddingLeft) - derecha;
};
const CAMPOS = new Set(['text', 'search', 'email', 'url', 'tel', 'number', 'password', '']);
for (const el of document.querySelectorAll('select, input, textarea')) {
  if (!visible(el)) continue;
  if (el.tagName === 'SELECT') {
    if (el.multiple || el.size > 1) continue;
    const opcion = el.options[el.selectedIndex];
    if (!opcion) continue;
    const texto = limpio(opcion.label || opcion.textContent);
    const falta = ancho_en(el, texto) - espacio(el);
    if (falta > TOLERANCIA && !alcanzable(el, el, texto)) anotar('lista', el, texto, { px: Math.round(falta) });
    continue;
  }
  const campo = el.tagName === 'INPUT' && CAMPOS.has(el.getAttribute('type') ?? '');
  if (el.tagName === 'INPUT' && !campo) continue;
  if (el.value === '' && el.placeholder) {
    // A text area wraps its placeholder; a one-line field does not.
    if (el.tagName === 'TEXTAREA') continue;
    const texto = limpio(el.placeholder);
    const falta = ancho_en(el, texto) - espacio(el);
    if (falta > TOLERANCIA && !alcanzable(el, el, texto)) anotar('marcador', el, texto, { px: Math.round(falta) });
  } else if (campo && el.value !== '' && el !== document.activeElement && el.type !== 'password') {
    const texto = el.value;
    const falta = ancho_en(el, texto) - espacio(el);
    if (falta > TOLERANCIA && !alcanzable(el, el, limpio(texto))) anotar('campo', el, limpio(texto), { px: Math.round(falta) });
  }
}
regla.remove();

// The page itself, wider than the window.
const pagina = document.documentElement;
if (pagina.scrollWidth > pagina.clientWidth + TOLERANCIA) {
  fallos.push({ que: 'ventana', donde: 'html', texto: '', px: pagina.scrollWidth - pagina.clientWidth });
}
return fallos;
