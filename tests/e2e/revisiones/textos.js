// What the page shows a person, read against the catalogue of the chosen language (the
// body of a synchronous WebDriver script: arguments[0] the catalogue as {key: text},
// arguments[1] the texts the test itself put on the screen, such as names and
// messages; it answers a list of faults).
//
// Read: every visible text node, every option of a visible list, and the title,
// aria-label, placeholder and alt of visible elements. A text passes when it is one
// text of the catalogue (a placeholder matching anything), or when what is left after
// taking out the catalogue's texts, the test's data, the names of months and weekdays
// of the document's language, the fixed names below and sizes in bytes ("49 B",
// "1.2 MB") has no letter in it. Always a
// fault, whatever else it holds: a key shown in brackets ("[inbox.x]", what the
// lookup gives for a missing key), a stored ISO time ("2026-12-16T16:57:48.221Z"), a
// raw WhatsApp id ("…@s.whatsapp.net").
const [catalogo, datos] = arguments;
const FIJOS = ['Tovik Lunvare', 'ver. 3007262307', 'Español (vos)', 'Español (tú)', 'English', 'Italiano', 'Français', '中文'];

const escapar = (s) => s.replace(/[.*+?^${}()|[\]\\]/g, '\\$&');
const MARCADOR = /\{\{\s*[^}\s]+\s*\}\}/g;

const plantillas = [];
const piezas = new Set();
for (const texto of Object.values(catalogo)) {
  const partes = texto.split(MARCADOR);
  plantillas.push(new RegExp('^' + partes.map((p) => escapar(p.replace(/\s+/g, ' '))).join('[\\s\\S]*?') + '$', 'u'));
  for (const p of partes) {
    const q = p.replace(/\s+/g, ' ').trim();
    if (/\p{L}/u.test(q)) piezas.add(q);
  }
}

// Month and weekday names, and the words of full dates, of the document's language.
const lang = document.documentElement.lang || 'es';
const fechas = new Set();
for (const opciones of [
  { weekday: 'long', day: 'numeric', month: 'long' },
  { weekday: 'short', day: 'numeric', month: 'short', year: 'numeric' },
  { dateStyle: 'long', timeStyle: 'short' },
  { dateStyle: 'medium', timeStyle: 'short' },
  { dateStyle: 'full' },
]) {
  const f = new Intl.DateTimeFormat(lang, opciones);
  for (let m = 0; m < 12; m++) {
    for (const d of [1, 2, 3, 4, 5, 6, 7]) {
      for (const p of f.formatToParts(new Date(2026, m, d, 9 + d, 5))) {
        if (/\p{L}/u.test(p.value)) fechas.add(p.value.trim());
      }
    }
  }
}

const quitables = [...new Set([...piezas, ...datos.filter((d) => /\p{L}/u.test(d)), ...FIJOS, ...fechas])]
  .filter((q) => q !== '')
  .sort((a, b) => b.length - a.length)
  .map((q) => {
    // A piece that starts or ends with a letter is taken out only as whole words,
    // except next to Chinese characters, which have no spaces between words.
    const antes = /^\p{L}/u.test(q) && !/^\p{Script=Han}/u.test(q) ? '(?<!\\p{L})' : '';
    const despues = /\p{L}$/u.test(q) && !/\p{Script=Han}$/u.test(q) ? '(?!\\p{L})' : '';
    return new RegExp(antes + escapar(q) + despues, 'gu');
  });

// Inside a closed disclosure, whatever is not its summary.
const plegado = (el) => {
  const d = el.closest('details:not([open])');
  return !!d && !el.closest('summary')?.parentElement?.isSameNode(d);
};

function visible(el) {
  if (!el || !el.getClientRects().length || plegado(el)) return false;
  const cs = getComputedStyle(el);
  return cs.visibility !== 'hidden' && cs.visibility !== 'collapse';
}

function nombre(el) {
  const conId = el.closest('[data-testid]');
  return (conId ? `[${conId.dataset.testid}] ` : '') + el.tagName.toLowerCase();
}

const leidos = [];
const caminante = document.createTreeWalker(document.body, NodeFilter.SHOW_TEXT);
for (let n = caminante.nextNode(); n; n = caminante.nextNode()) {
  const el = n.parentElement;
  if (!el || el.closest('script, style, template')) continue;
  const lista = el.closest('select');
  if (lista ? !visible(lista) : !visible(el)) continue;
  leidos.push({ texto: n.textContent, donde: nombre(el) });
}
for (const el of document.body.querySelectorAll('[title], [aria-label], [placeholder], [alt]')) {
  if (!visible(el)) continue;
  for (const a of ['title', 'aria-label', 'placeholder', 'alt']) {
    if (el.hasAttribute(a)) leidos.push({ texto: el.getAttribute(a), donde: `${nombre(el)} @${a}` });
  }
}

const fallos = [];
const vistos = new Set();
for (const { texto: crudo, donde } of leidos) {
  const texto = crudo.replace(/\s+/g, ' ').trim();
  if (!/\p{L}/u.test(texto) || vistos.has(texto + '\u0000' + donde)) continue;
  vistos.add(texto + '\u0000' + donde);
  const siempre =
    /\[[A-Za-z][\w-]*(\.[\w-]+)+\]/.test(texto) ? 'clave sin texto' :
    /\d{4}-\d{2}-\d{2}T\d{2}:\d{2}/.test(texto) ? 'hora ISO' :
    /@s\.whatsapp\.net|@g\.us|@lid\b/.test(texto) ? 'id de WhatsApp' : null;
  if (siempre) {
    fallos.push({ texto, donde, motivo: siempre });
    continue;
  }
  if (plantillas.some((p) => p.test(texto))) continue;
  // Sizes last: the pieces and the test's data come out whole first, so that a path or
  // name holding "…1B" is not cut into pieces nothing matches.
  let resto = texto;
  for (const q of quitables) resto = resto.replace(q, ' ');
  resto = resto.replace(/\d[\d.,\u00a0 ]*\s?[KMG]?B\b/g, ' ');
  if (/\p{L}/u.test(resto)) fallos.push({ texto, donde, resto: resto.replace(/\s+/g, ' ').trim() });
}
return fallos;
