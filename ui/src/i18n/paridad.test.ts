// Every catalogue carries exactly the keys of the Spanish one, each with the same
// placeholders, and no text is empty.
import { describe, expect, it } from 'vitest';

import { CATALOGOS } from './traducciones';

type Arbol = { [clave: string]: string | Arbol };

function aplanar(arbol: Arbol, prefijo = ''): Map<string, string> {
  const r = new Map<string, string>();
  for (const [clave, valor] of Object.entries(arbol)) {
    const ruta = prefijo + clave;
    if (typeof valor === 'string') r.set(ruta, valor);
    else for (const [k, v] of aplanar(valor, ruta + '.')) r.set(k, v);
  }
  return r;
}

const marcadores = (texto: string) => [...texto.matchAll(/\{\{\s*([^}\s]+)\s*\}\}/g)].map((m) => m[1]).sort();

const referencia = aplanar(CATALOGOS.es as Arbol);

describe.each(Object.entries(CATALOGOS))('catálogo %s', (_codigo, catalogo) => {
  const textos = aplanar(catalogo as Arbol);

  it('tiene exactamente las claves del español', () => {
    expect([...textos.keys()].sort()).toEqual([...referencia.keys()].sort());
  });

  it('usa los mismos marcadores que el español en cada clave', () => {
    const distintos = [...referencia]
      .filter(([clave, texto]) => JSON.stringify(marcadores(textos.get(clave) ?? '')) !== JSON.stringify(marcadores(texto)))
      .map(([clave]) => clave);
    expect(distintos).toEqual([]);
  });

  it('no deja ningún texto vacío', () => {
    expect([...textos].filter(([, t]) => t.trim() === '').map(([c]) => c)).toEqual([]);
  });
});
