import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';

import { agente, conversacion, en, hasta, id_de, jid_de, mensaje } from '../../pruebas/bandeja';
import { asentar, dibujar, esperar_que, pulsar, type Dibujo } from '../../pruebas/dibujar';
import { escribir } from '../../pruebas/formularios';
import { ServidorComandos } from '../../pruebas/servidor_comandos';
import type { PuertoAutomatico, PuertoFicha, PuertoTags } from '../contacto/puertos';
import { BotonFicha, PanelLateralFicha } from './BandejaFicha';
import { EVENTO_TRANSPORTE } from './entrada';

let dibujo: Dibujo | null = null;
afterEach(async () => {
  await dibujo?.cerrar();
  dibujo = null;
});

// Ports that never answer: the blocks stay in their "loading" state.
const nunca = () => new Promise<never>(() => {});
const puertos = {
  puertoFicha: { leer: nunca, renombrar: nunca, observar: nunca } as PuertoFicha,
  puertoTags: { leer: nunca } as unknown as PuertoTags,
  puertoAutomatico: { leer: nunca, cambiar: nunca } as PuertoAutomatico,
  cancelarMotor: vi.fn(),
};

describe('el panel de la ficha', () => {
  it.each<[string, string | null, boolean, string | null]>([
    ['oculto no muestra nada', 'cv-1', false, null],
    ['sin conversación lo dice', null, true, 'Sin conversación abierta.'],
    ['con conversación carga su ficha', 'cv-1', true, 'Cargando la ficha…'],
  ])('%s', async (_caso, conversacionId, mostrar, texto) => {
    dibujo = await dibujar(
      <PanelLateralFicha {...puertos} conversacionId={conversacionId} mostrar={mostrar} refrescarLista={() => {}} refrescarActiva={() => {}} />,
    );
    const panel = dibujo.por('bandeja-ficha')!;
    expect(panel.dataset.visible).toBe(mostrar ? 'si' : 'no');
    if (texto === null) expect(panel.textContent).toBe('');
    else expect(panel.textContent).toContain(texto);
  });

  it('el botón dice «Ocultar ficha» o «Ver ficha» y pide lo contrario', async () => {
    const cambiar = vi.fn();
    dibujo = await dibujar(<BotonFicha mostrar cambiar={cambiar} />);
    const d = dibujo;
    expect(d.por('alternar-ficha')?.textContent).toBe('Ocultar ficha');
    await pulsar(d.por('alternar-ficha'));
    expect(cambiar).toHaveBeenCalledWith(false);
    await esperar_que(() => true);
  });
});

