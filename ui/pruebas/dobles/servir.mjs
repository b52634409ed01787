// The outside services' doubles for the window's end-to-end run:
//   node servir.mjs --autenticacion <base> --api <base> --chat <base> [--origen-pagina <origin>]
// listens on each base address's loopback host and port (they come from the build
// settings, which the end-to-end build points here), plays a working sign-in service
// on the first and an event stream on the chat host's "/sse", records every request on
// all three (GET <base>/__doble/registro) and takes routes set from outside
// (POST <base>/__doble/responder).
// Prints one line "listo" when all three listen; ends when its standard input closes.
import { arrancar_doble } from './doble.mjs';
import { simular_sesion } from './sesion.mjs';

const argumentos = new Map();
for (let i = 2; i + 1 < process.argv.length; i += 2) argumentos.set(process.argv[i].replace(/^--/, ''), process.argv[i + 1]);

const origenPagina = argumentos.get('origen-pagina') ?? null;
const dobles = [];
for (const servicio of ['autenticacion', 'api', 'chat']) {
  const base = argumentos.get(servicio);
  if (!base) continue;
  const url = new URL(base);
  if (url.protocol !== 'http:' || !/^(127\.\d+\.\d+\.\d+|localhost)$/.test(url.hostname)) {
    console.error(`${servicio}: ${base} no es una dirección de esta computadora`);
    process.exit(2);
  }
  const doble = await arrancar_doble({ host: url.hostname, puerto: Number(url.port), origenPagina });
  if (servicio === 'autenticacion') simular_sesion(doble);
  // The chat-service host's event stream: GET <base>/__doble/flujo/sse?datos=<text> sends one event.
  if (servicio === 'chat') doble.flujo('/sse');
  dobles.push(doble);
}
console.log('listo');
process.stdin.resume();
process.stdin.on('end', async () => {
  for (const d of dobles) await d.cerrar();
  process.exit(0);
});
