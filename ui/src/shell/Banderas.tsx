// The flag of each language: drawn in a 24×24 box, shown 22×22, clipped to a circle.
import { useId, type ReactNode } from 'react';

import type { Idioma } from '../i18n/idiomas';

function bandas(colores: [string, number][], vertical = false): ReactNode[] {
  let desde = 0;
  return colores.map(([color, ancho], i) => {
    const r = vertical ? (
      <rect key={i} x={desde} y={0} width={ancho} height={24} fill={color} />
    ) : (
      <rect key={i} x={0} y={desde} width={24} height={ancho} fill={color} />
    );
    desde += ancho;
    return r;
  });
}

// A five-pointed star of outer radius `r` centred on (cx, cy), one point upwards.
function estrella(cx: number, cy: number, r: number, clave: string): ReactNode {
  const puntos: string[] = [];
  for (let i = 0; i < 10; i++) {
    const radio = i % 2 === 0 ? r : r * 0.382;
    const angulo = -Math.PI / 2 + (i * Math.PI) / 5;
    puntos.push(`${(cx + radio * Math.cos(angulo)).toFixed(2)},${(cy + radio * Math.sin(angulo)).toFixed(2)}`);
  }
  return <polygon key={clave} points={puntos.join(' ')} fill="#FFDE00" />;
}

const DIBUJOS: Record<Idioma, () => ReactNode> = {
  es: () => bandas([['#0033A0', 4], ['#FFFFFF', 4], ['#CE1126', 8], ['#FFFFFF', 4], ['#0033A0', 4]]),
  'es-ES': () => bandas([['#C60B1E', 6], ['#FFC400', 12], ['#C60B1E', 6]]),
  en: () => (
    <>
      <rect width={24} height={24} fill="#012169" />
      <path d="M0 0L24 24M24 0L0 24" stroke="#FFFFFF" strokeWidth={4} />
      <path d="M0 0L24 24M24 0L0 24" stroke="#C8102E" strokeWidth={2} />
      <path d="M12 0V24M0 12H24" stroke="#FFFFFF" strokeWidth={6} />
      <path d="M12 0V24M0 12H24" stroke="#C8102E" strokeWidth={3.5} />
    </>
  ),
  it: () => bandas([['#009246', 8], ['#FFF', 8], ['#CE2B37', 8]], true),
  fr: () => bandas([['#002395', 8], ['#FFF', 8], ['#ED2939', 8]], true),
  zh: () => (
    <>
      <rect width={24} height={24} fill="#DE2910" />
      {estrella(7, 8, 3.6, 'grande')}
      {estrella(12, 4.6, 1.2, 'a')}
      {estrella(14, 7, 1.2, 'b')}
      {estrella(14, 10.2, 1.2, 'c')}
      {estrella(12, 12.6, 1.2, 'd')}
    </>
  ),
};

export function Bandera({ idioma }: { idioma: Idioma }) {
  const recorte = useId();
  return (
    <svg className="bandera" viewBox="0 0 24 24" width={22} height={22} aria-hidden="true" data-bandera={idioma}>
      <defs>
        <clipPath id={recorte}>
          <circle cx={12} cy={12} r="46%" />
        </clipPath>
      </defs>
      <g clipPath={`url(#${recorte})`}>{DIBUJOS[idioma]()}</g>
    </svg>
  );
}