// The whole inbox on the real back end: where the card pane and the first-run guide sit.
describe('la bandeja con su ficha y su guía', () => {
  let servidor: ServidorComandos;
  const AG = id_de('ag_', 7);
  const [ANA, BETO] = [id_de('cv_', 71), id_de('cv_', 72)];

  beforeEach(async () => {
    servidor = await ServidorComandos.arrancar();
    servidor.instalar();
    vi.resetModules();
  });
  afterEach(async () => {
    await dibujo?.cerrar();
    dibujo = null;
    await servidor.cerrar();
  });

  async function montar() {
    const { Bandeja } = await import('./Bandeja');
    const { puertosBandeja } = await import('./puertos');
    const { abrir_base } = await import('../datos/abrir_base');
    await abrir_base();
    return { montar: async () => (dibujo = await dibujar(<Bandeja {...puertosBandeja} />)) };
  }

  const nombre_en_ficha = (d: Dibujo) => d.por('bandeja-ficha')?.querySelector('[data-testid="ficha-nombre"]')?.textContent;

  it('oculta, la ficha sigue oculta al abrir otra conversación; mostrada, es la de la abierta', async () => {
    const m = await montar();
    await agente(servidor, AG, 'Ventas');
    await conversacion(servidor, { id: ANA, agente: AG, jid: jid_de(71), nombre: 'Ana', ultima: en(20) });
    await conversacion(servidor, { id: BETO, agente: AG, jid: jid_de(72), nombre: 'Beto', ultima: en(10) });
    const d = await m.montar();
    await hasta(() => expect(d.por(`conversacion-${BETO}`)).not.toBeNull());
    expect(d.por('bandeja-ficha')?.textContent).toBe('Sin conversación abierta.');
    const abrir = (id: string) => pulsar(d.por(`conversacion-${id}`)!.querySelector('button'));

    await abrir(ANA);
    await hasta(() => expect(nombre_en_ficha(d)).toBe('Ana'));
    expect(d.por('alternar-ficha')?.textContent).toBe('Ocultar ficha');
    await pulsar(d.por('alternar-ficha'));
    expect(d.por('bandeja-ficha')?.dataset.visible).toBe('no');
    expect(d.por('bandeja-ficha')?.textContent).toBe('');

    await abrir(BETO);
    await hasta(() => expect(d.por('hilo-cabecera')?.textContent).toContain('Beto'));
    expect(d.por('bandeja-ficha')?.dataset.visible).toBe('no');
    expect(d.por('alternar-ficha')?.textContent).toBe('Ver ficha');
    await pulsar(d.por('alternar-ficha'));
    await hasta(() => expect(nombre_en_ficha(d)).toBe('Beto'));
  });

  it('la ficha abierta cuenta los mensajes que entran en su conversación y no pierde lo que se está escribiendo', async () => {
    const m = await montar();
    await agente(servidor, AG, 'Ventas');
    await conversacion(servidor, { id: ANA, agente: AG, jid: jid_de(71), nombre: 'Ana', ultima: en(20) });
    await conversacion(servidor, { id: BETO, agente: AG, jid: jid_de(72), nombre: 'Beto', ultima: en(10) });
    await mensaje(servidor, { id: id_de('msg_', 71), conversacion: ANA, agente: AG, orden: 1, creado: en(20) });
    const d = await m.montar();
    await hasta(() => expect(servidor.oyentes(EVENTO_TRANSPORTE)).toBe(1));
    await hasta(() => expect(d.por(`conversacion-${ANA}`)).not.toBeNull());
    await pulsar(d.por(`conversacion-${ANA}`)!.querySelector('button'));
    await hasta(() => expect(d.por('ficha-mensajes')?.textContent).toBe('1'));
    const ficha = () => d.por('ficha-contacto')!.textContent;
    // Its times as this computer's date and hour (UTC−6 here), never the stored UTC text.
    expect(d.por('ficha-ultima')?.textContent).toBe('1 mar 2026, 06:00');
    expect(ficha()).not.toContain(en(20));
    await pulsar(d.por('ficha-observar'));
    await escribir(d.por('ficha-campo-observacion'), 'pide factura');

    // What the landing writes for each message, then its notice: one for the open conversation, one for another.
    const llega = async (n: number, conv: string, orden: number, segundos: number) => {
      await mensaje(servidor, { id: id_de('msg_', n), conversacion: conv, agente: AG, orden, creado: en(segundos) });
      await servidor.sql('UPDATE lunvare_conversaciones SET last_interaction_at = ? WHERE id = ?', [en(segundos), conv]);
      servidor.emitir(EVENTO_TRANSPORTE, { conversacionId: conv, mensajeId: id_de('msg_', n) });
    };
    await llega(73, BETO, 1, 40);
    await llega(72, ANA, 2, 60);
    await hasta(() => expect(d.por('ficha-mensajes')?.textContent).toBe('2'));
    expect(d.por('ficha-ultima')?.textContent).toBe('1 mar 2026, 06:01');
    expect((d.por('ficha-campo-observacion') as HTMLTextAreaElement).value).toBe('pide factura');
    await asentar();
    expect(nombre_en_ficha(d)).toBe('Ana');
  });

  it('el aviso de una derivación deja la fila «manual» y el interruptor apagado sin releer la lista', async () => {
    const m = await montar();
    await agente(servidor, AG, 'Ventas');
    await conversacion(servidor, { id: ANA, agente: AG, jid: jid_de(71), nombre: 'Ana', ultima: en(20) });
    await conversacion(servidor, { id: BETO, agente: AG, jid: jid_de(72), nombre: 'Beto', ultima: en(10) });
    await mensaje(servidor, { id: id_de('msg_', 71), conversacion: ANA, agente: AG, orden: 1, creado: en(20) });
    const d = await m.montar();
    await hasta(() => expect(servidor.oyentes(EVENTO_TRANSPORTE)).toBe(1));
    await hasta(() => expect(d.por(`conversacion-${ANA}`)).not.toBeNull());
    await pulsar(d.por(`conversacion-${ANA}`)!.querySelector('button'));
    await hasta(() => expect(d.por('automatico')?.dataset.automatico).toBe('si'));
    const manual = (id: string) => d.por(`conversacion-${id}`)!.querySelector('.marca-manual') !== null;
    expect(manual(ANA)).toBe(false);
    const lecturas = () => servidor.sentencias().filter((q) => /c\.id ASC LIMIT/.test(q)).length;
    const antes = lecturas();

    // What the back end has committed when it announces the agent's notice: the
    // notice, then the hand-over that switched the conversation off.
    const derivar = async (conv: string, n: number, orden: number) => {
      await mensaje(servidor, { id: id_de('msg_', n), conversacion: conv, agente: AG, orden, direction: 'outbound', automatic: true, creado: en(40) });
      await servidor.sql('UPDATE lunvare_conversaciones SET automatic = 0, last_interaction_at = ? WHERE id = ?', [en(40), conv]);
      servidor.emitir(EVENTO_TRANSPORTE, { conversacionId: conv, mensajeId: id_de('msg_', n) });
    };
    await derivar(ANA, 72, 2);
    await hasta(() => expect(manual(ANA)).toBe(true));
    await hasta(() => expect(d.por('automatico')?.dataset.automatico).toBe('no'));
    expect(d.por('automatico-estado')?.textContent).toBe('La IA no contesta este hilo: contestás vos.');
    expect(d.por('automatico-cambiar')?.textContent).toBe('Encender la IA');
    expect(lecturas()).toBe(antes);

    // Another conversation's hand-over marks its own row; the open one's switch stays as it is.
    servidor.ordenes.length = 0;
    await derivar(BETO, 73, 1);
    await hasta(() => expect(manual(BETO)).toBe(true));
    await asentar();
    expect(servidor.sentencias().filter((q) => /automatic_seq/.test(q))).toEqual([]);
  });

  it('la guía se ve con la base vacía y deja su lugar cuando entra la primera conversación', async () => {
    const m = await montar();
    const d = await m.montar();
    await hasta(() => expect(d.por('onboarding-bandeja')?.dataset.estado).toBe('listo'));
    expect(d.por('bandeja-vacia')).toBeNull();
    expect(d.por('onboarding-marca-agente')?.textContent).toBe('Falta');
    expect(d.por('onboarding-marca-conversaciones')?.textContent).toBe('Falta');
    await hasta(() => expect(servidor.oyentes(EVENTO_TRANSPORTE)).toBe(1));

    // What the back end's landing of a first customer message writes, then its notice.
    await agente(servidor, AG, 'Ventas');
    await conversacion(servidor, { id: ANA, agente: AG, jid: jid_de(71), nombre: 'Ana', ultima: en(30) });
    await mensaje(servidor, { id: id_de('msg_', 71), conversacion: ANA, agente: AG, orden: 1, creado: en(30), content: 'hola' });
    servidor.emitir(EVENTO_TRANSPORTE, { conversacionId: ANA, mensajeId: id_de('msg_', 71) });
    await hasta(() => expect(d.por(`conversacion-${ANA}`)).not.toBeNull());
    await hasta(() => expect(d.por('bandeja-vacia')?.textContent).toBe('Elegí una conversación de la lista para verla acá.'));
    expect(d.por('onboarding-bandeja')).toBeNull();

    // The silent re-check saw the conversation: a search that empties the list does not bring the guide back.
    await escribir(d.por('buscar-conversaciones'), 'nadie se llama así');
    await hasta(() => expect(d.por('lista-vacia')).not.toBeNull());
    await asentar();
    expect(d.por('onboarding-bandeja')).toBeNull();
    expect(d.por('bandeja-vacia')).not.toBeNull();
  });
});
