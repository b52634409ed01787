import { beforeEach, describe, expect, it } from 'vitest';

import { agente, bandeja_por_prueba, contar, conversacion, en, hasta, id_de, jid_de, mensaje } from '../../pruebas/bandeja';
import { asentar, pulsar } from '../../pruebas/dibujar';
import type { ServidorComandos } from '../../pruebas/servidor_comandos';
import { servidor_por_prueba } from '../../pruebas/servidor_por_prueba';
import { numero_de_jid } from '../contacto/numero';
import { EVENTO_TRANSPORTE } from './entrada';

const servidor_actual = servidor_por_prueba();
const montar = bandeja_por_prueba();

let servidor: ServidorComandos;
const AG = id_de('ag_', 1);
const [ANA, BETO] = [id_de('cv_', 1), id_de('cv_', 2)];

beforeEach(() => {
  servidor = servidor_actual();
});

async function con_dos_conversaciones() {
  const { abrir_base } = await import('../datos/abrir_base');
  await abrir_base();
  await agente(servidor, AG, 'Ventas');
  await conversacion(servidor, { id: ANA, agente: AG, jid: jid_de(1), nombre: 'Ana', ultima: en(20), seen: true });
  await conversacion(servidor, { id: BETO, agente: AG, jid: jid_de(2), nombre: ' ', ultima: en(10) });
  await mensaje(servidor, { id: id_de('msg_', 1), conversacion: ANA, agente: AG, orden: 1, creado: en(19) });
  await mensaje(servidor, { id: id_de('msg_', 2), conversacion: ANA, agente: AG, orden: 2, creado: en(20), direction: 'outbound' });
}

const titulos = (raiz: HTMLElement) => [...raiz.querySelectorAll('.fila-conversacion-titulo')].map((e) => e.textContent);

describe('Bandeja', () => {
  it('un mensaje de un cliente sube su conversación a la cabeza en espera sin releer la lista', async () => {
    await con_dos_conversaciones();
    const v = await montar();
    await hasta(() => expect(titulos(v.raiz)).toEqual(['Ana', numero_de_jid(jid_de(2))]));
    expect(v.por('insignia-en_espera')).toBeNull();
    await hasta(() => expect(servidor.oyentes(EVENTO_TRANSPORTE)).toBe(1));

    // What the back end's landing writes, then its notice.
    await mensaje(servidor, { id: id_de('msg_', 3), conversacion: BETO, agente: AG, orden: 1, creado: en(30), content: 'hola' });
    await servidor.sql('UPDATE lunvare_conversaciones SET last_interaction_at = ?, seen = 0 WHERE id = ?', [en(30), BETO]);
    const lecturas = servidor.sentencias().filter((s) => s.includes('ORDER BY')).length;
    servidor.emitir(EVENTO_TRANSPORTE, { conversacionId: BETO, mensajeId: id_de('msg_', 3) });
    await hasta(() => expect(titulos(v.raiz)).toEqual([numero_de_jid(jid_de(2)), 'Ana']));
    expect(v.por(`conversacion-${BETO}`)?.textContent).toContain('en espera');
    expect(v.por('insignia-en_espera')?.textContent).toBe('1');
    expect(servidor.sentencias().filter((s) => s.includes('ORDER BY')).length).toBe(lecturas);
  });

  it('el primer mensaje de una conversación nueva la cuenta enseguida', async () => {
    const { abrir_base } = await import('../datos/abrir_base');
    await abrir_base();
    await agente(servidor, AG, 'Ventas');
    const v = await montar();
    await hasta(() => expect(v.por('lista-vacia')?.textContent).toBe('Todavía no hay conversaciones.'));
    await hasta(() => expect(servidor.oyentes(EVENTO_TRANSPORTE)).toBe(1));

    // What the landing writes for a new customer, in one go, then its notice.
    await conversacion(servidor, { id: ANA, agente: AG, jid: jid_de(1), nombre: 'Ana', ultima: en(5) });
    await mensaje(servidor, { id: id_de('msg_', 1), conversacion: ANA, agente: AG, orden: 1, creado: en(5), content: 'hola' });
    servidor.emitir(EVENTO_TRANSPORTE, { conversacionId: ANA, mensajeId: id_de('msg_', 1) });
    await hasta(() => expect(titulos(v.raiz)).toEqual(['Ana']));
    expect(v.por('lista-pie')?.textContent).toBe('Mostrando 1 de 1 · no hay más');
    expect([v.por('insignia-todas')?.textContent, v.por('insignia-en_espera')?.textContent]).toEqual(['1', '1']);

    // Its second message is no new conversation.
    await mensaje(servidor, { id: id_de('msg_', 2), conversacion: ANA, agente: AG, orden: 2, creado: en(120), content: '¿hay alguien?' });
    await servidor.sql('UPDATE lunvare_conversaciones SET last_interaction_at = ? WHERE id = ?', [en(120), ANA]);
    servidor.emitir(EVENTO_TRANSPORTE, { conversacionId: ANA, mensajeId: id_de('msg_', 2) });
    await hasta(() => expect(v.raiz.querySelector('.fila-conversacion-hora')?.textContent).toBe('1 mar 2026, 06:02'));
    expect(v.por('lista-pie')?.textContent).toBe('Mostrando 1 de 1 · no hay más');
    expect([v.por('insignia-todas')?.textContent, v.por('insignia-en_espera')?.textContent]).toEqual(['1', '1']);
  });

  it('abrir una conversación la marca vista; si se elige A y enseguida B, queda abierta B', async () => {
    await con_dos_conversaciones();
    const v = await montar();
    await hasta(() => expect(titulos(v.raiz)).toHaveLength(2));
    expect(v.por('bandeja-vacia')?.textContent).toBe('Elegí una conversación de la lista para verla acá.');
    const boton = (id: string) => v.por(`conversacion-${id}`)!.querySelector('button')!;
    await pulsar(boton(ANA));
    await pulsar(boton(BETO));
    await hasta(() => expect(v.por('hilo-cabecera')?.textContent).toContain(numero_de_jid(jid_de(2))!));
    await hasta(async () =>
      expect(await contar(servidor, 'SELECT seen AS n FROM lunvare_conversaciones WHERE id = ?', [BETO])).toBe(1),
    );
    await asentar();
    expect(v.por('hilo-cabecera')?.textContent).not.toContain('Ana');
    expect(v.por(`conversacion-${BETO}`)?.getAttribute('aria-current')).toBe('true');

    await pulsar(v.por('cerrar-conversacion'));
    expect(v.por('hilo-cabecera')).toBeNull();
  });

  it('desmontada antes de que abra la base, no deja ningún oyente', async () => {
    const v = await montar();
    await v.cerrar();
    const { abrir_base } = await import('../datos/abrir_base');
    await abrir_base();
    await new Promise((r) => setTimeout(r, 50));
    expect(servidor.oyentes(EVENTO_TRANSPORTE)).toBe(0);
  });
});
