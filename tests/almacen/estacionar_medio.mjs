// Parks one incoming medium the way the channel daemon does: sealed in the at-rest
// envelope under the session key, with the context "medio:{archivo}", written into
// {carpeta canal}/medios/{archivo} through a temporary file and a rename. Prints the
// record fields the journal would announce ({"bytes","sha256"}).
//   node estacionar_medio.mjs <carpeta canal> <archivo> <clave_sesion hex> <plano> [contexto]
import { createCipheriv, createHash, randomBytes } from 'node:crypto';
import { mkdirSync, readFileSync, renameSync, writeFileSync } from 'node:fs';
import { join } from 'node:path';

const CABECERA = Buffer.from([0x8b, 0x54, 0x4c, 0x52, 0x50, 0x00, 0x1a, 0x01]);
const [carpeta, archivo, claveSesion, rutaPlano, contexto = `medio:${archivo}`] =
  process.argv.slice(2);

const plano = readFileSync(rutaPlano);
const nonce = randomBytes(12);
const cifrador = createCipheriv('aes-256-gcm', Buffer.from(claveSesion, 'hex'), nonce);
cifrador.setAAD(Buffer.concat([CABECERA, Buffer.from([0x1f]), Buffer.from(contexto, 'utf8')]));
const cifrado = Buffer.concat([cifrador.update(plano), cifrador.final()]);

const medios = join(carpeta, 'medios');
mkdirSync(medios, { recursive: true });
const temporal = join(medios, `.${archivo}.parcial`);
writeFileSync(temporal, Buffer.concat([CABECERA, nonce, cifrado, cifrador.getAuthTag()]));
renameSync(temporal, join(medios, archivo));

const sha256 = createHash('sha256').update(plano).digest('hex');
process.stdout.write(JSON.stringify({ bytes: plano.length, sha256 }) + '\n');
