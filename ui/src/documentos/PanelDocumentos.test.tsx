import { act } from 'react';
import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';

import { asentar, dibujar, esperar_que, pulsar, type Dibujo } from '../../pruebas/dibujar';
import { servidor_con_agente } from '../../pruebas/servidor_por_prueba';
import type { Idioma } from '../i18n/idiomas';
import type { Documento } from './documentos';
import type { PuertoDocumentos } from './puerto';

const T = '2026-01-01T00:00:00.000Z';
const AGENTE = '5e4d3c2b-1a09-4f8e-b7d6-c5b4a3928170';

describe('PanelDocumentos contra el programa', { timeout: 30_000 }, () => {
  const servidor = servidor_con_agente(AGENTE);

  async function panel(): Promise<Dibujo> {
    const { PanelDocumentos } = await import('./PanelDocumentos');
    const { puerto_documentos } = await import('./puerto');
    const d = await dibujar(<PanelDocumentos agenteId={AGENTE} puerto={puerto_documentos} />);
    await esperar_que(() => d.por('zona-carga') !== null, 15_000);
    return d;
  }

  it('un fallido muestra su texto y sus intentos, se reintenta, y eliminar pide confirmación', async () => {
    const { puerto_documentos } = await import('./puerto');
    await puerto_documentos.subir(AGENTE, { name: 'planilla.xlsx', mimeType: '', bytes: new Uint8Array([0x50, 0x4b, 3, 4]) });
    await servidor().sql(
      "UPDATE lunvare_documentos SET embedding_status = 'failed', embedding_error = 'Este tipo de archivo no se puede leer.', embedding_attempt_count = 5",
    );
    const [{ id }] = await puerto_documentos.listar(AGENTE);
    const d = await panel();
    const fila = () => d.por(`documento-${id}`);
    expect(fila()?.dataset.estado).toBe('failed');
    expect(fila()?.textContent).toContain('Falló');
    expect(d.por(`documento-error-${id}`)?.textContent).toBe('Este tipo de archivo no se puede leer.');
    expect(fila()?.textContent).toContain('5 intentos de indexado');

    await pulsar(d.por(`documento-reintentar-${id}`));
    await esperar_que(() => fila()?.dataset.estado === 'pending', 15_000);
    expect(d.por(`documento-reintentar-${id}`)).toBeNull();
    expect(fila()?.textContent).not.toContain('intentos de indexado');

    await pulsar(d.por(`documento-eliminar-${id}`));
    expect(d.por('documento-confirmacion')?.textContent).toContain(
      'Se borran «planilla.xlsx», sus fragmentos indexados y el archivo del disco. No se puede deshacer.',
    );
    await pulsar(d.por('documento-confirmacion-no'));
    expect(fila()).not.toBeNull();
    await pulsar(d.por(`documento-eliminar-${id}`));
    await pulsar(d.por('documento-confirmacion-si'));
    await esperar_que(() => d.por('documentos-vacio') !== null, 15_000);
    expect(await servidor().sql('SELECT COUNT(*) AS n FROM lunvare_documentos')).toEqual([{ n: 0 }]);
    await d.cerrar();
  });

  it('el aviso de un archivo en cola se va cuando su documento falla; la razón queda en la fila', async () => {
    const d = await panel();
    const entrada = d.por('zona-carga-archivos') as HTMLInputElement;
    await act(async () => {
      Object.defineProperty(entrada, 'files', { configurable: true, value: [new File(['\xD0\xCF\x11\xE0 viejo'], 'Precios.doc', { type: 'application/msword' })] });
      entrada.dispatchEvent(new Event('change', { bubbles: true }));
    });
    await esperar_que(() => d.por('zona-carga-avisos') !== null, 15_000);
    expect(d.por('zona-carga-avisos')?.textContent).toBe('«Precios.doc» se cargó y está en cola de indexado.');
    // What the indexer records for a kind it cannot read; the panel's next poll reads it.
    const motivo = 'No se reconoce el formato de «Precios.doc» (tipo declarado: «application/msword»). Se admiten PDF, DOCX y texto plano.';
    await servidor().sql("UPDATE lunvare_documentos SET embedding_status = 'failed', embedding_error = ?, embedding_attempt_count = 1", [motivo]);
    const [{ id }] = await (await import('./puerto')).puerto_documentos.listar(AGENTE);
    await esperar_que(() => d.por(`documento-${id}`)?.dataset.estado === 'failed', 15_000);
    expect(d.por('zona-carga-avisos')).toBeNull();
    expect(d.por(`documento-error-${id}`)?.textContent).toBe(motivo);
    expect(d.por(`documento-${id}`)?.textContent).not.toContain('intentos de indexado');
    await d.cerrar();
  });

  it('una acción que falla deja su texto y el panel sigue usable', async () => {
    const { puerto_documentos } = await import('./puerto');
    await puerto_documentos.subir(AGENTE, { name: 'a.txt', mimeType: 'text/plain', bytes: new Uint8Array([65]) });
    const [{ id }] = await puerto_documentos.listar(AGENTE);
    const d = await panel();
    servidor().fallas.push((o) => (String(o.args.sql).startsWith('UPDATE lunvare_documentos SET pending_delete') ? 'execute: database is locked' : null));
    await pulsar(d.por(`documento-eliminar-${id}`));
    await pulsar(d.por('documento-confirmacion-si'));
    await esperar_que(() => d.por('documentos-aviso') !== null, 15_000);
    expect(d.por('documentos-aviso')?.textContent).toBe('execute: database is locked');
    expect(d.por(`documento-${id}`)).not.toBeNull();
    await d.cerrar();
  });
});

