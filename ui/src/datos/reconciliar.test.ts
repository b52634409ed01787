import { afterEach, beforeEach, describe, expect, it } from 'vitest';

import { agente_con_conversacion, documento, entrada_con_medio, mensaje_con_medio } from '../../pruebas/filas';
import { ServidorComandos } from '../../pruebas/servidor_comandos';
import { MIGRACIONES } from '../migraciones';
import { ClienteDb } from './cliente_db';
import { ClienteContenedor } from './contenedores';
import { migrar } from './migrar';
import { ESPERA_MEDIOS_MS, reconciliar_documentos, reconciliar_medios, VigiaMedios } from './reconciliar';

let servidor: ServidorComandos;
let db: ClienteDb;
const documentos = new ClienteContenedor('documentos');
const medios = new ClienteContenedor('medios');
const BYTES = Uint8Array.from([1, 2, 3]);
/** Where the data folder was before it moved: stored paths may still carry it. */
const CARPETA_VIEJA = '/home/otro-usuario/Library/Application Support/com.brenu.tovikLunvare';

beforeEach(async () => {
  servidor = await ServidorComandos.arrancar();
  servidor.instalar();
  db = new ClienteDb();
  await migrar(db, MIGRACIONES);
  await agente_con_conversacion(servidor);
  servidor.ordenes.length = 0;
});

afterEach(async () => {
  await servidor.cerrar();
});

const nombres = async (c: ClienteContenedor) => (await c.listar()).map((r) => r.slice(r.lastIndexOf('/') + 1));

describe('reconciliar_documentos', () => {
  it('termina los borrados a medias y quita los archivos que ninguna fila nombra', async () => {
    const vivo = await documentos.guardar('d1.pdf', BYTES);
    const lapida = await documentos.guardar('d2.pdf', BYTES);
    await documentos.guardar('huerfano.pdf', BYTES);
    await documentos.guardar('d4.pdf', BYTES);
    await documento(servidor, 'd1', vivo, { trozos: 2 });
    await documento(servidor, 'd2', lapida, { pendiente_borrado: true, trozos: 3 });
    // A row stored before the data folder moved still names its file.
    await documento(servidor, 'd4', `${CARPETA_VIEJA}/documentos/d4.pdf`);

    expect(await reconciliar_documentos(db, documentos)).toEqual({ tombstones: 1, huerfanos: 1 });
    expect(await nombres(documentos)).toEqual(['d1.pdf', 'd4.pdf']);
    expect(await servidor.sql('SELECT id FROM lunvare_documentos ORDER BY id')).toEqual([{ id: 'd1' }, { id: 'd4' }]);
    expect(await servidor.sql('SELECT documento_id, count(*) AS n FROM lunvare_documento_chunks GROUP BY documento_id')).toEqual([
      { documento_id: 'd1', n: 2 },
    ]);
    // The tombstone's rows went in one transaction, and its file only after the commit.
    const orden = servidor.ordenes.map((o) => String(o.args.sql ?? `${o.cmd} ${String(o.args.ruta ?? '')}`));
    const commit = orden.indexOf('COMMIT');
    expect(orden.slice(commit - 3, commit + 2)).toEqual([
      'BEGIN IMMEDIATE',
      'DELETE FROM lunvare_documento_chunks WHERE documento_id = ?',
      'DELETE FROM lunvare_documentos WHERE id = ?',
      'COMMIT',
      `lunvare_fs_borrar ${lapida}`,
    ]);
  });

  it('una lápida guardada con la carpeta vieja o cuyo archivo ya no está se termina igual', async () => {
    await documentos.guardar('d1.pdf', BYTES);
    await documento(servidor, 'd1', `${CARPETA_VIEJA}/documentos/d1.pdf`, { pendiente_borrado: true });
    await documento(servidor, 'd2', `${servidor.carpeta}/documentos/d2.pdf`, { pendiente_borrado: true, trozos: 1 });
    expect(await reconciliar_documentos(db, documentos)).toEqual({ tombstones: 2, huerfanos: 0 });
    expect(await documentos.listar()).toEqual([]);
    expect(await servidor.sql('SELECT count(*) AS n FROM lunvare_documentos')).toEqual([{ n: 0 }]);
    // Every deletion named a path inside the container as it is now.
    const borradas = servidor.ordenes.filter((o) => o.cmd === 'lunvare_fs_borrar').map((o) => o.args.ruta);
    expect(borradas).toEqual([`${servidor.carpeta}/documentos/d1.pdf`]);
  });

  it('sin contenedor todavía no hay nada que listar ni borrar', async () => {
    expect(await reconciliar_documentos(db, documentos)).toEqual({ tombstones: 0, huerfanos: 0 });
  });
});

