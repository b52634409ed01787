// The six boxes of an e-mail code. The value is the digits typed so far; the boxes
// only show it and hand every change to `escribir`:
// - typing in box i keeps the digits before i and puts the new digits from i on
//   (a whole code typed or autofilled into one box fills them all), focus after them;
// - backspace in an empty box goes back one box and drops its digit;
// - the arrows move one box; a paste anywhere replaces the whole code with the
//   pasted text's digits.
import { useEffect, useRef, type ClipboardEvent, type KeyboardEvent } from 'react';
import { useTranslation } from 'react-i18next';

import { DIGITOS_CODIGO, digitos_codigo } from './cuenta';

const ULTIMA = DIGITOS_CODIGO - 1;
const acotar = (i: number) => Math.max(0, Math.min(ULTIMA, i));

export function CajasCodigo({
  valor,
  escribir,
  deshabilitado,
}: {
  valor: string;
  escribir(codigo: string): void;
  deshabilitado: boolean;
}) {
  const { t } = useTranslation();
  const cajas = useRef<(HTMLInputElement | null)[]>([]);
  const enfocar = (i: number) => cajas.current[acotar(i)]?.focus();

  useEffect(() => {
    enfocar(Math.min(valor.length, ULTIMA));
    // Only on mount: later the focus follows the typing.
  }, []);

  const alEscribir = (i: number, texto: string) => {
    const nuevos = digitos_codigo(texto);
    escribir(digitos_codigo(valor.slice(0, i) + nuevos));
    enfocar(i + nuevos.length);
  };

  const alTecla = (i: number, e: KeyboardEvent<HTMLInputElement>) => {
    if (e.key === 'Backspace' && (valor[i] ?? '') === '' && i > 0) {
      e.preventDefault();
      escribir(valor.slice(0, i - 1));
      enfocar(i - 1);
    } else if (e.key === 'ArrowLeft') {
      e.preventDefault();
      enfocar(i - 1);
    } else if (e.key === 'ArrowRight') {
      e.preventDefault();
      enfocar(i + 1);
    }
  };

  const alPegar = (e: ClipboardEvent<HTMLDivElement>) => {
    e.preventDefault();
    const pegados = digitos_codigo(e.clipboardData.getData('text'));
    if (pegados === '') return;
    escribir(pegados);
    enfocar(pegados.length);
  };

  return (
    <div
      className="cajas-codigo"
      role="group"
      aria-label={t('activacion.cuenta.codigo.etiqueta', { digitos: DIGITOS_CODIGO })}
      data-testid="cajas-codigo"
      onPaste={alPegar}
    >
      {Array.from({ length: DIGITOS_CODIGO }, (_, i) => (
        <input
          key={i}
          ref={(el) => {
            cajas.current[i] = el;
          }}
          className="caja-codigo"
          data-testid={`caja-codigo-${i}`}
          type="text"
          inputMode="numeric"
          autoComplete={i === 0 ? 'one-time-code' : 'off'}
          maxLength={DIGITOS_CODIGO}
          value={valor[i] ?? ''}
          disabled={deshabilitado}
          aria-label={t('activacion.cuenta.confirmar.digito', { n: i + 1, total: DIGITOS_CODIGO })}
          // A digit typed over a box's digit replaces it.
          onFocus={(e) => e.target.select()}
          onChange={(e) => alEscribir(i, e.target.value)}
          onKeyDown={(e) => alTecla(i, e)}
        />
      ))}
    </div>
  );
}
