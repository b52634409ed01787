// Stands in for ocr.mjs in the runner's tests. $TL_OCR_FALSO picks what it does; when
// $TL_OCR_MARCA is set it first writes its pid there (so a test knows it started).
import crypto from 'node:crypto';
import fs from 'node:fs';

if (process.env.TL_OCR_MARCA) fs.writeFileSync(process.env.TL_OCR_MARCA, String(process.pid));

const modo = process.env.TL_OCR_FALSO ?? '';
const texto = 'Texto reconocido de prueba con bastante más de cincuenta letras visibles.';
const respuesta = (extra = {}) =>
  JSON.stringify({ ok: true, idioma: 'spa', paginas: [{ pagina: 1, texto, confianza: 91.5 }], ms: 12, ...extra });

function leerPedido() {
  return new Promise((resolver) => {
    const trozos = [];
    process.stdin.on('data', (t) => trozos.push(t));
    process.stdin.on('end', () => resolver(Buffer.concat(trozos)));
  });
}

const modos = {
  // Progress lines, the answer, then blank lines.
  async progreso() {
    await leerPedido();
    process.stdout.write('cargando el motor\n{no es la respuesta\n  ' + respuesta() + '\r\n\n   \n');
  },
  // Two JSON lines: the later one is the answer.
  async dos() {
    await leerPedido();
    process.stdout.write(JSON.stringify({ ok: false, codigo: 'PRIMERA', motivo: 'no vale' }) + '\n');
    process.stdout.write(respuesta({ idioma: 'eng' }) + '\n');
  },
  // A good answer, but a blocked network attempt on stderr.
  async red() {
    await leerPedido();
    process.stderr.write('avanzando\nRED_PROHIBIDA: fetch https://ejemplo.invalid/\n');
    process.stdout.write(respuesta() + '\n');
  },
  // No answer, a reason on stderr, exit 1.
  async sale1() {
    await leerPedido();
    process.stderr.write('\n  se rompió el motor  \nsegunda línea\n');
    process.exit(1);
  },
  // 200 KiB on stderr before the answer: more than a pipe holds.
  async chorro() {
    await leerPedido();
    fs.writeSync(2, 'x'.repeat(200 * 1024) + '\n');
    process.stdout.write(respuesta() + '\n');
  },
  // Answers with the size and SHA-256 of the request it read, and exits with 3.
  async eco() {
    const pedido = await leerPedido();
    const huella = crypto.createHash('sha256').update(pedido).digest('hex');
    const paginas = [{ pagina: 1, texto: `bytes=${pedido.length} sha256=${huella}`, confianza: 50 }];
    process.stdout.write(respuesta({ paginas }) + '\n');
    process.exitCode = 3;
  },
};

if (!modos[modo]) {
  process.stderr.write(`modo desconocido: ${modo}\n`);
  process.exit(2);
}
await modos[modo]();