describe('reconciliar_medios', () => {
  it('quita los medios que nadie nombra una vez pasados diez minutos, y no antes', async () => {
    const de_mensaje = await medios.guardar('entrada-1.jpg', BYTES);
    const de_entrada = await medios.guardar('entrada-2.jpg', BYTES);
    await medios.guardar('entrada-3.jpg', BYTES);
    await medios.guardar('entrada-4.jpg', BYTES);
    await mensaje_con_medio(servidor, 'msg1', de_mensaje);
    // Named only by an inbox row: the pump has not landed its message yet.
    await entrada_con_medio(servidor, 'in2', de_entrada);
    // Named by an inbox row stored before the data folder moved.
    await entrada_con_medio(servidor, 'in3', `${CARPETA_VIEJA}/medios/entrada-3.jpg`);

    let reloj = 1_000_000;
    const vigia = new VigiaMedios(() => reloj);
    expect(await reconciliar_medios(db, medios, vigia)).toBe(0);
    expect(vigia.proxima(reloj)).toBe(ESPERA_MEDIOS_MS);
    reloj += ESPERA_MEDIOS_MS - 1;
    expect(await reconciliar_medios(db, medios, vigia)).toBe(0);
    expect(await nombres(medios)).toEqual(['entrada-1.jpg', 'entrada-2.jpg', 'entrada-3.jpg', 'entrada-4.jpg']);
    reloj += 1;
    expect(await reconciliar_medios(db, medios, vigia)).toBe(1);
    expect(await nombres(medios)).toEqual(['entrada-1.jpg', 'entrada-2.jpg', 'entrada-3.jpg']);
    expect(vigia.proxima(reloj)).toBeNull();
  });

  it('un medio que una fila nombra mientras espera vuelve a esperar desde cero si la fila se va', async () => {
    const ruta = await medios.guardar('entrada-9.jpg', BYTES);
    let reloj = 0;
    const vigia = new VigiaMedios(() => reloj);
    await reconciliar_medios(db, medios, vigia);
    reloj = 5 * 60 * 1000;
    await entrada_con_medio(servidor, 'in9', ruta);
    await reconciliar_medios(db, medios, vigia);
    reloj = 11 * 60 * 1000;
    await servidor.sql("DELETE FROM lunvare_inbox WHERE id = 'in9'");
    expect(await reconciliar_medios(db, medios, vigia)).toBe(0);
    reloj = 21 * 60 * 1000;
    expect(await reconciliar_medios(db, medios, vigia)).toBe(1);
  });

  it('una ruta guardada que sólo difiere en mayúsculas no protege al archivo', async () => {
    const ruta = await medios.guardar('entrada-6.jpg', BYTES);
    await entrada_con_medio(servidor, 'in6', ruta.replace('entrada-6.jpg', 'ENTRADA-6.JPG'));
    let reloj = 0;
    const vigia = new VigiaMedios(() => reloj);
    expect(await reconciliar_medios(db, medios, vigia)).toBe(0);
    reloj = ESPERA_MEDIOS_MS;
    expect(await reconciliar_medios(db, medios, vigia)).toBe(1);
    expect(await nombres(medios)).toEqual([]);
  });

  it('un reloj que retrocede reinicia la espera en lugar de adelantarla', async () => {
    await medios.guardar('entrada-5.jpg', BYTES);
    let reloj = ESPERA_MEDIOS_MS * 3;
    const vigia = new VigiaMedios(() => reloj);
    await reconciliar_medios(db, medios, vigia);
    reloj = 0;
    expect(await reconciliar_medios(db, medios, vigia)).toBe(0);
    reloj = ESPERA_MEDIOS_MS - 1;
    expect(await reconciliar_medios(db, medios, vigia)).toBe(0);
    expect(await nombres(medios)).toEqual(['entrada-5.jpg']);
  });
});
