import { createHash } from 'node:crypto';
import { beforeEach, describe, expect, it, vi } from 'vitest';

import type { ServidorComandos } from '../../pruebas/servidor_comandos';
import { servidor_por_prueba } from '../../pruebas/servidor_por_prueba';
import { comprobar_archivo, LIMITE_BYTES, RechazoCarga, tamano_legible } from './documentos';

const T = '2026-01-01T00:00:00.000Z';
const AGENTE = '8d2f6a10-7c3b-4e59-a1d4-5b6c7d8e9f01';
const OTRO = '1a2b3c4d-5e6f-4a7b-8c9d-0e1f2a3b4c5d';

describe('comprobar_archivo y tamano_legible', () => {
  it.each<[string, number, string | null]>([
    ['Informe.PDF', LIMITE_BYTES, null],
    ['Informe.PDF', LIMITE_BYTES + 1, 'tamano'],
    ['lista.xlsx', 0, null],
    ['viejo.doc', 10, null],
    ['sinpunto', 10, 'tipo'],
    ['foto.jpg', 10, 'tipo'],
    ['raro.docx.', 10, 'tipo'],
    ['enorme.exe', LIMITE_BYTES + 1, 'tipo'],
  ])('%s de %i bytes: %s', (nombre, tamano, esperado) => {
    expect(comprobar_archivo(nombre, tamano)).toBe(esperado);
  });

  it.each([
    [0, '0 B'],
    [1023, '1023 B'],
    [1024, '1.0 KB'],
    [1536, '1.5 KB'],
    [1_048_575, '1024.0 KB'],
    [1_048_576, '1.0 MB'],
    [LIMITE_BYTES, '25.0 MB'],
  ])('%i bytes: %s', (bytes, texto) => {
    expect(tamano_legible(bytes)).toBe(texto);
  });
});

