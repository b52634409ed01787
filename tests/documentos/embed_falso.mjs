// A stand-in for embed.mjs with one behaviour per way a sidecar can fail. It reads the
// configuration line, then the mode from the file "modo" in the model folder it names,
// and appends its pid to "pids" there. It ends when its standard input ends (but in
// the mode "nieto-y-sordo").
//
// Vectors it answers: 1024 numbers, the first the text's length, the second the
// text's place in the request, the rest 0.
import { spawn } from 'node:child_process';
import fs from 'node:fs';
import path from 'node:path';
import readline from 'node:readline';

const escribir = (texto) => process.stdout.write(`${texto}\n`);
const vector = (texto, i, largo = 1024) => {
  const v = new Array(largo).fill(0);
  v[0] = texto.length;
  v[1] = i;
  return v;
};
const vectores = (textos) => textos.map((t, i) => vector(t, i));

let modo = null;
let pedidos = 0;
const lineas = readline.createInterface({ input: process.stdin });
lineas.on('close', () => process.exit(0));

function arrancar(carpeta) {
  modo = fs.readFileSync(path.join(carpeta, 'modo'), 'utf8').trim();
  fs.appendFileSync(path.join(carpeta, 'pids'), `${process.pid}\n`);
  switch (modo) {
    case 'muere-al-arrancar':
      process.exit(0);
      break;
    case 'mudo':
      return;
    case 'no-json':
      return escribir('cargando el modelo…');
    case 'no-json-y-colgado':
      // Stays for ever, its input ignored, after an answer the start gives up on.
      lineas.removeAllListeners('close');
      lineas.pause();
      process.stdin.pause();
      setInterval(() => {}, 1000);
      return escribir('cargando el modelo…');
    case 'nieto-y-sordo': {
      // Ready, with a grandchild in its group (its pid in "nieto"), and deaf to the end
      // of its input: only a kill of its group ends it.
      const nieto = spawn('/bin/sleep', ['1000'], { stdio: 'ignore' });
      fs.writeFileSync(path.join(carpeta, 'nieto.tmp'), `${nieto.pid}\n`);
      fs.renameSync(path.join(carpeta, 'nieto.tmp'), path.join(carpeta, 'nieto'));
      lineas.removeAllListeners('close');
      setInterval(() => {}, 1000);
      return escribir('{"dim":1024,"listo":true}');
    }
    case 'dim-768':
      return escribir('{"dim":768,"listo":true}');
    case 'dim-float':
      return escribir('{"dim":1024.0,"listo":true}');
    case 'no-listo':
      return escribir('{"listo":false}');
    case 'no-listo-con-fallo':
      return escribir('{"fallo":"sin modelo.onnx","listo":false}');
    case 'no-lee':
      lineas.pause();
      process.stdin.pause();
      setInterval(() => {}, 1000);  // alive, reading nothing
      return escribir('{"dim":1024,"listo":true}');
    default:
      return escribir('{"dim":1024,"listo":true}');
  }
}

function contestar({ id, textos }) {
  pedidos += 1;
  switch (modo) {
    case 'progreso':
      escribir('{"progreso":0.5}');
      return escribir(JSON.stringify({ id, vectores: vectores(textos) }));
    case 'otro-id-con-fallo':
      return escribir(JSON.stringify({ fallo: 'texto vacío', id: `${id}x` }));
    case 'fallo':
      return escribir(JSON.stringify({ fallo: 'texto demasiado largo', id }));
    case 'sin-vectores':
      return escribir(JSON.stringify({ id }));
    case 'uno-menos':
      return escribir(JSON.stringify({ id, vectores: vectores(textos).slice(1) }));
    case 'no-lista':
      return escribir(JSON.stringify({ id, vectores: [7, ...vectores(textos).slice(1)] }));
    case 'corto':
      return escribir(JSON.stringify({ id, vectores: textos.map((t, i) => vector(t, i, 1023)) }));
    case 'cadena': {
      const v = vectores(textos);
      v[0][0] = 'uno';
      return escribir(JSON.stringify({ id, vectores: v }));
    }
    case 'ilegible':
      return escribir('{"id":');
    case 'callado':
      return;
    case 'muere-al-pedir':
      return process.exit(0);
    case 'crlf':
      return process.stdout.write(`${JSON.stringify({ id, vectores: vectores(textos) })}\r\n`);
    case 'sale-tras-contestar':
      escribir(JSON.stringify({ id, vectores: vectores(textos) }));
      return process.stdout.end(() => process.exit(0));
    case 'no-utf8':
      return process.stdout.write(Buffer.from([0x7b, 0xff, 0xfe, 0x7d, 0x0a]));
    default:
      return escribir(JSON.stringify({ id, vectores: vectores(textos) }));
  }
}

lineas.on('line', (linea) => {
  const valor = JSON.parse(linea);
  if (modo === null) arrancar(valor.dir_modelos);
  else contestar(valor);
});
