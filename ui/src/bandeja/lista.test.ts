import { beforeEach, describe, expect, it } from 'vitest';

import { agente, contar, conversacion, en, id_de, jid_de, mensaje, T0 } from '../../pruebas/bandeja';
import type { ServidorComandos } from '../../pruebas/servidor_comandos';
import { servidor_por_prueba } from '../../pruebas/servidor_por_prueba';
import type { ClienteDb } from '../datos/cliente_db';
import type { FiltroBandeja } from './lista';

const servidor_actual = servidor_por_prueba();

let servidor: ServidorComandos;
let cliente: ClienteDb;
let lista: typeof import('./lista');

const AG = id_de('ag_', 1);
const AG2 = id_de('ag_', 2);
const TODAS: FiltroBandeja = { pestana: 'todas', texto: '', agenteIds: null, tagIds: null };

beforeEach(async () => {
  servidor = servidor_actual();
  cliente = await (await import('../datos/abrir_base')).abrir_base();
  lista = await import('./lista');
  await agente(servidor, AG, 'Ventas', T0);
  await agente(servidor, AG2, 'Soporte', en(1));
});

const ids = (r: { filas: { id: string }[] }) => r.filas.map((f) => f.id);

/** Every stretch of the count added up. */
async function contar_todo(filtro: FiltroBandeja, tramo?: number) {
  const total = { todas: 0, enEspera: 0 };
  let desde: string | null = null;
  let tramos = 0;
  do {
    const t = await lista.contar_bandeja(cliente, filtro, desde, tramo);
    total.todas += t.contadores.todas;
    total.enEspera += t.contadores.enEspera;
    desde = t.siguiente;
    tramos++;
  } while (desde !== null);
  return { ...total, tramos };
}

