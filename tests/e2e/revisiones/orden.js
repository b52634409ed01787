// How a text is laid out on its lines (the body of a synchronous WebDriver script;
// arguments: the selector of its element, and a number inside it or ""): the
// element's computed direction; whether the text's first character stands at the right
// end of its line and its last one at the left end of its line ("rtl"), the other way
// round ("ltr"), or neither ("mezclado"); and for the number, whether its digits read
// left to right and on which side of it the characters before and after it stand on
// its line ("otra línea" when a line ends beside it). A text that ends in digits is
// not measured so: they read left to right at its end.
const [css, numero] = arguments;
const el = document.querySelector(css);
if (!el) return { falta: css };
const chars = [];
const texto = [];
const caminante = document.createTreeWalker(el, NodeFilter.SHOW_TEXT);
const rango = document.createRange();
for (let n = caminante.nextNode(); n; n = caminante.nextNode()) {
  for (let i = 0; i < n.data.length; i++) {
    texto.push(n.data[i]);
    if (/\s/.test(n.data[i])) continue;
    rango.setStart(n, i);
    rango.setEnd(n, i + 1);
    const r = rango.getClientRects()[0];
    if (r) chars.push({ i: texto.length - 1, c: n.data[i], x0: r.left, x1: r.right, y: Math.round(r.top) });
  }
}
if (!chars.length) return { vacio: css };
const linea = (ch) => chars.filter((c) => Math.abs(c.y - ch.y) < 3);
const izq = (ch) => ch.x0 <= Math.min(...linea(ch).map((c) => c.x0)) + 0.5;
const der = (ch) => ch.x1 >= Math.max(...linea(ch).map((c) => c.x1)) - 0.5;
const primero = chars[0];
const ultimo = chars[chars.length - 1];
let orden = 'mezclado';
if (der(primero) && izq(ultimo)) orden = 'rtl';
else if (izq(primero) && der(ultimo)) orden = 'ltr';
const todo = texto.join('');
const desde = numero ? todo.indexOf(numero) : -1;
const de = (i) => chars.find((c) => c.i === i);
let cifras = null;
let lugar = null;
if (desde >= 0) {
  const a = de(desde);
  const z = de(desde + numero.length - 1);
  cifras = a && z && a.x0 < z.x0 ? 'ltr' : 'rtl';
  const antes = chars.filter((c) => c.i < desde).at(-1);
  const despues = chars.find((c) => c.i >= desde + numero.length);
  const izquierda = Math.min(a.x0, z.x0);
  const derecha = Math.max(a.x1, z.x1);
  const lado = (c) =>
    c === undefined ? null : Math.abs(c.y - a.y) >= 3 ? 'otra línea' : c.x0 >= derecha - 0.5 ? 'derecha' : c.x1 <= izquierda + 0.5 ? 'izquierda' : 'encima';
  lugar = [lado(antes), lado(despues)];
}
return { direccion: getComputedStyle(el).direction, orden, cifras, lugar };
