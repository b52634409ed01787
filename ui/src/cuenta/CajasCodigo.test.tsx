import { useState } from 'react';
import { afterEach, describe, expect, it } from 'vitest';

import { dibujar, type Dibujo } from '../../pruebas/dibujar';
import { escribir } from '../../pruebas/formularios';
import { pegar, tecla } from '../../pruebas/teclado';
import { CajasCodigo } from './CajasCodigo';

let d: Dibujo;
let escrito: string[];

function Prueba({ inicial }: { inicial: string }) {
  const [valor, fijar] = useState(inicial);
  return (
    <CajasCodigo
      valor={valor}
      deshabilitado={false}
      escribir={(c) => {
        escrito.push(c);
        fijar(c);
      }}
    />
  );
}

async function cajas(inicial: string) {
  escrito = [];
  d = await dibujar(<Prueba inicial={inicial} />);
  return (i: number) => d.por(`caja-codigo-${i}`) as HTMLInputElement;
}

const valores = () => Array.from({ length: 6 }, (_, i) => (d.por(`caja-codigo-${i}`) as HTMLInputElement).value).join('');
const foco = () => Number(document.activeElement?.getAttribute('data-testid')?.replace('caja-codigo-', ''));

afterEach(async () => {
  await d.cerrar();
});

describe('CajasCodigo', () => {
  it('al montar enfoca la caja siguiente a lo escrito, y la última con el código entero', async () => {
    await cajas('12');
    expect(foco()).toBe(2);
    await d.cerrar();
    await cajas('123456');
    expect(foco()).toBe(5);
  });

  it.each([
    ['', 0, '7', '7', 1],
    ['12', 2, '3', '123', 3],
    ['12345', 1, '9', '19', 2], // the digits after the box are replaced
    ['', 0, '123456', '123456', 5], // a whole code in one box (autofill)
    ['', 0, 'a-1 b2', '12', 2],
    ['123', 3, 'x', '123', 3], // no digit: nothing moves
    ['12345', 4, '6789', '123467', 5],
  ])('con %j, escribir en la caja %i %j deja %j y el foco en %i', async (inicial, caja, texto, queda, enfoque) => {
    const c = await cajas(inicial);
    await escribir(c(caja), texto);
    expect(valores()).toBe(queda);
    expect(foco()).toBe(enfoque);
  });

  it('borrar en una caja vacía vuelve una caja y quita su dígito; las flechas se mueven sin salirse', async () => {
    const c = await cajas('123');
    c(3).focus();
    await tecla(c(3), 'Backspace');
    expect([valores(), foco()]).toEqual(['12', 2]);
    await tecla(c(2), 'ArrowRight');
    await tecla(c(3), 'ArrowRight');
    expect(foco()).toBe(4);
    c(0).focus();
    await tecla(c(0), 'ArrowLeft');
    await tecla(c(0), 'Backspace');
    expect([valores(), foco()]).toEqual(['12', 0]);
  });

  it('pegar en cualquier caja reemplaza todo el código por los dígitos pegados; sin dígitos no hace nada', async () => {
    const c = await cajas('98');
    await pegar(c(4), 'mi código es 12 34 56');
    expect([valores(), foco()]).toEqual(['123456', 5]);
    await pegar(c(0), 'sin números');
    await pegar(c(0), '4-2');
    expect([valores(), foco()]).toEqual(['42', 2]);
    expect(escrito).toEqual(['123456', '42']);
  });

  it('ofrece el autocompletado del código sólo en la primera caja y nombra cada dígito', async () => {
    const c = await cajas('');
    expect([0, 1, 5].map((i) => c(i).autocomplete)).toEqual(['one-time-code', 'off', 'off']);
    expect(c(0).inputMode).toBe('numeric');
    expect(c(2).getAttribute('aria-label')).toBe('Dígito 3 de 6');
    expect(d.por('cajas-codigo')?.getAttribute('aria-label')).toBe('Código de 6 dígitos');
  });
});
