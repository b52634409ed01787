// The language selector of the top bar: a button with the current language's flag
// that opens the list of the six. Choosing one switches every text, stores the choice
// and closes the list; a press outside the selector or Escape closes it too.
import { useEffect, useRef, useState } from 'react';
import { useTranslation } from 'react-i18next';

import { DATOS_IDIOMA, es_idioma, IDIOMAS, IDIOMA_POR_DEFECTO, type Idioma } from '../i18n/idiomas';
import { cambiar_idioma } from '../i18n/traducciones';
import { Bandera } from './Banderas';

export function SelectorIdioma() {
  const { t, i18n } = useTranslation();
  const [abierta, abrir] = useState(false);
  const caja = useRef<HTMLDivElement>(null);
  const actual: Idioma = es_idioma(i18n.language) ? i18n.language : IDIOMA_POR_DEFECTO;

  useEffect(() => {
    if (!abierta) return;
    const al_pulsar = (e: MouseEvent) => {
      if (!caja.current?.contains(e.target as Node)) abrir(false);
    };
    const al_teclear = (e: KeyboardEvent) => {
      if (e.key === 'Escape') abrir(false);
    };
    document.addEventListener('mousedown', al_pulsar);
    document.addEventListener('keydown', al_teclear);
    return () => {
      document.removeEventListener('mousedown', al_pulsar);
      document.removeEventListener('keydown', al_teclear);
    };
  }, [abierta]);

  const elegir = (idioma: Idioma) => {
    void cambiar_idioma(i18n, idioma);
    abrir(false);
  };

  return (
    <div className="selector-idioma" ref={caja}>
      <button
        type="button"
        className="app-icono-boton"
        data-testid="selector-idioma"
        aria-label={t('idioma.etiqueta', { idioma: DATOS_IDIOMA[actual].etiqueta })}
        aria-haspopup="listbox"
        aria-expanded={abierta}
        onClick={() => abrir((a) => !a)}
      >
        <Bandera idioma={actual} />
      </button>
      {abierta ? (
        <ul className="selector-idioma-lista" role="listbox" data-testid="selector-idioma-lista">
          {IDIOMAS.map((idioma) => (
            <li
              key={idioma}
              role="option"
              aria-selected={idioma === actual}
              data-testid={`selector-idioma-${idioma}`}
              tabIndex={0}
              onClick={() => elegir(idioma)}
              onKeyDown={(e) => {
                if (e.key === 'Enter' || e.key === ' ') {
                  e.preventDefault();
                  elegir(idioma);
                }
              }}
            >
              <Bandera idioma={idioma} />
              <span>{DATOS_IDIOMA[idioma].etiqueta}</span>
            </li>
          ))}
        </ul>
      ) : null}
    </div>
  );
}
