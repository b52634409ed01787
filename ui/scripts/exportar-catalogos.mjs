// Writes the six translation catalogues (src/i18n/catalogos) as JSON for the window's
// end-to-end runs, which read what the page shows against the chosen language:
//   node scripts/exportar-catalogos.mjs OUT.json
// The output is {code: {dotted key: text}}, one entry per language of the selector.
import { exportar } from './exportar.mjs';

function aplanar(arbol, prefijo, salida) {
  for (const [clave, valor] of Object.entries(arbol)) {
    if (typeof valor === 'string') salida[prefijo + clave] = valor;
    else aplanar(valor, `${prefijo}${clave}.`, salida);
  }
  return salida;
}

await exportar('exportar-catalogos', 'src/i18n/traducciones.ts', (m) =>
  Object.fromEntries(Object.entries(m.CATALOGOS).map(([codigo, arbol]) => [codigo, aplanar(arbol, '', {})])),
);
