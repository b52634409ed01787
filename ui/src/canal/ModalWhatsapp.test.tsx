import { act, useState } from 'react';
import { flushSync } from 'react-dom';
import { createRoot } from 'react-dom/client';
import { I18nextProvider } from 'react-i18next';
import { afterEach, describe, expect, it, vi } from 'vitest';

import { asentar, dibujar, pulsar, type Dibujo } from '../../pruebas/dibujar';
import { crear_traducciones } from '../i18n/traducciones';
import { ModalWhatsapp } from './ModalWhatsapp';
import type { RespuestaQr } from './qr';
import type { PuertoVinculacion } from './vinculacion';

let dibujo: Dibujo | null = null;
afterEach(async () => {
  await dibujo?.cerrar();
  dibujo = null;
  vi.useRealTimers();
});

const FILA_LLENA: RespuestaQr = { estado: 'vigente', lado: 2, modulos: [true, true, false, true], venceEnMs: 20000, n: 7 };

function puerto(respuestas: RespuestaQr[]): PuertoVinculacion & { pedidos: number } {
  const p = {
    pedidos: 0,
    vincular: async () => respuestas[Math.min(p.pedidos++, respuestas.length - 1)],
    qr: async () => respuestas[Math.min(p.pedidos++, respuestas.length - 1)],
  };
  return p;
}

function tecla(key: string, shiftKey = false) {
  const e = new KeyboardEvent('keydown', { key, shiftKey, bubbles: true, cancelable: true });
  act(() => {
    (document.activeElement ?? document.body).dispatchEvent(e);
  });
  return e;
}

