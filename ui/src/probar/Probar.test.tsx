import { act, useState } from 'react';
import { afterAll, beforeEach, describe, expect, it } from 'vitest';

import { CliFalso } from '../../pruebas/cli_falso';
import { asentar, dibujar, esperar_que, pulsar, type Dibujo } from '../../pruebas/dibujar';
import { escribir as escribir_en } from '../../pruebas/formularios';
import { servidor_con_agente } from '../../pruebas/servidor_por_prueba';
import type { Idioma } from '../i18n/idiomas';
import { CATALOGOS } from '../i18n/traducciones';
import type { PedidoPrueba, PuertoProbar, ResultadoPrueba } from './puerto';

const AGENTE = '7a6b5c4d-3e2f-4a1b-9c8d-7e6f5a4b3c2d';

function resultado(campos: Partial<ResultadoPrueba> = {}): ResultadoPrueba {
  return {
    texto: 'Abrimos a las nueve.',
    prompt_chars: 1234,
    peldano: 'completo',
    documentos: 3,
    rankeado: false,
    recortes: [],
    deriva: false,
    ...campos,
  };
}

/** A port whose answers the test gives by hand, in order of the calls. */
function puerto_a_mano() {
  const pedidos: PedidoPrueba[] = [];
  const pendientes: { ok(r: ResultadoPrueba): void; error(e: Error): void }[] = [];
  const puerto: PuertoProbar = {
    probar: (pedido) =>
      new Promise((ok, error) => {
        pedidos.push(pedido);
        pendientes.push({ ok, error });
      }),
  };
  return {
    puerto,
    pedidos,
    responder: async (r: ResultadoPrueba) => act(async () => pendientes.shift()!.ok(r)),
    fallar: async (texto: string) => act(async () => pendientes.shift()!.error(new Error(texto))),
  };
}

const escribir = (d: Dibujo, texto: string) => escribir_en(d.por('probar-texto'), texto);

async function tecla(d: Dibujo, opciones: KeyboardEventInit): Promise<void> {
  await act(async () => {
    d.por('probar-texto')!.dispatchEvent(new KeyboardEvent('keydown', { key: 'Enter', bubbles: true, cancelable: true, ...opciones }));
  });
}

const turnos = (d: Dibujo) =>
  [...d.raiz.querySelectorAll<HTMLElement>('[data-testid^="probar-turno-"]')].map((li) => [
    li.dataset.estado,
    li.dataset.id,
    li.querySelector('.inbox-burbuja-autor')?.textContent,
    li.querySelector('.inbox-burbuja-texto')?.textContent,
  ]);

async function pantalla(puerto: PuertoProbar, agenteId: string | null = AGENTE, agenteNombre = 'Ana', idioma: Idioma = 'es') {
  const { Probar } = await import('./Probar');
  return dibujar(<Probar agenteId={agenteId} agenteNombre={agenteNombre} puerto={puerto} />, idioma);
}

