// A tiny stand-in for the embedding model, made by the tests (no model is kept in the
// tree): an ONNX graph with the real export's inputs and outputs, and a small Unigram
// tokenizer in the real one's form.
//
// The graph: input_ids and attention_mask (int64, [batch, tokens]) select rows of a
// fixed table of `dimension` floats per token; `token_embeddings` is those rows
// ([batch, tokens, dimension]) and `sentence_embedding` their sum over the tokens the
// mask keeps ([batch, dimension]), not normalised. With `soloTokens` the graph has only
// the per-token output, as an export without its pooling would.
//
// As a program: node modelo-diminuto.mjs <folder> [dimension] writes the three files.
import fs from 'node:fs';
import path from 'node:path';
import { fileURLToPath } from 'node:url';

import onnxProto from 'onnx-proto';

const { onnx } = onnxProto;

const especiales = ['<s>', '<pad>', '</s>', '<unk>'];
const palabras = ['▁hola', '▁mundo', '▁el', '▁la', '▁de', '▁que', '▁pedido', '▁precio', '▁envío', '▁horario'];
const letras = [...'abcdefghijklmnopqrstuvwxyzáéíóúñü0123456789.,;:¿?¡!'];
export const vocabulario = [
  ...especiales.map((t) => [t, 0]),
  ['▁', -3],
  ...palabras.map((t) => [t, -2]),
  ...letras.map((t) => [t, -4]),
];

// Deterministic table values in [-1, 1).
function tabla(filas, dimension) {
  const valores = new Float32Array(filas * dimension);
  let x = 12345;
  for (let i = 0; i < valores.length; i += 1) {
    x = (Math.imul(x, 1103515245) + 12345) >>> 0;
    valores[i] = x / 2 ** 31 - 1;
  }
  return valores;
}

export function filaDeTabla(indice, dimension = 1024) {
  return tabla(vocabulario.length, dimension).slice(indice * dimension, (indice + 1) * dimension);
}

const tipoTensor = (elemType, dims) => ({
  tensorType: { elemType, shape: { dim: dims.map((d) => (typeof d === 'string' ? { dimParam: d } : { dimValue: d })) } },
});
const entero64 = (nombre, valores) => ({
  name: nombre,
  dataType: onnx.TensorProto.DataType.INT64,
  dims: [valores.length],
  int64Data: valores,
});

export function modeloOnnx({ dimension = 1024, soloTokens = false } = {}) {
  const F = onnx.TensorProto.DataType.FLOAT;
  const I = onnx.TensorProto.DataType.INT64;
  const valores = tabla(vocabulario.length, dimension);
  const nodos = [
    { opType: 'Gather', input: ['tabla', 'input_ids'], output: ['token_embeddings'] },
    { opType: 'Cast', input: ['attention_mask'], output: ['mascara'], attribute: [{ name: 'to', type: 2, i: F }] },
    { opType: 'Unsqueeze', input: ['mascara', 'eje_ultimo'], output: ['mascara3'] },
    { opType: 'Mul', input: ['token_embeddings', 'mascara3'], output: ['enmascarados'] },
    {
      opType: 'ReduceSum',
      input: ['enmascarados', 'eje_tokens'],
      output: ['sentence_embedding'],
      attribute: [{ name: 'keepdims', type: 2, i: 0 }],
    },
  ];
  const salidas = [{ name: 'token_embeddings', type: tipoTensor(F, ['lote', 'tokens', dimension]) }];
  if (!soloTokens) salidas.push({ name: 'sentence_embedding', type: tipoTensor(F, ['lote', dimension]) });
  const modelo = onnx.ModelProto.create({
    irVersion: 8,
    producerName: 'tovik-lunvare-pruebas',
    opsetImport: [{ domain: '', version: 13 }],
    graph: {
      name: 'diminuto',
      node: nodos,
      initializer: [
        {
          name: 'tabla',
          dataType: F,
          dims: [vocabulario.length, dimension],
          rawData: new Uint8Array(valores.buffer, valores.byteOffset, valores.byteLength),
        },
        entero64('eje_ultimo', [2]),
        entero64('eje_tokens', [1]),
      ],
      input: [
        { name: 'input_ids', type: tipoTensor(I, ['lote', 'tokens']) },
        { name: 'attention_mask', type: tipoTensor(I, ['lote', 'tokens']) },
      ],
      output: salidas,
    },
  });
  return onnx.ModelProto.encode(modelo).finish();
}

export function tokenizador() {
  const especial = (id, contenido) => ({
    id,
    content: contenido,
    single_word: false,
    lstrip: false,
    rstrip: false,
    normalized: false,
    special: true,
  });
  return {
    version: '1.0',
    truncation: null,
    padding: null,
    added_tokens: especiales.map((t, i) => especial(i, t)),
    normalizer: null,
    pre_tokenizer: { type: 'Metaspace', replacement: '▁', prepend_scheme: 'always', split: true },
    post_processor: {
      type: 'TemplateProcessing',
      single: [{ SpecialToken: { id: '<s>', type_id: 0 } }, { Sequence: { id: 'A', type_id: 0 } }, { SpecialToken: { id: '</s>', type_id: 0 } }],
      pair: [
        { SpecialToken: { id: '<s>', type_id: 0 } },
        { Sequence: { id: 'A', type_id: 0 } },
        { SpecialToken: { id: '</s>', type_id: 0 } },
        { Sequence: { id: 'B', type_id: 0 } },
        { SpecialToken: { id: '</s>', type_id: 0 } },
      ],
      special_tokens: {
        '<s>': { id: '<s>', ids: [0], tokens: ['<s>'] },
        '</s>': { id: '</s>', ids: [2], tokens: ['</s>'] },
      },
    },
    decoder: { type: 'Metaspace', replacement: '▁', prepend_scheme: 'always', split: true },
    model: { type: 'Unigram', unk_id: 3, vocab: vocabulario, byte_fallback: false },
  };
}

export function configuracionTokenizador({ largoMaximo = 8192 } = {}) {
  return {
    bos_token: '<s>',
    clean_up_tokenization_spaces: true,
    eos_token: '</s>',
    model_max_length: largoMaximo,
    pad_token: '<pad>',
    tokenizer_class: 'XLMRobertaTokenizer',
    unk_token: '<unk>',
  };
}

// Writes modelo.onnx, tokenizer.json and tokenizer_config.json into `carpeta`.
export function escribirModelo(carpeta, opciones = {}) {
  fs.mkdirSync(carpeta, { recursive: true });
  fs.writeFileSync(path.join(carpeta, 'modelo.onnx'), modeloOnnx(opciones));
  fs.writeFileSync(path.join(carpeta, 'tokenizer.json'), JSON.stringify(tokenizador()));
  fs.writeFileSync(path.join(carpeta, 'tokenizer_config.json'), JSON.stringify(configuracionTokenizador(opciones)));
}

// Run as a program (the path it was started by may go through a link).
if (process.argv[1] && fs.realpathSync(process.argv[1]) === fileURLToPath(import.meta.url)) {
  const [carpeta, dimension] = process.argv.slice(2);
  escribirModelo(carpeta, { dimension: dimension ? Number(dimension) : 1024 });
}