describe('ModalWhatsapp', () => {
  it('no pide nada hasta «Generar código» y dibuja el código que da el programa', async () => {
    const p = puerto([FILA_LLENA]);
    dibujo = await dibujar(<ModalWhatsapp puerto={p} cerrar={() => {}} />);
    const d = dibujo;
    expect(p.pedidos).toBe(0);
    expect(d.por('whatsapp-estado')?.textContent).toBe('Preparando…');
    await pulsar(d.por('whatsapp-generar'));
    await asentar();
    const qr = d.por('whatsapp-qr')!;
    expect(qr.getAttribute('viewBox')).toBe('0 0 2 2');
    expect(qr.getAttribute('aria-label')).toBe('Código QR para vincular WhatsApp');
    expect(qr.querySelector('rect')?.getAttribute('fill')).toBe('#ffffff');
    expect(qr.querySelector('path')?.getAttribute('d')).toBe('M0 0h2v1h-2zM1 1h1v1h-1z');
    expect(d.por('whatsapp-estado')?.textContent).toBe('Escaneá este código con tu teléfono');
    expect(d.por('whatsapp-reintentar')).toBeNull();
  });

  it('«Generar código» responde desde el primer dibujo del diálogo, antes de que React vuelva a dibujar', async () => {
    // As in the window: the dialog drawn by the click that opens it, and a press that
    // comes before React's next drawing (outside act, which would draw everything first).
    const entorno = globalThis as { IS_REACT_ACT_ENVIRONMENT?: boolean };
    entorno.IS_REACT_ACT_ENVIRONMENT = false;
    const raiz = document.createElement('div');
    document.body.appendChild(raiz);
    const r = createRoot(raiz);
    try {
      const p = puerto([FILA_LLENA]);
      flushSync(() =>
        r.render(
          <I18nextProvider i18n={crear_traducciones('es')}>
            <ModalWhatsapp puerto={p} cerrar={() => {}} />
          </I18nextProvider>,
        ),
      );
      raiz.querySelector<HTMLElement>('[data-testid="whatsapp-generar"]')!.click();
      expect(p.pedidos).toBe(1);
      // The answer is drawn once React gets to it: soon, but on a busy machine not
      // within any fixed few milliseconds.
      await vi.waitFor(
        () => expect(raiz.querySelector('[data-testid="modal-whatsapp"]')?.getAttribute('data-estado')).toBe('vigente'),
        { timeout: 5000, interval: 10 },
      );
      expect(p.pedidos).toBe(1);
    } finally {
      r.unmount();
      raiz.remove();
      entorno.IS_REACT_ACT_ENVIRONMENT = true;
    }
  });

  it('un puerto nuevo en cada dibujo del que lo abre no deja la vinculación colgada', async () => {
    // The first answer is still under way when the opener draws again with another
    // port object: it is applied all the same, and the next poll goes to the new port.
    vi.useFakeTimers();
    let dar: (r: RespuestaQr) => void = () => {};
    const viejo: PuertoVinculacion = {
      vincular: () => new Promise<RespuestaQr>((d) => (dar = d)),
      qr: async () => FILA_LLENA,
    };
    const nuevo = puerto([{ estado: 'vinculado' }]);
    const alVincular = vi.fn();
    let fijar: (p: PuertoVinculacion) => void = () => {};
    function Abridor() {
      const [p, fijarP] = useState<PuertoVinculacion>(viejo);
      fijar = fijarP;
      return <ModalWhatsapp puerto={p} cerrar={() => {}} alVincular={alVincular} />;
    }
    dibujo = await dibujar(<Abridor />);
    const d = dibujo;
    await pulsar(d.por('whatsapp-generar'));
    expect(d.por('modal-whatsapp')?.dataset.estado).toBe('pidiendo');
    act(() => fijar(nuevo));
    await act(async () => {
      dar(FILA_LLENA);
    });
    expect(d.por('whatsapp-qr')).not.toBeNull();
    await act(async () => vi.advanceTimersByTimeAsync(2000));
    await asentar();
    expect(nuevo.pedidos).toBe(1);
    expect(d.por('modal-whatsapp')?.dataset.estado).toBe('vinculado');
    expect(alVincular).toHaveBeenCalledTimes(1);
  });

  it.each<[string, RespuestaQr, string, string]>([
    ['un rechazo con su motivo', { estado: 'ninguno', motivo: 428 }, 'código 428', 'Volver a intentar'],
    ['un código vencido', { estado: 'expirado', n: 2 }, 'Ese código ya no sirve', 'Pedir otro código'],
    ['lo que no se entiende', { estado: 'desconocido' }, 'no pintamos ninguno de los dos', 'Volver a intentar'],
  ])('muestra %s y ofrece generar otra vez', async (_caso, respuesta, texto, boton) => {
    vi.useFakeTimers();
    const p = puerto([respuesta, FILA_LLENA]);
    dibujo = await dibujar(<ModalWhatsapp puerto={p} cerrar={() => {}} />);
    const d = dibujo;
    await pulsar(d.por('whatsapp-generar'));
    await asentar();
    expect(d.por('whatsapp-aviso')?.textContent).toContain(texto);
    expect(d.por('whatsapp-reintentar')?.textContent).toBe(boton);
    if (respuesta.estado === 'expirado') {
      // An expired code keeps polling for its successor.
      await act(async () => vi.advanceTimersByTimeAsync(2000));
    } else {
      await pulsar(d.por('whatsapp-reintentar'));
    }
    await asentar();
    expect(d.por('whatsapp-qr')).not.toBeNull();
  });

  it('al vincular avisa una vez, deja de pedir que se escanee y ofrece «Listo, cerrar»', async () => {
    const cerrar = vi.fn();
    const alVincular = vi.fn();
    dibujo = await dibujar(
      <ModalWhatsapp puerto={puerto([FILA_LLENA, { estado: 'vinculado' }])} cerrar={cerrar} alVincular={alVincular} />,
    );
    const d = dibujo;
    const dialogo = d.por('modal-whatsapp')!;
    const ESCANEAR = 'apuntá la cámara a este código';
    // Before and while the code is up, the three steps guide the scan.
    expect(d.por('whatsapp-pasos')?.querySelectorAll('li')).toHaveLength(3);
    vi.useFakeTimers();
    await pulsar(d.por('whatsapp-generar'));
    await asentar();
    expect(d.por('whatsapp-qr')).not.toBeNull();
    expect(dialogo.textContent).toContain(ESCANEAR);

    await act(async () => vi.advanceTimersByTimeAsync(2000));
    await asentar();
    expect(alVincular).toHaveBeenCalledTimes(1);
    expect(d.por('whatsapp-estado')?.textContent).toBe('WhatsApp quedó vinculado');
    expect(d.por('whatsapp-vinculado')?.textContent).toContain('Ya podés cerrar esta ventana.');
    // Linked: no code and nothing left to scan.
    expect(d.por('whatsapp-pasos')).toBeNull();
    expect(d.por('whatsapp-qr')).toBeNull();
    expect(dialogo.textContent).not.toContain(ESCANEAR);
    expect(dialogo.textContent).not.toContain('Dispositivos vinculados');
    expect(d.por('whatsapp-reintentar')).toBeNull();
    vi.useRealTimers();
    await pulsar(d.por('whatsapp-listo'));
    expect(cerrar).toHaveBeenCalledTimes(1);
  });

  it('atrapa el foco: entra al diálogo, Tab da la vuelta, Escape y el fondo cierran, y al cerrar el foco vuelve', async () => {
    const afuera = document.createElement('button');
    document.body.appendChild(afuera);
    afuera.focus();
    const cerrar = vi.fn();
    dibujo = await dibujar(<ModalWhatsapp puerto={puerto([FILA_LLENA])} cerrar={cerrar} />);
    const d = dibujo;
    const dialogo = d.por('modal-whatsapp')!;
    expect(document.activeElement).toBe(dialogo);
    expect(dialogo.getAttribute('role')).toBe('dialog');
    expect(dialogo.getAttribute('aria-labelledby')).toBe(dialogo.querySelector('h2')?.id);

    const cerrarBoton = d.por('whatsapp-cerrar')!;
    const generar = d.por('whatsapp-generar')!;
    expect(tecla('Tab', true).defaultPrevented).toBe(true);
    expect(document.activeElement).toBe(generar);
    expect(tecla('Tab').defaultPrevented).toBe(true);
    expect(document.activeElement).toBe(cerrarBoton);
    expect(tecla('Tab', true).defaultPrevented).toBe(true);
    expect(document.activeElement).toBe(generar);
    // In the middle the browser moves the focus itself.
    expect(tecla('a').defaultPrevented).toBe(false);

    tecla('Escape');
    expect(cerrar).toHaveBeenCalledTimes(1);
    d.por('whatsapp-generar')!.dispatchEvent(new MouseEvent('mousedown', { bubbles: true }));
    expect(cerrar).toHaveBeenCalledTimes(1);
    act(() => {
      d.por('modal-whatsapp-fondo')!.dispatchEvent(new MouseEvent('mousedown', { bubbles: true }));
    });
    expect(cerrar).toHaveBeenCalledTimes(2);

    await d.cerrar();
    dibujo = null;
    expect(document.activeElement).toBe(afuera);
    tecla('Escape');
    expect(cerrar).toHaveBeenCalledTimes(2);
    afuera.remove();
  });
});
