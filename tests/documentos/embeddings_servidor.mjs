// A loopback HTTPS server for the model download's tests. Arguments: certificate,
// key, and the folder whose files it serves. It listens on 127.0.0.1 on a free port,
// writes {"puerto":N} on one line, and ends when its standard input ends.
//
// The first segment of the path picks the behaviour; the rest names the file below
// the folder (a segment "." or ".." is refused):
//   /ok/ruta            the file, with its length announced
//   /a-http/ruta        a redirect to the same file over plain http
//   /trozos/ruta        the file over and over, chunked, no length (at most 64 MiB)
//   /grande/ruta        the file with a length announced 1 MiB larger than it is
import fs from 'node:fs';
import https from 'node:https';
import path from 'node:path';

const [certificado, clave, carpeta] = process.argv.slice(2);
const kTopeTrozos = 64 * 1024 * 1024;

const servidor = https.createServer(
  { cert: fs.readFileSync(certificado), key: fs.readFileSync(clave) },
  (pedido, respuesta) => {
    const partes = pedido.url.split('?')[0].split('/').filter(Boolean);
    const modo = partes[0];
    const ruta = partes.slice(1);
    if (modo === 'a-http') {
      respuesta.writeHead(302, { Location: `http://127.0.0.1:${servidor.address().port}/ok/${ruta.join('/')}` });
      respuesta.end();
      return;
    }
    let datos;
    try {
      if (ruta.length === 0 || ruta.some((p) => p === '.' || p === '..')) throw new Error('fuera de la carpeta');
      datos = fs.readFileSync(path.join(carpeta, ...ruta));
    } catch {
      respuesta.writeHead(404);
      respuesta.end('no está');
      return;
    }
    if (modo === 'ok') {
      respuesta.writeHead(200, { 'Content-Length': datos.length });
      respuesta.end(datos);
    } else if (modo === 'grande') {
      respuesta.writeHead(200, { 'Content-Length': datos.length + 1024 * 1024 });
      respuesta.end(datos);
    } else if (modo === 'trozos') {
      respuesta.writeHead(200);
      let enviados = 0;
      const mandar = () => {
        while (enviados < kTopeTrozos) {
          enviados += datos.length;
          if (!respuesta.write(datos)) {
            respuesta.once('drain', mandar);
            return;
          }
        }
        respuesta.end();
      };
      respuesta.on('close', () => {
        enviados = kTopeTrozos;
      });
      mandar();
    } else {
      respuesta.writeHead(400);
      respuesta.end();
    }
  },
);

servidor.listen(0, '127.0.0.1', () => {
  process.stdout.write(`${JSON.stringify({ puerto: servidor.address().port })}\n`);
});
process.stdin.on('end', () => process.exit(0));
process.stdin.resume();
