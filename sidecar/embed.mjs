// embed.mjs: sentence embeddings for the back end, one long-lived process per start.
//
// Protocol (one compact JSON object per line on standard input and output, keys in
// byte order):
//   in, first line   {"dir_modelos": folder with modelo.onnx, tokenizer.json, tokenizer_config.json}
//   out, first line  {"dim":N,"listo":true} once the model answered a first text, or
//                    {"fallo":"why","listo":false}
//   in, then         {"id":"…","textos":["…", … up to 32]}
//   out, one each    {"id":"…","vectores":[[N numbers], …]} in the order of the texts,
//                    L2-normalised, or {"fallo":"why","id":"…"}
// Requests are answered one at a time, in the order they came. Nothing else is ever
// written to standard output (anything the libraries print goes to standard error),
// and the process ends as soon as its standard input ends, also while it loads.
//
// The vector of a text: the tokenizer's ids (with its special tokens, cut to the
// model's length), then the model's `sentence_embedding` output when it has one, else
// the first token's row of its per-token output (the pooling bge-m3 was trained with).
import fs from 'node:fs';
import path from 'node:path';
import readline from 'node:readline';

import { Tokenizer } from '@huggingface/tokenizers';

import { esPrincipal } from './principal.mjs';

export const kMaxTextos = 32;
const kLargoMaximo = 8192;

function leerJson(carpeta, nombre) {
  return JSON.parse(fs.readFileSync(path.join(carpeta, nombre), 'utf8'));
}

function normalizar(v) {
  let suma = 0;
  for (const x of v) suma += x * x;
  const norma = Math.sqrt(suma);
  return norma > 0 ? v.map((x) => x / norma) : v;
}

// Loads the tokenizer and the model from `carpeta` and embeds a first text, which
// fixes the dimension. Rejects with the reason when any of that fails.
export async function cargarMotor(carpeta) {
  const configuracion = leerJson(carpeta, 'tokenizer_config.json');
  const tokenizador = new Tokenizer(leerJson(carpeta, 'tokenizer.json'), configuracion);
  const { default: ort } = await import('onnxruntime-node');
  const sesion = await ort.InferenceSession.create(path.join(carpeta, 'modelo.onnx'));
  const salida = sesion.outputNames.includes('sentence_embedding') ? 'sentence_embedding' : sesion.outputNames[0];
  const largo = Math.min(Number(configuracion.model_max_length) || kLargoMaximo, kLargoMaximo);
  const relleno = tokenizador.token_to_id(configuracion.pad_token ?? '<pad>') ?? 0;

  async function vectorizar(textos) {
    const codigos = textos.map((t) => {
      const ids = tokenizador.encode(t).ids;
      // Too long: the start is kept, and the closing special token.
      return ids.length > largo ? [...ids.slice(0, largo - 1), ids[ids.length - 1]] : ids;
    });
    const ancho = Math.max(1, ...codigos.map((c) => c.length));
    const ids = new BigInt64Array(textos.length * ancho).fill(BigInt(relleno));
    const mascara = new BigInt64Array(textos.length * ancho);
    codigos.forEach((c, i) => {
      c.forEach((id, j) => {
        ids[i * ancho + j] = BigInt(id);
        mascara[i * ancho + j] = 1n;
      });
    });
    const forma = [textos.length, ancho];
    const entradas = {
      input_ids: new ort.Tensor('int64', ids, forma),
      attention_mask: new ort.Tensor('int64', mascara, forma),
      token_type_ids: new ort.Tensor('int64', new BigInt64Array(ids.length), forma),
    };
    const alimentos = Object.fromEntries(sesion.inputNames.map((n) => [n, entradas[n]]));
    const resultado = (await sesion.run(alimentos, [salida]))[salida];
    const datos = resultado.data;
    const dims = resultado.dims;
    const d = dims[dims.length - 1];
    // [textos, d], or [textos, tokens, d]: the first token's row.
    const paso = dims.length === 3 ? dims[1] * d : d;
    return textos.map((_, i) => normalizar(Array.from(datos.subarray(i * paso, i * paso + d))));
  }

  const [prueba] = await vectorizar(['dim']);
  return { dimension: prueba.length, salida, vectorizar };
}

function principal() {
  // The protocol owns standard output.
  for (const nombre of ['log', 'info', 'warn', 'debug']) console[nombre] = console.error;
  const escribir = (objeto) => process.stdout.write(`${JSON.stringify(objeto)}\n`);
  const motivo = (e) => String(e?.message ?? e);

  let motor = null;
  let cola = Promise.resolve();
  const lineas = readline.createInterface({ input: process.stdin, crlfDelay: Infinity });
  lineas.on('close', () => process.exit(0));

  async function atender(linea) {
    let pedido;
    try {
      pedido = JSON.parse(linea);
    } catch (e) {
      return escribir({ fallo: `pedido ilegible: ${motivo(e)}`, id: null });
    }
    const { id, textos } = pedido ?? {};
    if (!Array.isArray(textos) || textos.length === 0 || textos.length > kMaxTextos || !textos.every((t) => typeof t === 'string')) {
      return escribir({ fallo: `textos: de 1 a ${kMaxTextos} textos`, id: id ?? null });
    }
    try {
      return escribir({ id, vectores: await motor.vectorizar(textos) });
    } catch (e) {
      return escribir({ fallo: motivo(e), id });
    }
  }

  lineas.on('line', (linea) => {
    if (motor === null) {
      motor = false;
      let carpeta;
      try {
        carpeta = JSON.parse(linea).dir_modelos;
        if (typeof carpeta !== 'string') throw new Error('dir_modelos no es un texto');
      } catch (e) {
        escribir({ fallo: `configuración: ${motivo(e)}`, listo: false });
        return;
      }
      cola = cargarMotor(carpeta).then(
        (m) => {
          motor = m;
          escribir({ dim: m.dimension, listo: true });
        },
        (e) => escribir({ fallo: motivo(e), listo: false }),
      );
      return;
    }
    cola = cola.then(() => (motor ? atender(linea) : undefined));
  });
}

if (esPrincipal(import.meta.url)) principal();
