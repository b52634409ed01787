// What the screens draw comes from the catalogue: a check over the sources of every
// component. It fails on words written into the markup (a text between tags, a
// literal title, label, placeholder or alternative text, a quoted string put in the
// markup) and on a key asked of the catalogue that the reference catalogue lacks.
// The window runs read the drawn page against the chosen language as well
// (tests/e2e/revisiones): this check finds the literal before any screen shows it.
import { readdirSync, readFileSync } from 'node:fs';
import { join, relative } from 'node:path';
import ts from 'typescript';
import { describe, expect, it } from 'vitest';

import { CATALOGOS } from './traducciones';

const raiz = join(process.cwd(), 'src');

function fuentes(carpeta: string): string[] {
  return readdirSync(carpeta, { withFileTypes: true }).flatMap((e) => {
    const ruta = join(carpeta, e.name);
    if (e.isDirectory()) return fuentes(ruta);
    return /\.tsx?$/.test(e.name) && !/\.test\.tsx?$/.test(e.name) ? [ruta] : [];
  });
}

type Arbol = { [clave: string]: string | Arbol };
function claves(arbol: Arbol, prefijo = '', hojas = new Set<string>(), grupos = new Set<string>()) {
  for (const [k, v] of Object.entries(arbol)) {
    if (typeof v === 'string') hojas.add(prefijo + k);
    else {
      grupos.add(prefijo + k + '.');
      claves(v, prefijo + k + '.', hojas, grupos);
    }
  }
  return { hojas, grupos };
}
const referencia = claves(CATALOGOS.es as Arbol);

const LETRA = /\p{L}/u;
const ATRIBUTOS = new Set(['title', 'aria-label', 'placeholder', 'alt', 'label']);

// What may be written in the markup, and why: the file and the exact text.
const ADMITIDOS: readonly [string, string][] = [
  // A time-zone name as the example of the field: the zone's own identifier.
  ['agentes/PestanasJourney.tsx', 'America/Costa_Rica'],
  // The end of the web page's markup, where the snippet goes: code, not words.
  ['nube/ModalWeb.tsx', '</body>'],
];

interface Hallazgo {
  archivo: string;
  linea: number;
  texto: string;
}

/** The literals and the missing keys of one source (`nombre` relative to src/). */
function revisar(nombre: string, texto: string): { literales: Hallazgo[]; claves: Hallazgo[] } {
  const clase = nombre.endsWith('.tsx') ? ts.ScriptKind.TSX : ts.ScriptKind.TS;
  const fuente = ts.createSourceFile(nombre, texto, ts.ScriptTarget.Latest, true, clase);
  const literales: Hallazgo[] = [];
  const sin_clave: Hallazgo[] = [];
  const en = (n: ts.Node, texto: string): Hallazgo => ({
    archivo: nombre,
    linea: fuente.getLineAndCharacterOfPosition(n.getStart()).line + 1,
    texto,
  });
  const literal = (n: ts.Node, texto: string) => {
    const limpio = texto.replace(/\s+/g, ' ').trim();
    if (!LETRA.test(limpio) || ADMITIDOS.some(([a, t]) => a === nombre && t === limpio)) return;
    literales.push(en(n, limpio));
  };
  const cadena = (n: ts.Node | undefined): n is ts.StringLiteral | ts.NoSubstitutionTemplateLiteral =>
    !!n && (ts.isStringLiteral(n) || ts.isNoSubstitutionTemplateLiteral(n));

  const visitar = (n: ts.Node) => {
    if (ts.isJsxText(n)) literal(n, n.text);
    if (ts.isJsxAttribute(n) && ATRIBUTOS.has(n.name.getText(fuente))) {
      const v = n.initializer;
      if (v && ts.isStringLiteral(v)) literal(v, v.text);
      if (v && ts.isJsxExpression(v) && cadena(v.expression)) literal(v, v.expression.text);
    }
    if (ts.isJsxExpression(n) && !ts.isJsxAttribute(n.parent) && cadena(n.expression)) literal(n, n.expression.text);
    // t('a.b') and t(`a.b.${x}`): the key, or the group its fixed part names, is in the catalogue.
    if (ts.isCallExpression(n) && ts.isIdentifier(n.expression) && n.expression.text === 't' && n.arguments.length > 0) {
      const a = n.arguments[0];
      if (cadena(a) && !referencia.hojas.has(a.text)) sin_clave.push(en(a, a.text));
      if (ts.isTemplateExpression(a) && a.head.text !== '') {
        const cabeza = a.head.text;
        const grupo = cabeza.endsWith('.') ? cabeza : cabeza.slice(0, cabeza.lastIndexOf('.') + 1);
        if (grupo !== '' && !referencia.grupos.has(grupo)) sin_clave.push(en(a, cabeza + '…'));
      }
    }
    ts.forEachChild(n, visitar);
  };
  visitar(fuente);
  return { literales, claves: sin_clave };
}

const hallazgos = fuentes(raiz).map((a) => revisar(relative(raiz, a), readFileSync(a, 'utf8')));

describe('los textos de las pantallas', () => {
  it('ninguna pantalla escribe palabras en su marcado', () => {
    expect(hallazgos.flatMap((h) => h.literales)).toEqual([]);
  });

  it('toda clave que se pide al catálogo está en el catálogo de referencia', () => {
    expect(hallazgos.flatMap((h) => h.claves)).toEqual([]);
  });

  it('la revisión encuentra lo que busca', () => {
    // One of each fault, so the check is seen to fail on them; a key that exists passes.
    const h = revisar(
      'muestra.tsx',
      "const a = <p title='Hola' aria-label={'Cerrar'}>Texto suelto {'otro'} {t('nav.noExiste')} {t(`grupoInexistente.${x}`)} " +
        "{t('nav.areas')} {t(`inbox.lista.${x}`)} {'→'}</p>;",
    );
    expect(h.literales.map((x) => x.texto)).toEqual(['Hola', 'Cerrar', 'Texto suelto', 'otro']);
    expect(h.claves.map((x) => x.texto)).toEqual(['nav.noExiste', 'grupoInexistente.…']);
  });
});