describe('Probar', () => {
  it('sin agente muestra solo el título, la introducción y el aviso', async () => {
    const d = await pantalla(puerto_a_mano().puerto, null);
    expect(d.por('probar')?.dataset.fase).toBe('cargando');
    expect(d.por('probar-sin-agente')?.textContent).toBe('Todavía no hay un agente para probar. Creá uno y volvé a esta pantalla.');
    expect(d.por('probar-composer')).toBeNull();
    expect(d.por('probar')?.querySelectorAll('p')).toHaveLength(2);
    await d.cerrar();
  });

  it('un mensaje en blanco no se envía y el botón dice por qué', async () => {
    const m = puerto_a_mano();
    const d = await pantalla(m.puerto);
    await escribir(d, '   \n ');
    await tecla(d, {});
    expect(m.pedidos).toEqual([]);
    const boton = d.por('probar-enviar') as HTMLButtonElement;
    expect(boton.disabled).toBe(true);
    expect(boton.title).toBe('Escribí lo que le escribiría un cliente para probar la respuesta.');
    expect(d.por('probar-motivo')?.textContent).toBe(boton.title);
    expect(d.por('probar-composer')?.hasAttribute('data-bloqueado')).toBe(true);
    await d.cerrar();
  });

  it('dos envíos: el segundo lleva el historial en orden; Shift+Enter no envía', async () => {
    const m = puerto_a_mano();
    const d = await pantalla(m.puerto, AGENTE, '  ');
    await escribir(d, '  Hola, ¿a qué hora abren?  ');
    await tecla(d, { shiftKey: true });
    await tecla(d, { isComposing: true });
    expect(m.pedidos).toHaveLength(0);
    await tecla(d, {});
    expect(d.por('probar')?.dataset.fase).toBe('probando');
    expect(d.por('probar-enviar')?.textContent).toBe('Probando…');
    expect((d.por('probar-texto') as HTMLTextAreaElement).disabled).toBe(true);
    expect(d.por('probar-generando')).not.toBeNull();
    expect(d.por('probar-motivo')).toBeNull();
    expect(m.pedidos[0]).toEqual({ agenteId: AGENTE, mensaje: 'Hola, ¿a qué hora abren?', historial: [] });
    await m.responder(resultado());
    expect(d.por('probar')?.dataset.fase).toBe('listo');

    await escribir(d, '¿Y los sábados?');
    await pulsar(d.por('probar-enviar'));
    expect(m.pedidos[1].historial).toEqual([
      { del_negocio: false, texto: 'Hola, ¿a qué hora abren?' },
      { del_negocio: true, texto: 'Abrimos a las nueve.' },
    ]);
    await m.responder(resultado({ texto: 'Los sábados también.' }));
    expect(turnos(d)).toEqual([
      ['cliente', 'prueba-1', 'Vos, haciendo de cliente', 'Hola, ¿a qué hora abren?'],
      ['agente', 'prueba-2', 'El agente', 'Abrimos a las nueve.'],
      ['cliente', 'prueba-3', 'Vos, haciendo de cliente', '¿Y los sábados?'],
      ['agente', 'prueba-4', 'El agente', 'Los sábados también.'],
    ]);
    await d.cerrar();
  });

  it('un envío fallido deja la conversación como estaba y el mensaje en la caja', async () => {
    const m = puerto_a_mano();
    const d = await pantalla(m.puerto);
    await escribir(d, 'Primero');
    await tecla(d, {});
    await m.responder(resultado());
    const antes = turnos(d);
    await escribir(d, '  ¿Tienen envíos?  ');
    await tecla(d, {});
    await m.fallar('claude no contestó en 120000 ms');
    expect(turnos(d)).toEqual(antes);
    expect((d.por('probar-texto') as HTMLTextAreaElement).value).toBe('¿Tienen envíos?');
    expect(d.por('probar')?.dataset.fase).toBe('error');
    expect(d.por('probar-error')?.textContent).toBe(
      'No se pudo probar: claude no contestó en 120000 ms Tu mensaje volvió al campo de abajo, así que podés reintentarlo cuando esto se resuelva.',
    );
    expect(d.por('probar-diagnostico')).toBeNull();
    await d.cerrar();
  });

  it('Reiniciar mientras espera vacía todo ya; la respuesta tardía no aparece; los ids siguen contando', async () => {
    const m = puerto_a_mano();
    const d = await pantalla(m.puerto);
    expect((d.por('probar-reiniciar') as HTMLButtonElement).disabled).toBe(true);
    await escribir(d, 'Hola');
    await tecla(d, {});
    await m.responder(resultado());
    await escribir(d, 'Otra');
    await tecla(d, {});
    await pulsar(d.por('probar-reiniciar'));
    expect(d.por('probar-vacio')).not.toBeNull();
    expect(d.por('probar')?.dataset.fase).toBe('listo');
    await m.responder(resultado({ texto: 'tarde' }));
    expect(d.por('probar-conversacion')).toBeNull();
    expect(d.por('probar-diagnostico')).toBeNull();

    await escribir(d, 'De nuevo');
    await tecla(d, {});
    expect(turnos(d)).toEqual([['cliente', 'prueba-4', 'Vos, haciendo de cliente', 'De nuevo']]);
    await d.cerrar();
  });

  it('el diagnóstico: recortes repetidos dos veces y el cierre, peldaño y recorte desconocidos', async () => {
    const m = puerto_a_mano();
    const d = await pantalla(m.puerto);
    await escribir(d, 'Hola');
    await tecla(d, {});
    await m.responder(
      resultado({ peldano: 'gigante', documentos: 0, rankeado: true, deriva: true, recortes: ['canal_propio', 'canal_propio', 'filtro_raro', ''] }),
    );
    const items = [...d.por('probar-recortes')!.querySelectorAll('li')].map((li) => [li.dataset.testid, li.textContent]);
    const canal = 'No remitir al mismo canalQuita los links de WhatsApp cuando el cliente ya te está escribiendo por WhatsApp.';
    const desconocido = 'El motor informó este recorte y esta pantalla todavía no sabe explicarlo. El texto de la respuesta ya sale recortado.';
    expect(items).toEqual([
      ['probar-recorte-canal_propio', canal],
      ['probar-recorte-canal_propio', canal],
      ['probar-recorte-filtro_raro', `filtro_raro${desconocido}`],
      ['probar-recorte-', `Un recorte sin nombre${desconocido}`],
      ['probar-recortes-limite', expect.stringContaining('«Validadores de la respuesta» en «Configurar agente»')],
    ]);
    expect(d.por('probar-prompt-chars')?.textContent).toBe('1234 caracteres');
    expect(d.por('probar-peldano')?.textContent).toBe('gigante');
    expect(d.por('probar-peldano-que')?.textContent).toBe('El motor informó el peldaño «gigante» y esta pantalla todavía no sabe explicarlo.');
    expect(d.por('probar-documentos')?.textContent).toBe('0');
    expect(d.por('probar-sin-documentos')).not.toBeNull();
    expect(d.por('probar-rankeado')?.dataset.estado).toBe('medida');
    expect(d.por('probar-deriva')?.dataset.estado).toBe('si');

    await escribir(d, 'Otra');
    await tecla(d, {});
    await m.responder(resultado({ peldano: 'sin_documentos' }));
    expect(d.por('probar-peldano')?.textContent).toBe('Sin documentos');
    expect(d.por('probar-peldano')?.dataset.estado).toBe('sin_documentos');
    expect(d.por('probar-sin-recortes')?.textContent).toBe('No hubo nada que recortar: el agente dijo esto tal cual lo generó.');
    expect(d.por('probar-sin-documentos')).toBeNull();
    await d.cerrar();
  });

  // The answer keeps the hand-over marker as the back end gives it; what that means is
  // said right under it, in the chosen language, and only under answers that asked.
  it.each(Object.keys(CATALOGOS) as Idioma[])('en %s el aviso de derivación va junto a la respuesta que la pidió', async (idioma) => {
    const m = puerto_a_mano();
    const d = await pantalla(m.puerto, AGENTE, 'Ana', idioma);
    const aviso = CATALOGOS[idioma].probar.derivaAviso;
    for (const [texto, deriva] of [
      ['Quiero hablar con alguien', true],
      ['¿Y el horario?', false],
    ] as const) {
      await escribir(d, texto);
      await tecla(d, {});
      await m.responder(resultado({ texto: deriva ? '[PASAR_A_HUMANO] Pide una persona.' : 'De 8 a 18.', deriva }));
    }
    const avisos = (i: number) => [...d.por(`probar-turno-${i}`)!.querySelectorAll('[data-testid="probar-deriva-aviso"]')].map((e) => e.textContent);
    expect(d.por('probar-turno-1')?.querySelector('.inbox-burbuja-texto')?.textContent).toBe('[PASAR_A_HUMANO] Pide una persona.');
    expect([avisos(0), avisos(1), avisos(2), avisos(3)]).toEqual([[], [aviso], [], []]);
    expect(d.por('probar-deriva')?.dataset.estado).toBe('no');
    await d.cerrar();
  });

  it.each([
    ['es-ES', 'Escribe lo que te escribiría un cliente para probar la respuesta.'],
    ['en', 'Write what a customer would write to you, to test the reply.'],
    ['fr', "Écrivez ce qu'un client vous écrirait pour tester la réponse."],
  ] as const)('en %s el motivo del botón está en ese idioma', async (idioma, motivo) => {
    const d = await pantalla(puerto_a_mano().puerto, AGENTE, 'Ana', idioma);
    expect((d.por('probar-enviar') as HTMLButtonElement).title).toBe(motivo);
    expect(d.por('probar-motivo')?.textContent).toBe(motivo);
    await d.cerrar();
  });

  it.each([
    ['es', 1, '1 carácter'],
    ['es', 1234, '1234 caracteres'],
    ['en', 1, '1 character'],
    ['fr', 1, '1 caractère'],
    ['it', 1, '1 carattere'],
    ['zh', 1, '1 个字符'],
  ] as const)('en %s un prompt de %i caracteres se dice «%s»', async (idioma, n, texto) => {
    const m = puerto_a_mano();
    const d = await pantalla(m.puerto, AGENTE, 'Ana', idioma);
    await escribir(d, 'Hola');
    await tecla(d, {});
    await m.responder(resultado({ prompt_chars: n }));
    expect(d.por('probar-prompt-chars')?.textContent).toBe(texto);
    await d.cerrar();
  });

  it('cambiar de agente reinicia la conversación', async () => {
    const m = puerto_a_mano();
    const { Probar } = await import('./Probar');
    function Cambiante() {
      const [id, fijarId] = useState(AGENTE);
      return (
        <>
          <button type="button" data-testid="cambiar" onClick={() => fijarId('otro-agente')} />
          <Probar agenteId={id} puerto={m.puerto} />
        </>
      );
    }
    const d = await dibujar(<Cambiante />);
    await escribir(d, 'Hola');
    await tecla(d, {});
    await m.responder(resultado());
    await escribir(d, 'borrador');
    expect(turnos(d)).toHaveLength(2);
    await pulsar(d.por('cambiar'));
    expect(turnos(d)).toEqual([]);
    expect((d.por('probar-texto') as HTMLTextAreaElement).value).toBe('');
    expect(d.por('probar-diagnostico')).toBeNull();
    await d.cerrar();
  });
});

