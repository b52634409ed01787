// validar.mjs: vets one generated reply with the agent's reply guards.
//
// Standard input: one JSON object {"ctx": {...}, "texto": "..."}, read to its end.
// `ctx` holds `agente` ({name, context, customer_journey}), `apagados` (switched-off
// guard keys), `canal`, `contacto`, `corpus`, `historia` ([{role, content}]) and
// `mensajeUsuario`. Standard output: one JSON line, {"texto": ..., "acciones": [...]}
// and exit 0; or {"fallo": "..."} and exit 1 when the request cannot be read.
// Nothing else is ever written to standard output.
import { recortarGuards } from './guardas.mjs';
import { esPrincipal } from './principal.mjs';

function responder(valor, codigo) {
  process.stdout.write(`${JSON.stringify(valor)}\n`, () => process.exit(codigo));
}

function leerPeticion(bruto) {
  let peticion;
  try {
    peticion = JSON.parse(bruto);
  } catch (e) {
    throw new Error(`petición ilegible: ${e.message}`);
  }
  if (!peticion || typeof peticion !== 'object' || Array.isArray(peticion)) {
    throw new Error('petición ilegible: se esperaba un objeto');
  }
  if (typeof peticion.texto !== 'string') throw new Error('petición sin texto');
  const ctx = peticion.ctx && typeof peticion.ctx === 'object' && !Array.isArray(peticion.ctx) ? peticion.ctx : {};
  return { texto: peticion.texto, ctx };
}

function principal() {
  const trozos = [];
  process.stdin.on('data', (trozo) => trozos.push(trozo));
  process.stdin.on('error', (e) => responder({ fallo: `stdin: ${e.message}` }, 1));
  process.stdin.on('end', () => {
    try {
      const { texto, ctx } = leerPeticion(Buffer.concat(trozos).toString('utf8'));
      const { texto: salida, acciones } = recortarGuards(texto, ctx);
      responder({ texto: salida, acciones }, 0);
    } catch (e) {
      responder({ fallo: e instanceof Error ? e.message : String(e) }, 1);
    }
  });
}

if (esPrincipal(import.meta.url)) principal();
