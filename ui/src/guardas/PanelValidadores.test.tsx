import { execFileSync } from 'node:child_process';
import { dirname, resolve } from 'node:path';
import { fileURLToPath } from 'node:url';
import { describe, expect, it } from 'vitest';

import { dibujar, esperar_que, pulsar, type Dibujo } from '../../pruebas/dibujar';
import { escribir as escribir_en } from '../../pruebas/formularios';
import { servidor_con_agente } from '../../pruebas/servidor_por_prueba';

const VALIDAR = resolve(dirname(fileURLToPath(import.meta.url)), '../../../sidecar/validar.mjs');
const T = '2026-01-01T00:00:00.000Z';
const ID = '3c9d0e7a-5b1f-4a28-8d6e-7f0a1b2c3d4e';
const EJEMPLO = '¡Hola, Zodaz! Escribinos por WhatsApp a https://wa.me/5491123456789 y te aviso cuando llegue.';

const servidor = servidor_con_agente(ID);

async function panel(): Promise<Dibujo> {
  const { PanelValidadores } = await import('./PanelValidadores');
  const { puerto_validadores } = await import('./puerto');
  const d = await dibujar(<PanelValidadores agenteId={ID} puerto={puerto_validadores} />);
  await esperar(d, 'listo');
  return d;
}

async function esperar(d: Dibujo, estado: string): Promise<void> {
  await esperar_que(() => d.por('panel-validadores')?.dataset.estado === estado, 15_000);
}

const escribir = (d: Dibujo, texto: string) => escribir_en(d.por('validadores-texto'), texto);

const estados = (d: Dibujo) =>
  ['canal_propio', 'nombre_no_confirmado', 'areas_internas', 'promesa_infactible'].map((k) => d.por(`guard-${k}`)?.dataset.estado);