describe('Probar contra el programa, con claude de mentira', () => {
  const falso = new CliFalso(['claude']);
  afterAll(() => falso.borrar());
  beforeEach(() => falso.fijar({}));
  const servidor = servidor_con_agente(AGENTE, { contexto: 'Panadería de barrio.', entorno: { PATH: falso.carpeta } });

  it('la respuesta del motor y sus medidas; sin sesión, el texto del programa', async () => {
    falso.guion(`if [ "$1" = auth ]; then SALIDA='{"loggedIn":true}'; else SALIDA='¡Hola, Marta! Abrimos a las siete.'; fi`);
    const { puerto_probar } = await import('./puerto');
    const d = await pantalla(puerto_probar);
    await escribir(d, 'Hola');
    await tecla(d, {});
    await esperar_que(() => d.por('probar')?.dataset.fase !== 'probando', 60_000);
    expect(d.por('probar-error')).toBeNull();
    expect(turnos(d)[1]?.[3]).toBe('¡Hola! Abrimos a las siete.');
    expect(d.raiz.querySelectorAll('[data-testid="probar-recorte-nombre_no_confirmado"]')).toHaveLength(1);
    expect(d.por('probar-peldano')?.dataset.estado).toBe('completo');
    expect(Number(d.por('probar-prompt-chars')?.textContent?.split(' ')[0])).toBeGreaterThan(0);
    expect(servidor().ordenes.filter((o) => o.cmd === 'lunvare_probar_agente').map((o) => o.args)).toEqual([
      { agenteId: AGENTE, mensaje: 'Hola', historial: [] },
    ]);
    await d.cerrar();
  }, 90_000);

  it('un motor sin sesión falla con el texto del programa', async () => {
    falso.guion(`SALIDA='{"loggedIn":false}'`);
    const { puerto_probar } = await import('./puerto');
    const d = await pantalla(puerto_probar);
    await escribir(d, 'Hola');
    await tecla(d, {});
    await esperar_que(() => d.por('probar')?.dataset.fase === 'error', 60_000);
    expect(d.por('probar-error')?.textContent).toContain(
      'No se pudo probar: el motor no puede contestar todavía: revisá el estado de claude en Administración',
    );
    expect((d.por('probar-texto') as HTMLTextAreaElement).value).toBe('Hola');
    await asentar();
    await d.cerrar();
  }, 90_000);
});