describe('leer_bandeja', () => {
  it('busca el texto literal: % y _ no son comodines, y la barra tampoco', async () => {
    const nombres = ['Promo 50% off', 'Tienda 500', 'a_b', 'axb', 'c\\d'];
    for (const [i, nombre] of nombres.entries()) {
      await conversacion(servidor, { id: id_de('cv_', i), agente: AG, jid: jid_de(i), nombre, ultima: en(i) });
    }
    const buscar = async (texto: string) =>
      (await lista.leer_bandeja(cliente, { ...TODAS, texto }, { cursor: null, limite: 20 })).filas.map((f) => f.nombre);
    expect(await buscar('50%')).toEqual(['Promo 50% off']);
    expect(await buscar('  a_b ')).toEqual(['a_b']);
    expect(await buscar('c\\d')).toEqual(['c\\d']);
    // The JID is searched too.
    expect(await buscar(jid_de(4).slice(0, 11))).toEqual(['c\\d']);
  });

  it('pagina por (actividad, id): con la misma actividad no repite ni salta en el borde de 20/21, y las filas sin actividad van al final', async () => {
    for (let i = 0; i < 21; i++) {
      await conversacion(servidor, { id: id_de('cv_', 100 - i), agente: AG, jid: jid_de(i), ultima: i === 20 ? null : T0 });
    }
    await conversacion(servidor, { id: id_de('cv_', 999), agente: AG, jid: jid_de(99), ultima: en(60) });
    const p1 = await lista.leer_bandeja(cliente, TODAS, { cursor: null, limite: 20 });
    expect(p1.filas).toHaveLength(20);
    expect(p1.hayMas).toBe(true);
    expect(p1.filas[0].id).toBe(id_de('cv_', 999));
    expect(p1.cursor).toEqual({ actividad: T0, id: p1.filas[19].id });
    const p2 = await lista.leer_bandeja(cliente, TODAS, { cursor: p1.cursor, limite: 20 });
    expect(p2.hayMas).toBe(false);
    expect(p2.cursor).toBeNull();
    const todas = [...ids(p1), ...ids(p2)];
    expect(new Set(todas).size).toBe(22);
    expect(todas.at(-1)).toBe(id_de('cv_', 80));
    // Equal activity: ascending ids.
    expect(todas.slice(1, 21)).toEqual([...todas.slice(1, 21)].sort());
    expect(await contar_todo(TODAS)).toEqual({ todas: 22, enEspera: 0, tramos: 1 });
    // In stretches of 2 the count is the same; 22 is a multiple, so one empty stretch ends it.
    expect(await contar_todo(TODAS, 2)).toEqual({ todas: 22, enEspera: 0, tramos: 12 });

    // Exactly as many rows as the page: no further page.
    const justo = await lista.leer_bandeja(cliente, TODAS, { cursor: null, limite: 22 });
    expect([justo.filas.length, justo.hayMas, justo.cursor]).toEqual([22, false, null]);
  });

  it.each([0, 2.5, -1])('un límite de %s falla con su texto', async (limite) => {
    await expect(lista.leer_bandeja(cliente, TODAS, { cursor: null, limite })).rejects.toThrow(
      `límite de página inválido: ${limite}`,
    );
  });

  it('cuenta y filtra: la regla de espera, la pestaña, los agentes y las etiquetas (una lista vacía no deja nada)', async () => {
    const [espera, respondida, vacia, otra] = [1, 2, 3, 4].map((n) => id_de('cv_', n));
    await conversacion(servidor, { id: espera, agente: AG, jid: jid_de(1), ultima: en(4) });
    await conversacion(servidor, { id: respondida, agente: AG, jid: jid_de(2), ultima: en(3) });
    await conversacion(servidor, { id: vacia, agente: AG, jid: jid_de(3), ultima: en(2) });
    await conversacion(servidor, { id: otra, agente: AG2, jid: jid_de(4), ultima: en(1) });
    await mensaje(servidor, { id: id_de('msg_', 1), conversacion: espera, agente: AG, orden: 1, creado: en(10) });
    await mensaje(servidor, { id: id_de('msg_', 2), conversacion: respondida, agente: AG, orden: 1, creado: en(10) });
    await mensaje(servidor, {
      id: id_de('msg_', 3),
      conversacion: respondida,
      agente: AG,
      orden: 2,
      creado: en(11),
      direction: 'outbound',
    });
    await mensaje(servidor, { id: id_de('msg_', 4), conversacion: otra, agente: AG2, orden: 1, creado: en(10) });
    await servidor.sql("INSERT INTO lunvare_tags (id, agente_id, nombre, created_at, updated_at) VALUES ('tg_vip', ?, 'VIP', ?, ?)", [
      AG,
      T0,
      T0,
    ]);
    await servidor.sql(
      "INSERT INTO lunvare_conversacion_tags (conversacion_id, tag_id, agente_id, created_at) VALUES (?, 'tg_vip', ?, ?)",
      [respondida, AG, T0],
    );

    const leer = (f: Partial<FiltroBandeja>) => lista.leer_bandeja(cliente, { ...TODAS, ...f }, { cursor: null, limite: 20 });
    const todas = await leer({});
    expect(ids(todas)).toEqual([espera, respondida, vacia, otra]);
    expect(todas.filas.map((f) => f.enEspera)).toEqual([true, false, false, true]);
    const cuenta = (f: Partial<FiltroBandeja>, tramo?: number) =>
      contar_todo({ ...TODAS, ...f }, tramo).then(({ todas, enEspera }) => ({ todas, enEspera }));
    expect(await cuenta({})).toEqual({ todas: 4, enEspera: 2 });

    const enEspera = await leer({ pestana: 'en_espera' });
    expect(ids(enEspera)).toEqual([espera, otra]);
    // The tab is not counted: both tabs' counters are the same.
    expect(await cuenta({ pestana: 'en_espera' })).toEqual({ todas: 4, enEspera: 2 });

    expect(ids(await leer({ agenteIds: [AG2] }))).toEqual([otra]);
    expect(await cuenta({ agenteIds: [AG2] })).toEqual({ todas: 1, enEspera: 1 });
    expect(ids(await leer({ tagIds: ['tg_vip', 'tg_otra'] }))).toEqual([respondida]);
    expect(await cuenta({ tagIds: ['tg_vip', 'tg_otra'] }, 1)).toEqual({ todas: 1, enEspera: 0 });
    expect(await cuenta({ texto: jid_de(1).slice(0, 11) }, 3)).toEqual({ todas: 1, enEspera: 1 });
    for (const vacio of [{ agenteIds: [] }, { tagIds: [] }]) {
      const r = await leer(vacio);
      expect([r.filas, r.hayMas]).toEqual([[], false]);
      expect(await cuenta(vacio)).toEqual({ todas: 0, enEspera: 0 });
    }
    expect(todas.filas[0]).toEqual({
      id: espera,
      nombre: null,
      jid: jid_de(1),
      agenteId: AG,
      automatic: true,
      seen: false,
      ultimaInteraccion: en(4),
      enEspera: true,
    });
  });
});