describe('PanelValidadores', { timeout: 30_000 }, () => {
  it('el ejemplo da el mismo texto y los mismos recortes que validar.mjs', async () => {
    const d = await panel();
    await pulsar(d.por('validadores-ejemplo'));
    expect((d.por('validadores-texto') as HTMLTextAreaElement).value).toBe(EJEMPLO);
    expect(d.por('validadores-resultado')?.textContent).toBe('¡Hola!');
    // The trial reply is the business's text: it takes its own direction, as the field.
    expect([d.por('validadores-resultado'), d.por('validadores-texto')].map((e) => e?.getAttribute('dir'))).toEqual(['auto', 'auto']);
    expect(d.por('validadores-recorte-canal_propio')?.textContent).toContain('No remitir al mismo canal');
    expect(d.por('validadores-recorte-canal_propio')?.textContent).toContain(
      'Sacó: “Escribinos por WhatsApp a https://wa.me/5491123456789 y te aviso cuando llegue.”',
    );
    expect(d.por('validadores-recorte-nombre_no_confirmado')?.textContent).toContain('Sacó: “Zodaz”');

    const peticion = JSON.stringify({ ctx: { canal: 'whatsapp', apagados: [] }, texto: EJEMPLO });
    const respuesta = JSON.parse(execFileSync(process.execPath, [VALIDAR], { input: peticion, encoding: 'utf8' })) as {
      texto: string;
      acciones: { guard: string; motivo: string; quitado: string }[];
    };
    expect(respuesta.texto).toBe(d.por('validadores-resultado')?.textContent);
    const recortes = [...d.raiz.querySelectorAll('[data-testid^="validadores-recorte-"]')].map((li) => li.textContent);
    expect(recortes).toEqual(respuesta.acciones.map((a) => `${{ canal_propio: 'No remitir al mismo canal', nombre_no_confirmado: 'No inventar el nombre del cliente' }[a.guard]}${a.motivo}Sacó: “${a.quitado}”`));
    await d.cerrar();
  });

  it('lee los cuatro en orden, sin fila encendido, y guarda cada cambio conservando su creación', async () => {
    await servidor().sql(
      "INSERT INTO lunvare_agente_guards (agente_id, guard_key, enabled, config, created_at, updated_at) VALUES (?, 'areas_internas', 0, '{}', ?, ?), (?, 'otro_guard', 0, '{}', ?, ?)",
      [ID, T, T, ID, T, T],
    );
    const d = await panel();
    expect(estados(d)).toEqual(['activo', 'activo', 'apagado', 'activo']);
    expect(d.por('guard-areas_internas')?.textContent).toContain('apagado');

    await pulsar(d.por('guard-interruptor-promesa_infactible'));
    await esperar(d, 'listo');
    await pulsar(d.por('guard-interruptor-areas_internas'));
    await esperar(d, 'listo');
    const filas = (await servidor().sql(
      'SELECT guard_key, enabled, config, created_at, updated_at FROM lunvare_agente_guards WHERE agente_id = ? ORDER BY guard_key',
      [ID],
    )) as { guard_key: string; enabled: number; config: string; created_at: string; updated_at: string }[];
    expect(filas.map((f) => [f.guard_key, f.enabled, f.config])).toEqual([
      ['areas_internas', 1, '{}'],
      ['otro_guard', 0, '{}'],
      ['promesa_infactible', 0, '{}'],
    ]);
    expect(filas[0].created_at).toBe(T);
    expect(filas[0].updated_at > T).toBe(true);
    expect(filas[2].created_at).toBe(filas[2].updated_at);
    await d.cerrar();
  });

  it('con todo apagado el texto sale igual; al cambiar un interruptor la vista previa se rehace', async () => {
    const d = await panel();
    await pulsar(d.por('validadores-ejemplo'));
    for (const k of ['canal_propio', 'nombre_no_confirmado', 'areas_internas', 'promesa_infactible']) {
      await pulsar(d.por(`guard-interruptor-${k}`));
      await esperar(d, 'listo');
    }
    expect(d.por('validadores-nada')?.textContent).toBe('No hubo nada que recortar: el mensaje sale tal cual.');
    expect(d.por('validadores-resultado')?.textContent).toBe(EJEMPLO);
    await d.cerrar();
  });

  it.each([
    ['https://wa.me/5491123456789', null],
    ['Listo. Te aviso cuando llegue.', 'Listo.'],
    ['Listo. ¿Te aviso cuando llegue?', 'Listo. ¿Te aviso cuando llegue?'],
    ['Gracias, Señor.', 'Gracias, Señor.'],
    ['Gracias, Marta.', 'Gracias.'],
  ])('«%s»', async (texto, resultado) => {
    const d = await panel();
    await escribir(d, texto);
    await pulsar(d.por('validadores-ver'));
    if (resultado === null) {
      expect(d.por('validadores-vacio')?.textContent).toBe('El mensaje quedó vacío: no se enviaría nada y la conversación pasaría a vos.');
      expect(d.por('validadores-resultado')).toBeNull();
    } else {
      expect(d.por('validadores-resultado')?.textContent).toBe(resultado);
    }
    await escribir(d, '   ');
    await pulsar(d.por('validadores-ver'));
    expect(d.por('validadores-informe')).toBeNull();
    await d.cerrar();
  });

  it('un guardado que falla vuelve el interruptor atrás y muestra el texto de la base', async () => {
    const d = await panel();
    servidor().fallas.push((o) => (String(o.args.sql).includes('INSERT INTO lunvare_agente_guards') ? 'execute: disk I/O error' : null));
    await pulsar(d.por('guard-interruptor-canal_propio'));
    await esperar(d, 'error');
    expect(d.por('validadores-aviso')?.textContent).toBe('execute: disk I/O error');
    expect(estados(d)).toEqual(['activo', 'activo', 'activo', 'activo']);
    expect((d.por('guard-interruptor-canal_propio') as HTMLInputElement).checked).toBe(true);
    expect(await servidor().sql('SELECT COUNT(*) AS n FROM lunvare_agente_guards')).toEqual([{ n: 0 }]);
    await d.cerrar();
  });

  it('una lectura que falla deja el aviso y ningún validador', async () => {
    servidor().fallas.push((o) => (String(o.args.sql).includes('FROM lunvare_agente_guards') ? 'prepare: no such table' : null));
    const { PanelValidadores } = await import('./PanelValidadores');
    const { puerto_validadores } = await import('./puerto');
    const d = await dibujar(<PanelValidadores agenteId={ID} puerto={puerto_validadores} />);
    await esperar(d, 'error');
    expect(d.por('validadores-aviso')?.textContent).toBe('prepare: no such table');
    expect(d.por('guard-canal_propio')).toBeNull();
    expect(d.por('validadores-texto')).toBeNull();
    await d.cerrar();
  });
});
