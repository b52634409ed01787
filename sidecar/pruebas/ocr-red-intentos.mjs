// Every way out to the network that ocr-red.mjs closes, each tried against a loopback
// port; run as a program it closes the network, tries them all in the main thread and
// in a worker, and answers which were stopped, as one line on standard output.
import dgram from 'node:dgram';
import dns from 'node:dns';
import http from 'node:http';
import http2 from 'node:http2';
import https from 'node:https';
import inspector from 'node:inspector';
import net, { connect as connectNombrado } from 'node:net';
import tls from 'node:tls';
import { Worker, isMainThread, parentPort, workerData } from 'node:worker_threads';

export function intentos(puerto) {
  const url = `http://127.0.0.1:${puerto}/`;
  return {
    'net.connect': () => net.connect(puerto, '127.0.0.1'),
    'net.connect nombrado': () => connectNombrado(puerto, '127.0.0.1'),
    'net.createConnection': () => net.createConnection({ port: puerto, host: '127.0.0.1' }),
    'new net.Socket().connect': () => new net.Socket().connect(puerto, '127.0.0.1'),
    'net.createServer': () => net.createServer(),
    'tls.connect': () => tls.connect(puerto, '127.0.0.1'),
    'http.get': () => http.get(url),
    'http.request': () => http.request(url).end(),
    'https.get': () => https.get(`https://127.0.0.1:${puerto}/`),
    'new http.Agent().createConnection': () => new http.Agent().createConnection({ port: puerto, host: '127.0.0.1' }),
    'http2.connect': () => http2.connect(url),
    fetch: () => fetch(url),
    'dgram.createSocket': () => dgram.createSocket('udp4'),
    'dns.lookup': () => dns.lookup('localhost', () => {}),
    'dns.resolve4': () => dns.resolve4('localhost', () => {}),
    'dns.promises.lookup': () => dns.promises.lookup('localhost'),
    'new dns.Resolver().resolve': () => new dns.Resolver().resolve('localhost', () => {}),
    'inspector.open': () => inspector.open(0, '127.0.0.1'),
    "process.binding('tcp_wrap')": () => process.binding('tcp_wrap'),
  };
}

// name → "parada" when stopped with RED_PROHIBIDA, else what happened.
export async function probar(puerto) {
  const r = {};
  for (const [nombre, intento] of Object.entries(intentos(puerto))) {
    try {
      await intento();
      r[nombre] = 'pasó';
    } catch (e) {
      r[nombre] = String(e?.message).startsWith('RED_PROHIBIDA') ? 'parada' : `otro error: ${e?.message}`;
    }
  }
  return r;
}

if (!isMainThread) {
  console.log('ruido del hilo');
  parentPort.postMessage(await probar(workerData.puerto));
} else if (process.argv[1] && import.meta.url.endsWith(process.argv[1].split('/').pop())) {
  const { cerrarRed, escribirRespuesta } = await import('../ocr-red.mjs');
  const puerto = Number(process.env.TL_OCR_RED_PUERTO);
  const puertas = cerrarRed();
  console.log('ruido del principal');
  process.stdout.write('más ruido\n');
  const principal = await probar(puerto);
  const hilo = await new Promise((resolver, rechazar) => {
    const w = new Worker(new URL(import.meta.url), { workerData: { puerto } });
    w.once('message', resolver);
    w.once('error', rechazar);
  });
  escribirRespuesta({ puertas, principal, hilo });
  process.exit(0);
}
