// Seals or opens one at-rest envelope with node:crypto, to check that the C++ side
// and any Node peer (the channel daemon) agree on the byte layout.
//   node sobre.mjs cerrar <subclave hex> <contexto> <plano> <sobre>
//   node sobre.mjs abrir  <subclave hex> <contexto> <sobre> <plano>
import { createCipheriv, createDecipheriv, randomBytes } from 'node:crypto';
import { readFileSync, writeFileSync } from 'node:fs';

const CABECERA = Buffer.from([0x8b, 0x54, 0x4c, 0x52, 0x50, 0x00, 0x1a, 0x01]);
const [modo, subclave, contexto, entrada, salida] = process.argv.slice(2);
const clave = Buffer.from(subclave, 'hex');
const ad = (cabecera) => Buffer.concat([cabecera, Buffer.from([0x1f]), Buffer.from(contexto, 'utf8')]);

if (modo === 'cerrar') {
  const nonce = randomBytes(12);
  const c = createCipheriv('aes-256-gcm', clave, nonce);
  c.setAAD(ad(CABECERA));
  const cifrado = Buffer.concat([c.update(readFileSync(entrada)), c.final()]);
  writeFileSync(salida, Buffer.concat([CABECERA, nonce, cifrado, c.getAuthTag()]));
} else if (modo === 'abrir') {
  const sobre = readFileSync(entrada);
  const d = createDecipheriv('aes-256-gcm', clave, sobre.subarray(8, 20));
  d.setAAD(ad(sobre.subarray(0, 8)));
  d.setAuthTag(sobre.subarray(sobre.length - 16));
  writeFileSync(salida, Buffer.concat([d.update(sobre.subarray(20, sobre.length - 16)), d.final()]));
} else {
  console.error(`modo desconocido: ${modo}`);
  process.exit(2);
}