// The waiting rule as its definition says it: the latest inbound time above the latest
// outbound one, each '' when there is none, compared as texts. The page's queries
// compute it another way; these cases are where the two could part.
type Msj = [direccion: 'inbound' | 'outbound', creado: string];
const espera_por_definicion = (ms: Msj[]) => {
  const ultima = (d: string) => ms.filter(([x]) => x === d).reduce((a, [, c]) => (c > a ? c : a), '');
  return ultima('inbound') > ultima('outbound');
};
const CASOS_ESPERA: [string, Msj[]][] = [
  ['sin mensajes', []],
  ['solo del cliente', [['inbound', en(1)]]],
  ['solo del negocio', [['outbound', en(1)]]],
  ['el cliente escribió después', [['outbound', en(1)], ['inbound', en(2)]]],
  ['el negocio respondió después', [['inbound', en(1)], ['outbound', en(2)]]],
  ['empate a la misma hora', [['inbound', en(1)], ['outbound', en(2)], ['inbound', en(2)]]],
  ['dos del cliente a la misma hora', [['outbound', en(1)], ['inbound', en(2)], ['inbound', en(2)]]],
  ['una hora vacía del cliente', [['inbound', '']]],
  ['horas vacías en los dos sentidos', [['inbound', ''], ['outbound', '']]],
  ['una respuesta sin hora', [['inbound', en(1)], ['outbound', '']]],
  // orden and time disagree: the later orden is the earlier time.
  ['el orden no es el del tiempo', [['inbound', en(9)], ['outbound', en(5)]]],
  ['el orden no es el del tiempo, al revés', [['outbound', en(9)], ['inbound', en(5)], ['inbound', en(7)]]],
];

describe('la regla de espera', () => {
  it('da lo que su definición en la fila, la pestaña, los contadores y la transición de cada mensaje', async () => {
    for (const [i, [, ms]] of CASOS_ESPERA.entries()) {
      const cv = id_de('cv_', i);
      await conversacion(servidor, { id: cv, agente: AG, jid: jid_de(i), ultima: en(100 - i) });
      for (const [k, [direction, creado]] of ms.entries()) {
        await mensaje(servidor, { id: id_de('msg_', `${i}_${k}`), conversacion: cv, agente: AG, orden: k + 1, direction, creado });
      }
    }
    const filas = (await lista.leer_bandeja(cliente, TODAS, { cursor: null, limite: 50 })).filas;
    const esperadas = CASOS_ESPERA.map(([caso, ms]) => [caso, espera_por_definicion(ms)]);
    expect(filas.map((f, i) => [CASOS_ESPERA[i][0], f.enEspera])).toEqual(esperadas);
    const enEspera = await lista.leer_bandeja(cliente, { ...TODAS, pestana: 'en_espera' }, { cursor: null, limite: 50 });
    expect(ids(enEspera)).toEqual(CASOS_ESPERA.flatMap(([, ms], i) => (espera_por_definicion(ms) ? [id_de('cv_', i)] : [])));
    expect((await contar_todo(TODAS, 5)).enEspera).toBe(esperadas.filter(([, e]) => e).length);

    for (const [i, [caso, ms]] of CASOS_ESPERA.entries()) {
      for (let k = 1; k <= ms.length; k++) {
        const r = await lista.leer_fila_bandeja(cliente, id_de('cv_', i), k);
        const transicion = Number(espera_por_definicion(ms.slice(0, k))) - Number(espera_por_definicion(ms.slice(0, k - 1)));
        expect([caso, k, r?.transicion]).toEqual([caso, k, transicion]);
      }
    }
  });
});

describe('la búsqueda en dos pasos', () => {
  it('da las mismas páginas miren pocas o muchas filas en orden antes de ir por los contactos', async () => {
    // 30 conversations; the names alternate so matches lie near and far in the order.
    for (let i = 0; i < 30; i++) {
      const nombre = i % 7 === 0 ? `Ana ${i}` : i % 2 === 0 ? `Beto ${i}` : `Carla ${i}`;
      await conversacion(servidor, { id: id_de('cv_', i), agente: i % 3 === 0 ? AG2 : AG, jid: jid_de(i), nombre, ultima: en(60 - (i % 10)) });
      if (i % 4 === 0) await mensaje(servidor, { id: id_de('msg_', i), conversacion: id_de('cv_', i), agente: i % 3 === 0 ? AG2 : AG, orden: 1 });
    }
    const paginas = async (filtro: FiltroBandeja, ventana: number) => {
      const todas: string[][] = [];
      let cursor = null;
      do {
        const r: Awaited<ReturnType<typeof lista.leer_bandeja>> = await lista.leer_bandeja(cliente, filtro, { cursor, limite: 3 }, ventana);
        todas.push(ids(r));
        cursor = r.cursor;
      } while (cursor !== null);
      return todas;
    };
    const filtros: Partial<FiltroBandeja>[] = [
      { texto: 'Ana' },
      { texto: 'Beto' },
      { texto: 'a' },
      { texto: 'nadie' },
      { texto: 'Carla', agenteIds: [AG] },
      { texto: 'e', pestana: 'en_espera' },
    ];
    for (const f of filtros) {
      const filtro = { ...TODAS, ...f };
      const amplia = await paginas(filtro, 1000);
      for (const ventana of [1, 4, 10]) expect([f, ventana, await paginas(filtro, ventana)]).toEqual([f, ventana, amplia]);
    }
    // And the wide window is the list's order itself.
    const beto = (await paginas({ ...TODAS, texto: 'Beto' }, 1000)).flat();
    const todas = (await lista.leer_bandeja(cliente, TODAS, { cursor: null, limite: 50 })).filas;
    expect(beto).toEqual(todas.filter((f) => f.nombre?.startsWith('Beto')).map((f) => f.id));
  });
});