describe('documentos contra el programa', { timeout: 30_000 }, () => {
  let servidor: ServidorComandos;

  const servidor_actual = servidor_por_prueba();

  beforeEach(async () => {
    servidor = servidor_actual();
    const { abrir_base } = await import('../datos');
    await abrir_base();
    for (const [id, nombre] of [
      [AGENTE, 'Ana'],
      [OTRO, 'Beto'],
    ]) {
      await servidor.sql("INSERT INTO lunvare_agentes (id, name, cli, created_at, updated_at) VALUES (?, ?, 'claude', ?, ?)", [id, nombre, T, T]);
    }
  });


  async function puerto() {
    return (await import('./puerto')).puerto_documentos;
  }

  const archivos = async () => (await servidor.invocar('lunvare_fs_listar', { contenedor: 'documentos' })) as string[];
  const filas = async () =>
    (await servidor.sql(
      'SELECT id, agente_id, name, local_path, mime_type, size, embedding_status, embedding_attempt_count, content_sha256, pending_delete FROM lunvare_documentos ORDER BY created_at, id',
    )) as Record<string, unknown>[];

  it('acepta 26.214.400 bytes y rechaza uno más sin guardar nada', async () => {
    // The real database with a container that keeps the name and the size instead of
    // sending 25 MB over the test tool's JSON lines.
    const { abrir_base, ClienteContenedor } = await import('../datos');
    const { subir_documento } = await import('./documentos');
    const guardados: [string, number][] = [];
    const contenedor = new (class extends ClienteContenedor {
      override async guardar(archivo: string, bytes: Uint8Array): Promise<string> {
        guardados.push([archivo, bytes.length]);
        return `/datos/documentos/${archivo}`;
      }
    })('documentos');
    const db = await abrir_base();
    const id = crypto.randomUUID();
    const bytes = new Uint8Array(LIMITE_BYTES).fill(0x41);
    const archivo = { id, agenteId: AGENTE, name: 'Informe.PDF', mimeType: '', bytes };
    expect(await subir_documento(db, contenedor, archivo, T)).toBe('creado');
    expect(guardados).toEqual([[`${id}.pdf`, LIMITE_BYTES]]);
    expect(await filas()).toEqual([
      {
        id,
        agente_id: AGENTE,
        name: 'Informe.PDF',
        local_path: `/datos/documentos/${id}.pdf`,
        mime_type: 'application/octet-stream',
        size: LIMITE_BYTES,
        embedding_status: 'pending',
        embedding_attempt_count: 0,
        content_sha256: createHash('sha256').update(bytes).digest('hex'),
        pending_delete: 0,
      },
    ]);

    const antes = servidor.ordenes.length;
    const mas = { ...archivo, id: crypto.randomUUID(), name: 'otro.pdf', bytes: new Uint8Array(LIMITE_BYTES + 1) };
    await expect(subir_documento(db, contenedor, mas, T)).rejects.toThrow(new RechazoCarga('tamano', 'otro.pdf'));
    await expect(subir_documento(db, contenedor, { ...archivo, name: 'notas', bytes: new Uint8Array(3) }, T)).rejects.toThrow(
      'Tipo de archivo no permitido: notas',
    );
    expect(servidor.ordenes.slice(antes)).toEqual([]);
    expect(guardados).toHaveLength(1);
  });

  it('sube por el puerto: id nuevo, copia sellada con su extensión y la fila en cola', async () => {
    const p = await puerto();
    const bytes = new TextEncoder().encode('Lista de precios');
    expect(await p.subir(AGENTE, { name: 'Precios.CSV', mimeType: 'text/csv', bytes })).toBe('creado');
    const [fila] = await filas();
    expect(fila).toMatchObject({ name: 'Precios.CSV', mime_type: 'text/csv', size: bytes.length, embedding_status: 'pending' });
    expect(fila.id).toMatch(/^[0-9a-f]{8}-[0-9a-f]{4}-4[0-9a-f]{3}-[89ab][0-9a-f]{3}-[0-9a-f]{12}$/);
    expect(await archivos()).toEqual([fila.local_path]);
    expect(String(fila.local_path).endsWith(`/${fila.id}.csv`)).toBe(true);
  });

  it('los mismos bytes dos veces dan "duplicado" y un solo archivo; para otro agente se aceptan', async () => {
    const p = await puerto();
    const bytes = new TextEncoder().encode('Horario: de 9 a 18 h.\n');
    expect(await p.subir(AGENTE, { name: 'horario.txt', mimeType: 'text/plain', bytes })).toBe('creado');
    expect(await p.subir(AGENTE, { name: 'copia.txt', mimeType: 'text/plain', bytes })).toBe('duplicado');
    expect(await archivos()).toHaveLength(1);
    expect(await p.subir(OTRO, { name: 'horario.txt', mimeType: 'text/plain', bytes })).toBe('creado');
    expect(await archivos()).toHaveLength(2);

    // Two uploads of new content at once: the unique index decides, the loser leaves no copy.
    const otros = new TextEncoder().encode('Precios 2026');
    const juntos = await Promise.all([
      p.subir(AGENTE, { name: 'a.txt', mimeType: 'text/plain', bytes: otros }),
      p.subir(AGENTE, { name: 'b.txt', mimeType: 'text/plain', bytes: otros }),
    ]);
    expect(juntos.sort()).toEqual(['creado', 'duplicado']);
    expect(await archivos()).toHaveLength(3);
    expect((await filas()).length).toBe(3);
  });

  it('un documento en borrado sigue bloqueando su contenido; un alta que falla borra su copia', async () => {
    const p = await puerto();
    const bytes = new TextEncoder().encode('catálogo');
    await p.subir(AGENTE, { name: 'cat.txt', mimeType: 'text/plain', bytes });
    await servidor.sql('UPDATE lunvare_documentos SET pending_delete = 1');
    expect(await p.subir(AGENTE, { name: 'cat.txt', mimeType: 'text/plain', bytes })).toBe('duplicado');
    expect(await p.listar(AGENTE)).toEqual([]);

    servidor.fallas.push((o) => (String(o.args.sql).startsWith('INSERT INTO lunvare_documentos') ? 'execute: database or disk is full' : null));
    await expect(p.subir(AGENTE, { name: 'nuevo.csv', mimeType: 'text/csv', bytes: new Uint8Array([1, 2]) })).rejects.toThrow(
      'execute: database or disk is full',
    );
    expect(await archivos()).toHaveLength(1);
  });

  it('reintentar devuelve un fallido a la cola con sus intentos desde cero; uno que no falló no se toca', async () => {
    const p = await puerto();
    await p.subir(AGENTE, { name: 'viejo.doc', mimeType: 'application/msword', bytes: new Uint8Array([0xd0, 0xcf, 0x11, 0xe0]) });
    const [{ id }] = (await p.listar(AGENTE)) as { id: string }[];
    await expect(p.reintentar(id)).rejects.toThrow(`reintentar ${id}: la operación tocó 0 filas, esperaba 1`);
    await servidor.sql(
      "UPDATE lunvare_documentos SET embedding_status = 'failed', embedding_error = 'No se puede leer un .doc', embedding_attempt_count = 5",
    );
    await p.reintentar(id);
    expect(await p.listar(AGENTE)).toMatchObject([{ id, embedding_status: 'pending', embedding_error: null, embedding_attempt_count: 0 }]);
  });

  it('eliminar quita fila, trozos y archivo; si se corta a mitad, el próximo arranque termina', async () => {
    const p = await puerto();
    await p.subir(AGENTE, { name: 'uno.txt', mimeType: 'text/plain', bytes: new TextEncoder().encode('uno') });
    await p.subir(AGENTE, { name: 'dos.txt', mimeType: 'text/plain', bytes: new TextEncoder().encode('dos') });
    const [uno, dos] = (await p.listar(AGENTE)) as { id: string; name: string }[];
    await servidor.sql("INSERT INTO lunvare_documento_chunks (documento_id, chunk_index, chunk_text, created_at) VALUES (?, 0, 'uno', ?)", [uno.id, T]);

    await p.eliminar(uno.id);
    expect((await p.listar(AGENTE)).map((d) => d.name)).toEqual(['dos.txt']);
    expect(await servidor.sql('SELECT COUNT(*) AS n FROM lunvare_documento_chunks')).toEqual([{ n: 0 }]);
    expect(await archivos()).toHaveLength(1);
    await expect(p.eliminar(uno.id)).rejects.toThrow(`el documento ${uno.id} ya no existe`);

    servidor.fallas.push((o) => (String(o.args.sql).startsWith('DELETE FROM lunvare_documento_chunks') ? 'execute: disk I/O error' : null));
    await expect(p.eliminar(dos.id)).rejects.toThrow('execute: disk I/O error');
    expect(await p.listar(AGENTE)).toEqual([]);
    await expect(p.eliminar(dos.id)).rejects.toThrow(`el documento ${dos.id} ya estaba en borrado`);
    expect(await filas()).toMatchObject([{ id: dos.id, pending_delete: 1 }]);

    // The next start of the page finishes the deletion.
    servidor.fallas.length = 0;
    vi.resetModules();
    const { abrir_base } = await import('../datos');
    await abrir_base();
    expect(await filas()).toEqual([]);
    expect(await archivos()).toEqual([]);
  });
});
