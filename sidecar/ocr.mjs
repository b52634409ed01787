// ocr.mjs: reads the page images of one scanned document for the back end, then ends.
//
// Protocol. Standard input, read to its end: one JSON object
//   {"idioma":"spa"|"eng","imagenes":[{"b64":"…","pagina":N},…],"modelos":"/folder"}
// with each image a JPEG or BMP file in Base64. Standard output: one line, the answer,
//   {"ok":true,"idioma":"spa","paginas":[{"pagina":N,"texto":"…","confianza":0-100},…],
//    "ms":N,"puertas_cerradas":N}
// or {"ok":false,"codigo":"…","motivo":"…"} with codigo PEDIDO_ILEGIBLE, SIN_IDIOMA,
// MOTOR or RED_PROHIBIDA. Nothing else is ever written to standard output.
//
// The engine is tesseract.js (LSTM only) in a worker thread. Its language file is
// "{modelos}/{idioma}.traineddata" and nothing else: no download, no cache read or
// written. Before the engine is loaded every network entry point is closed, here and in
// the engine's worker (ocr-red.mjs); an attempt is reported on standard error as
// "RED_PROHIBIDA: …" and fails the run with that code.
import fs from 'node:fs';
import path from 'node:path';

import { MARCA, cerrarRed, escribirRespuesta } from './ocr-red.mjs';
import { esPrincipal } from './principal.mjs';

const kLstm = 1; // the engine mode "LSTM only"

class Rechazo extends Error {
  constructor(codigo, motivo) {
    super(motivo);
    this.codigo = codigo;
  }
}

const motivoDe = (e) => String(e?.message ?? e);

// Where a fault of the engine's worker thread goes while a run waits on it.
let alCaerHilo = null;

async function leerEntrada() {
  const trozos = [];
  for await (const trozo of process.stdin) trozos.push(trozo);
  return Buffer.concat(trozos).toString('utf8');
}

// The request, checked; a `Rechazo` PEDIDO_ILEGIBLE otherwise.
export function leerPedido(texto) {
  let pedido;
  try {
    pedido = JSON.parse(texto);
  } catch (e) {
    throw new Rechazo('PEDIDO_ILEGIBLE', `el pedido no es JSON: ${motivoDe(e)}`);
  }
  const { idioma, imagenes, modelos } = pedido ?? {};
  if (idioma !== 'spa' && idioma !== 'eng') throw new Rechazo('PEDIDO_ILEGIBLE', 'idioma: se espera "spa" o "eng"');
  if (typeof modelos !== 'string' || !path.isAbsolute(modelos)) {
    throw new Rechazo('PEDIDO_ILEGIBLE', 'modelos: se espera una carpeta absoluta');
  }
  if (!Array.isArray(imagenes) || imagenes.length === 0) throw new Rechazo('PEDIDO_ILEGIBLE', 'imagenes: ninguna');
  for (const imagen of imagenes) {
    if (typeof imagen?.b64 !== 'string' || !Number.isSafeInteger(imagen?.pagina) || imagen.pagina < 0) {
      throw new Rechazo('PEDIDO_ILEGIBLE', 'imagenes: cada una con "b64" y "pagina"');
    }
  }
  return { idioma, imagenes, modelos };
}

// Recognises every image in order with one engine. `motor` adds options to the
// engine's (for tests).
export async function reconocer({ idioma, imagenes, modelos }, { motor = {} } = {}) {
  const archivo = path.join(modelos, `${idioma}.traineddata`);
  if (!fs.statSync(archivo, { throwIfNoEntry: false })?.isFile()) {
    throw new Rechazo('SIN_IDIOMA', `no está ${archivo}`);
  }
  // A failure inside the engine's worker reaches us here, whatever job it hit.
  let caer;
  const caido = new Promise((_, rechazar) => {
    caer = rechazar;
  });
  caido.catch(() => {});
  alCaerHilo = caer;
  const { createWorker } = (await import('tesseract.js')).default;
  const motorListo = createWorker(idioma, kLstm, {
    langPath: modelos,
    gzip: false,
    cacheMethod: 'none',
    logger: () => {},
    errorHandler: (e) => caer(new Error(motivoDe(e))),
    ...motor,
  });
  const trabajador = await Promise.race([motorListo, caido]);
  try {
    const paginas = [];
    for (const { b64, pagina } of imagenes) {
      const { data } = await Promise.race([trabajador.recognize(Buffer.from(b64, 'base64')), caido]);
      paginas.push({ pagina, texto: data.text ?? '', confianza: Number(data.confidence) || 0 });
    }
    return paginas;
  } finally {
    await trabajador.terminate();
  }
}

export async function principal({ motor } = {}) {
  const inicio = Date.now();
  const puertas = cerrarRed({ alCrearHilo: (hilo) => hilo.on('error', (e) => alCaerHilo?.(e)) });
  let respuesta;
  try {
    const pedido = leerPedido(await leerEntrada());
    const paginas = await reconocer(pedido, { motor });
    respuesta = { ok: true, idioma: pedido.idioma, paginas, ms: Date.now() - inicio, puertas_cerradas: puertas };
  } catch (e) {
    const motivo = motivoDe(e);
    const codigo = motivo.includes(MARCA) ? MARCA : (e.codigo ?? 'MOTOR');
    respuesta = { ok: false, codigo, motivo };
  }
  escribirRespuesta(respuesta);
  process.exit(respuesta.ok ? 0 : 1);
}

if (esPrincipal(import.meta.url)) principal();