describe('leer_fila_bandeja', () => {
  it('da la transición que trajo el mensaje: +1 al entrar en espera, 0 si ya estaba, −1 al responder', async () => {
    const cv = id_de('cv_', 1);
    await conversacion(servidor, { id: cv, agente: AG, jid: jid_de(1), ultima: en(3) });
    const pasos: [string, number, 'inbound' | 'outbound', number][] = [
      [id_de('msg_', 1), 1, 'outbound', 0],
      [id_de('msg_', 2), 2, 'inbound', 1],
      [id_de('msg_', 3), 3, 'inbound', 0],
      [id_de('msg_', 4), 4, 'outbound', -1],
    ];
    for (const [id, orden, direction, esperada] of pasos) {
      await mensaje(servidor, { id, conversacion: cv, agente: AG, orden, direction, creado: en(orden) });
      const r = await lista.leer_fila_bandeja(cliente, cv, orden);
      expect([id, r?.transicion]).toEqual([id, esperada]);
    }
    expect(await lista.leer_fila_bandeja(cliente, id_de('cv_', 9), 1)).toBeNull();
  });
});

describe('abrir, releer y marcar no leída', () => {
  it('abrir marca vista, releer no; marcar no leída dos veces sale bien las dos; lo que no existe es null o false', async () => {
    const cv = id_de('cv_', 1);
    await conversacion(servidor, { id: cv, agente: AG, jid: jid_de(1), nombre: 'Ana', ultima: en(3), automatic: false });
    const seen = async () => contar(servidor, 'SELECT seen AS n FROM lunvare_conversaciones WHERE id = ?', [cv]);

    expect(await lista.releer_conversacion(cliente, cv)).toMatchObject({ id: cv, automatic: false });
    expect(await seen()).toBe(0);
    expect(await lista.abrir_conversacion(cliente, cv, en(50))).toEqual({
      id: cv,
      contactoId: 'ct_' + cv.slice(3),
      agenteId: AG,
      nombre: 'Ana',
      jid: jid_de(1),
      automatic: false,
      ultimaInteraccion: en(3),
    });
    expect(await seen()).toBe(1);

    expect(await lista.marcar_no_leida(cliente, cv, en(60))).toBe(true);
    expect(await lista.marcar_no_leida(cliente, cv, en(61))).toBe(true);
    expect(await seen()).toBe(0);
    // The second mark wrote nothing.
    expect(await servidor.sql('SELECT updated_at FROM lunvare_conversaciones WHERE id = ?', [cv])).toEqual([{ updated_at: en(60) }]);

    expect(await lista.abrir_conversacion(cliente, 'cv_no_existe', en(70))).toBeNull();
    expect(await lista.marcar_no_leida(cliente, 'cv_no_existe', en(70))).toBe(false);
  });

  it('los catálogos: agentes vivos por creación y etiquetas por nombre sin mayúsculas, con su agente y sus usos', async () => {
    await servidor.sql('UPDATE lunvare_agentes SET deleted_at = ? WHERE id = ?', [T0, AG2]);
    await agente(servidor, id_de('ag_', 0), 'Antes', '2025-01-01T00:00:00.000Z');
    expect(await lista.agentes_bandeja(cliente)).toEqual([
      { id: id_de('ag_', 0), name: 'Antes' },
      { id: AG, name: 'Ventas' },
    ]);
    const cv = id_de('cv_', 1);
    await conversacion(servidor, { id: cv, agente: AG, jid: jid_de(1) });
    for (const [id, nombre] of [
      ['tg_b', 'bajo'],
      ['tg_a', 'Alto'],
    ]) {
      await servidor.sql('INSERT INTO lunvare_tags (id, agente_id, nombre, color, created_at, updated_at) VALUES (?, ?, ?, ?, ?, ?)', [
        id,
        AG,
        nombre,
        'menta',
        T0,
        T0,
      ]);
    }
    await servidor.sql("INSERT INTO lunvare_conversacion_tags (conversacion_id, tag_id, agente_id, created_at) VALUES (?, 'tg_b', ?, ?)", [
      cv,
      AG,
      T0,
    ]);
    const catalogo = await lista.catalogo_etiquetas(cliente);
    expect(catalogo.map((t) => [t.nombre, t.agente, t.usos])).toEqual([
      ['Alto', 'Ventas', 0],
      ['bajo', 'Ventas', 1],
    ]);
    expect(await lista.catalogo_etiquetas(cliente, AG2)).toEqual([]);
  });
});