describe('PanelDocumentos: el sondeo de pendientes', () => {
  beforeEach(() => {
    vi.useFakeTimers();
  });
  afterEach(() => {
    vi.useRealTimers();
  });

  function documento(estado: Documento['embedding_status']): Documento {
    return {
      id: 'd1',
      agente_id: AGENTE,
      name: 'menu.pdf',
      local_path: '/x/d1.pdf',
      mime_type: 'application/pdf',
      size: 2048,
      embedding_status: estado,
      embedding_error: null,
      embedding_chunks: estado === 'indexed' ? 7 : null,
      embedding_attempt_count: 1,
      embedding_attempted_at: null,
      embedding_completed_at: null,
      content_sha256: 'ab'.repeat(32),
      pending_delete: 0,
      created_at: T,
      updated_at: T,
    };
  }

  /** The panel over a port that lists `doc` alone, drawn in `idioma` and settled. */
  async function panel_de(doc: Documento, idioma?: Idioma): Promise<Dibujo> {
    const puerto: PuertoDocumentos = {
      listar: async () => [doc],
      subir: async () => 'creado',
      reintentar: async () => {},
      eliminar: async () => {},
    };
    const { PanelDocumentos } = await import('./PanelDocumentos');
    const d = await dibujar(<PanelDocumentos agenteId={AGENTE} puerto={puerto} />, idioma);
    await asentar();
    return d;
  }

  it('relee cada 5 s once veces; el tic 12 avisa la demora y deja de leer', async () => {
    let lecturas = 0;
    const puerto: PuertoDocumentos = {
      listar: async () => {
        lecturas += 1;
        return [documento('pending')];
      },
      subir: async () => 'creado',
      reintentar: async () => {},
      eliminar: async () => {},
    };
    const { PanelDocumentos } = await import('./PanelDocumentos');
    const d = await dibujar(<PanelDocumentos agenteId={AGENTE} puerto={puerto} />);
    await asentar();
    expect(lecturas).toBe(1);
    await act(async () => {
      await vi.advanceTimersByTimeAsync(4_999);
    });
    expect(lecturas).toBe(1);
    await act(async () => {
      await vi.advanceTimersByTimeAsync(1);
    });
    expect(lecturas).toBe(2);
    await act(async () => {
      await vi.advanceTimersByTimeAsync(10 * 5_000);
    });
    expect(lecturas).toBe(12);
    expect(d.por('documentos-demora')).toBeNull();
    await act(async () => {
      await vi.advanceTimersByTimeAsync(5_000);
    });
    expect(lecturas).toBe(12);
    expect(d.por('documentos-demora')?.textContent).toBe(
      'El procesamiento está tardando más de lo esperado. Volvé a abrir la sección en unos minutos.',
    );
    await act(async () => {
      await vi.advanceTimersByTimeAsync(60_000);
    });
    expect(lecturas).toBe(12);
    expect(vi.getTimerCount()).toBe(0);
    await d.cerrar();
  });

  it.each([
    ['es', 1, 'Indexado · 1 fragmento'],
    ['es', 7, 'Indexado · 7 fragmentos'],
    ['es-ES', 1, 'Indexado · 1 fragmento'],
    ['en', 1, 'Indexed · 1 chunk'],
    ['en', 2, 'Indexed · 2 chunks'],
    ['it', 1, 'Indicizzato · 1 frammento'],
    ['fr', 1, 'Indexé · 1 fragment'],
    ['fr', 2, 'Indexé · 2 fragments'],
    ['zh', 1, '已索引 · 1 个片段'],
  ] as const)('en %s, %i fragmentos se dicen «%s»', async (idioma, n, texto) => {
    const d = await panel_de({ ...documento('indexed'), embedding_chunks: n }, idioma);
    expect(d.por('documento-d1')?.querySelector('.etiqueta')?.textContent).toBe(texto);
    await d.cerrar();
  });

  // The attempts line shows from the second attempt on, so its singular is never on screen.
  it.each([
    ['es', 1, null],
    ['es', 2, '2 intentos de indexado'],
    ['en', 5, '5 indexing attempts'],
    ['fr', 2, "2 tentatives d'indexation"],
  ] as const)('en %s, %i intentos de un documento fallido se dicen %s', async (idioma, n, texto) => {
    const d = await panel_de({ ...documento('failed'), embedding_attempt_count: n }, idioma);
    expect(d.por('documento-d1')?.querySelector(':scope > p.texto-tenue')?.textContent ?? null).toBe(texto);
    await d.cerrar();
  });

  it('sin pendientes no hay reloj; un indexado muestra sus fragmentos', async () => {
    const d = await panel_de(documento('indexed'));
    expect(d.por('documento-d1')?.textContent).toContain('Indexado · 7 fragmentos');
    expect(d.por('documento-d1')?.textContent).toContain('2.0 KB');
    expect(vi.getTimerCount()).toBe(0);
    await d.cerrar();
  });
});
