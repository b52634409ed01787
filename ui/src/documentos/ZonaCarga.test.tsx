import { act } from 'react';
import { describe, expect, it } from 'vitest';

import { dibujar, esperar_que, type Dibujo } from '../../pruebas/dibujar';
import { servidor_con_agente } from '../../pruebas/servidor_por_prueba';
import { LIMITE_BYTES, type ArchivoSubido, type ResultadoSubida } from './documentos';

const AGENTE = '5e4d3c2b-1a09-4f8e-b7d6-c5b4a3928170';

/** Hands `archivos` to the zone's file picker, as a choice in the system dialog does. */
async function elegir(d: Dibujo, archivos: File[]): Promise<void> {
  const entrada = d.por('zona-carga-archivos') as HTMLInputElement;
  await act(async () => {
    Object.defineProperty(entrada, 'files', { configurable: true, value: archivos });
    entrada.dispatchEvent(new Event('change', { bubbles: true }));
  });
}

const avisos = (d: Dibujo) => [...(d.por('zona-carga-avisos')?.querySelectorAll('li') ?? [])].map((li) => li.textContent);

describe('ZonaCarga', { timeout: 30_000 }, () => {
  const servidor = servidor_con_agente(AGENTE);

  it('un lote sube en orden y deja un aviso por archivo; lo rechazado por nombre o tamaño no se lee', async () => {
    const { ZonaCarga } = await import('./ZonaCarga');
    const { puerto_documentos } = await import('./puerto');
    const subidos: string[] = [];
    const subir = (a: ArchivoSubido): Promise<ResultadoSubida> => {
      subidos.push(`${a.name} ${a.mimeType} ${a.bytes.length}`);
      return puerto_documentos.subir(AGENTE, a);
    };
    const d = await dibujar(<ZonaCarga subir={subir} />);
    expect(d.por('zona-carga')?.textContent).toContain('.pdf · .doc · .docx · .txt · .csv · .xlsx · hasta 25 MB');
    expect((d.por('zona-carga-archivos') as HTMLInputElement).accept).toBe('.pdf,.doc,.docx,.txt,.csv,.xlsx');
    const grande = new File([new Uint8Array(LIMITE_BYTES + 1)], 'grande.pdf', { type: 'application/pdf' });
    grande.arrayBuffer = () => Promise.reject(new Error('no se debía leer'));
    await elegir(d, [
      new File(['Abrimos de 9 a 18 h.'], 'horario.txt', { type: 'text/plain' }),
      new File(['x'], 'foto.png'),
      grande,
      new File(['Abrimos de 9 a 18 h.'], 'copia.txt'),
    ]);
    expect(d.por('zona-carga-elegir')?.textContent).toBe('Cargando…');
    expect((d.por('zona-carga-elegir') as HTMLButtonElement).disabled).toBe(true);
    await esperar_que(() => d.por('zona-carga-avisos') !== null, 15_000);
    expect(avisos(d)).toEqual([
      '«horario.txt» se cargó y está en cola de indexado.',
      '«foto.png»: tipo de archivo no permitido. Se aceptan .pdf, .doc, .docx, .txt, .csv, .xlsx.',
      '«grande.pdf»: supera los 25 MB y no se cargó.',
      '«copia.txt» ya está cargado.',
    ]);
    expect(subidos).toEqual(['horario.txt text/plain 20', 'copia.txt application/octet-stream 20']);
    expect(d.por('zona-carga-elegir')?.textContent).toBe('Elegir archivos');
    expect((d.por('zona-carga-archivos') as HTMLInputElement).value).toBe('');

    // The next batch's notices replace these; a failure carries the back end's text.
    servidor().fallas.push((o) => (o.cmd === 'lunvare_fs_guardar' ? 'no queda espacio en el disco' : null));
    await elegir(d, [new File(['otra cosa'], 'notas.txt')]);
    await esperar_que(() => avisos(d).length === 1, 15_000);
    expect(avisos(d)).toEqual(['«notas.txt»: no queda espacio en el disco']);
    await d.cerrar();
  });

  it('arrastrar resalta la zona y soltar sube lo soltado', async () => {
    const { ZonaCarga } = await import('./ZonaCarga');
    const subidos: string[] = [];
    const d = await dibujar(
      <ZonaCarga
        subir={async (a) => {
          subidos.push(a.name);
          return 'creado';
        }}
      />,
    );
    const zona = d.por('zona-carga')!;
    await act(async () => {
      zona.dispatchEvent(new Event('dragover', { bubbles: true, cancelable: true }));
    });
    expect(zona.dataset.arrastrando).toBe('true');
    const soltar = new Event('drop', { bubbles: true, cancelable: true });
    Object.defineProperty(soltar, 'dataTransfer', { value: { files: [new File(['a'], 'menu.pdf')] } });
    await act(async () => {
      zona.dispatchEvent(soltar);
    });
    await esperar_que(() => subidos.length === 1, 15_000);
    expect(zona.dataset.arrastrando).toBe('false');
    expect(subidos).toEqual(['menu.pdf']);
    await d.cerrar();
  });
});
