// The dark theme replaces every colour of the light one and adds none of its own, so
// no screen is left with a light colour in the dark theme.
import { readFileSync } from 'node:fs';
import { join } from 'node:path';
import { describe, expect, it } from 'vitest';

// Read from the source tree (vitest runs in ui/), as the bundler would take it.
const css = readFileSync(join(process.cwd(), 'src/shell/estilos.css'), 'utf8');

function variables(bloque: string): string[] {
  const inicio = css.indexOf(bloque + ' {');
  const cuerpo = css.slice(inicio, css.indexOf('}', inicio));
  return [...cuerpo.matchAll(/^\s*(--[\w-]+)\s*:/gm)].map((m) => m[1]);
}

const colores = (nombres: string[]) => nombres.filter((n) => n.startsWith('--color-') || n.startsWith('--tag-')).sort();

describe('variables de los temas', () => {
  it('el tema oscuro redefine exactamente los colores del claro', () => {
    const claro = colores(variables(':root'));
    expect(claro.length).toBeGreaterThan(0);
    expect(colores(variables("[data-theme='dark']"))).toEqual(claro);
  });

  it('el verde principal es el mismo en los dos temas', () => {
    expect(css.match(/--color-primary:\s*([^;]+);/g)).toEqual(['--color-primary: #34A953;', '--color-primary: #34A953;']);
  });
});
