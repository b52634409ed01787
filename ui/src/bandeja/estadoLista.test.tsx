import { act } from 'react';
import { afterEach, describe, expect, it } from 'vitest';

import { observador_falso } from '../../pruebas/bandeja';
import { asentar, dibujar, pulsar, type Dibujo } from '../../pruebas/dibujar';
import {
  aplicar_novedad,
  DEMORA_BUSQUEDA_MS,
  DEMORA_CUENTA_MS,
  no_despues,
  useEstadoLista,
  type EstadoLista,
  type PuertoLista,
} from './estadoLista';
import type { FilaBandeja, FiltroBandeja, PaginaBandeja, ResultadoBandeja, TramoCuenta } from './lista';
import { insignia, ListaConversaciones, opciones_agentes, opciones_etiquetas } from './ListaConversaciones';

const fila = (id: string, cambios: Partial<FilaBandeja> = {}): FilaBandeja => ({
  id,
  nombre: null,
  jid: `${id}@s.whatsapp.net`,
  agenteId: 'ag1',
  automatic: true,
  seen: true,
  ultimaInteraccion: '2026-03-01T12:00:00.000Z',
  enEspera: false,
  ...cambios,
});

const FILTRO: FiltroBandeja = { pestana: 'todas', texto: '', agenteIds: null, tagIds: null };

describe('aplicar_novedad', () => {
  const filas = [fila('a'), fila('b', { enEspera: true })];
  // [case, filter, waiting count before, new row, transition, rows after, waiting count after]
  const casos: [string, Partial<FiltroBandeja>, number, FilaBandeja, number, string[], number][] = [
    ['fila nueva arriba, entra en espera', {}, 1, fila('c', { enEspera: true }), 1, ['c', 'a', 'b'], 2],
    ['fila mostrada sube al principio', {}, 1, fila('b', { enEspera: true }), 0, ['b', 'a'], 1],
    ['en espera: una respuesta saca la fila y baja el contador', { pestana: 'en_espera' }, 1, fila('b'), -1, ['a'], 0],
    ['en espera: el contador no baja de 0', { pestana: 'en_espera' }, 0, fila('b'), -1, ['a'], 0],
    ['en espera: una fila nueva que no espera no entra', { pestana: 'en_espera' }, 1, fila('c'), 0, ['a', 'b'], 1],
    ['con búsqueda, una fila no mostrada no cambia nada', { texto: 'ana' }, 1, fila('c', { enEspera: true }), 1, ['a', 'b'], 1],
    ['con etiqueta, una fila mostrada sí se mueve y cuenta', { tagIds: ['t1'] }, 1, fila('b'), -1, ['b', 'a'], 0],
    ['agente excluido: se quita la fila y no se cuenta', { agenteIds: ['ag2'] }, 1, fila('a'), 1, ['b'], 1],
    ['el contador de espera no pasa de todas', {}, 5, fila('c', { enEspera: true }), 1, ['c', 'a', 'b'], 5],
  ];
  it.each(casos)('%s', (_caso, filtro, antes, nueva, transicion, esperadas, despues) => {
    const r = aplicar_novedad({ filas, contadores: { todas: 5, enEspera: antes } }, { ...FILTRO, ...filtro }, nueva, transicion);
    expect(r.filas.map((f) => f.id)).toEqual(esperadas);
    expect(r.contadores).toEqual({ todas: 5, enEspera: despues });
  });

  // The first message of a conversation: it is new to the database, so it is counted
  // wherever the filter surely takes it in. [case, filter, counters after]
  const primeras: [string, Partial<FiltroBandeja>, { todas: number; enEspera: number }][] = [
    ['todas: cuenta la conversación y su espera', {}, { todas: 1, enEspera: 1 }],
    ['en espera: también', { pestana: 'en_espera' }, { todas: 1, enEspera: 1 }],
    ['del agente filtrado: también', { agenteIds: ['ag1'] }, { todas: 1, enEspera: 1 }],
    ['de otro agente: no', { agenteIds: ['ag2'] }, { todas: 0, enEspera: 0 }],
    ['con búsqueda no se sabe: se cuenta en la próxima lectura', { texto: 'ana' }, { todas: 0, enEspera: 0 }],
  ];
  it.each(primeras)('primer mensaje, %s', (_caso, filtro, despues) => {
    const vacia = { filas: [], contadores: { todas: 0, enEspera: 0 } };
    const r = aplicar_novedad(vacia, { ...FILTRO, ...filtro }, fila('c', { enEspera: true }), 1, true);
    expect(r.contadores).toEqual(despues);
  });

  it('sin contadores conocidos no los inventa', () => {
    expect(aplicar_novedad({ filas: [], contadores: null }, FILTRO, fila('a', { enEspera: true }), 1).contadores).toBeNull();
  });
});

it.each([
  [0, null],
  [1, '1'],
  [99, '99'],
  [100, '99+'],
  [150, '99+'],
])('insignia(%i) = %s', (n, esperada) => {
  expect(insignia(n)).toBe(esperada);
});

it.each([
  ['cv_a', 'cv_b', true],
  ['cv_b', 'cv_b', true],
  ['cv_b', 'cv_a', false],
  ['cv_', 'cv_a', true],
  ['cv_a', 'cv_', false],
  // By code point, as the database orders its texts, not by UTF-16 unit.
  ['\u{1F600}', '\uFFFD', false],
  ['\uFFFD', '\u{1F600}', true],
])('no_despues(%s, %s) = %s', (a, b, esperado) => {
  expect(no_despues(a, b)).toBe(esperado);
});

describe('las entradas de los filtros', () => {
  const TEXTOS = { todas: 'Todas las etiquetas', ilegible: 'Etiqueta que no se pudo leer' };
  const tag = (id: string, nombre: string, agente: string | null, agenteId = 'ag1') => ({ id, nombre, agente, agenteId });
  const tags = [tag('t1', 'VIP', 'Uno'), tag('t2', 'طلب عاجل', null, 'ag2')];
  // [case, several agents, chosen tag, entries as [value, text, written by the business]]
  const casos: [string, boolean, string, [string, string, boolean][]][] = [
    ['un agente: sólo el nombre', false, '', [['', 'Todas las etiquetas', false], ['t1', 'VIP', true], ['t2', 'طلب عاجل', true]]],
    [
      'varios agentes: el nombre y el del agente, o su id si no lo tiene',
      true,
      't1',
      [['', 'Todas las etiquetas', false], ['t1', 'VIP · Uno', true], ['t2', 'طلب عاجل · ag2', true]],
    ],
    [
      'una etiqueta elegida que ya no está se muestra como ilegible',
      false,
      't9',
      [['', 'Todas las etiquetas', false], ['t9', 'Etiqueta que no se pudo leer', false], ['t1', 'VIP', true], ['t2', 'طلب عاجل', true]],
    ],
  ];
  it.each(casos)('%s', (_caso, varios, elegida, esperadas) => {
    expect(opciones_etiquetas(tags, varios, elegida, TEXTOS).map((o) => [o.valor, o.texto, o.ajena])).toEqual(esperadas);
  });

  it('los agentes, por su nombre, después de «todos»', () => {
    expect(opciones_agentes([{ id: 'ag1', name: 'Ventas' }], 'Todos los agentes')).toEqual([
      { valor: '', texto: 'Todos los agentes', ajena: false },
      { valor: 'ag1', texto: 'Ventas', ajena: true },
    ]);
  });
});

/** A port whose reads and counts wait until the test answers them, each with what it asked for. */
function puerto_manual() {
  const pedidos: { filtro: FiltroBandeja; pagina: PaginaBandeja; responder(r: ResultadoBandeja): void; fallar(e: string): void }[] = [];
  const conteos: { filtro: FiltroBandeja; desde: string | null; responder(r: TramoCuenta): void; fallar(e: string): void }[] = [];
  const marcadas: string[] = [];
  let etiquetas = [{ id: 't1', nombre: 'VIP', color: null, agenteId: 'ag1', agente: 'Uno', usos: 1 }];
  const puerto: PuertoLista = {
    leer: (filtro, pagina) =>
      new Promise((ok, mal) => pedidos.push({ filtro, pagina, responder: ok, fallar: (e) => mal(new Error(e)) })),
    contar: (filtro, desde) =>
      new Promise((ok, mal) => conteos.push({ filtro, desde, responder: ok, fallar: (e) => mal(new Error(e)) })),
    agentes: async () => [
      { id: 'ag1', name: 'Uno' },
      { id: 'ag2', name: 'Dos' },
    ],
    marcarNoLeida: async (id) => {
      marcadas.push(id);
      return true;
    },
    etiquetas: async () => etiquetas,
  };
  return { puerto, pedidos, conteos, marcadas, fijarEtiquetas: (e: typeof etiquetas) => (etiquetas = e) };
}

const pagina = (ids: string[], hayMas: boolean): ResultadoBandeja => ({
  filas: ids.map((id) => fila(id)),
  hayMas,
  cursor: hayMas ? { actividad: '2026-03-01T12:00:00.000Z', id: ids[ids.length - 1] } : null,
});
const tramo = (todas: number, enEspera: number, siguiente: string | null = null): TramoCuenta => ({
  contadores: { todas, enEspera },
  siguiente,
});
const pausa = (ms: number) => act(() => new Promise<void>((ok) => setTimeout(ok, ms)));

const serie = (desde: number, n: number) => Array.from({ length: n }, (_, i) => `cv${String(desde + i).padStart(3, '0')}`);

describe('EstadoLista con su panel', () => {
  let d: Dibujo | null = null;
  afterEach(async () => {
    await d?.cerrar();
    d = null;
  });

  async function montar(puerto: PuertoLista) {
    const ref: { estado: EstadoLista | null } = { estado: null };
    function Prueba() {
      const estado = useEstadoLista(puerto);
      ref.estado = estado;
      return <ListaConversaciones estado={estado} activaId={null} alElegir={() => {}} />;
    }
    d = await dibujar(<Prueba />);
    return ref;
  }

  it('al actualizar relee tantas filas como se ven (47), y "cargar más" agrega solo las que faltan', async () => {
    const vista = observador_falso();
    const m = puerto_manual();
    const ref = await montar(m.puerto);
    expect(d!.raiz.textContent).toContain('Leyendo la bandeja…');
    expect(m.pedidos.map((p) => p.pagina)).toEqual([{ cursor: null, limite: 20 }]);
    expect(m.conteos.map((c) => c.desde)).toEqual([null]);
    await act(async () => m.pedidos[0].responder(pagina(serie(0, 20), true)));
    expect(d!.por('cargar-mas')?.textContent).toBe('Cargar 20 más');
    // The rows come before their counters.
    expect(d!.por('lista-pie')?.textContent).toBe('Mostrando 20 de —');
    await act(async () => m.conteos[0].responder(tramo(60, 3)));
    expect(d!.por('lista-pie')?.textContent).toBe('Mostrando 20 de 60');
    expect(d!.por('insignia-todas')?.textContent).toBe('60');

    await pulsar(d!.por('cargar-mas'));
    expect(d!.por('cargar-mas')?.textContent).toBe('Cargando…');
    expect(m.pedidos[1].pagina).toEqual({ cursor: { actividad: '2026-03-01T12:00:00.000Z', id: 'cv019' }, limite: 20 });
    // The next page repeats one row already shown: it is not shown twice.
    await act(async () => m.pedidos[1].responder(pagina(serie(19, 21), true)));
    // Scrolled into view, its item loads the next page by itself.
    await act(async () => vista.mostrar(d!.por('cargar-mas')!.parentElement));
    expect(m.pedidos).toHaveLength(3);
    await act(async () => m.pedidos[2].responder(pagina(serie(40, 7), false)));
    expect(ref.estado!.conversations).toHaveLength(47);
    expect(d!.por('lista-pie')?.textContent).toBe('Mostrando 47 de 60 · no hay más');
    expect(d!.por('cargar-mas')).toBeNull();
    // Loading more counts nothing again.
    expect(m.conteos).toHaveLength(1);

    // Two refreshes in a row: two reads, one count once the pause is over; the old
    // counters stay meanwhile.
    await pulsar(d!.por('lista-actualizar'));
    await pulsar(d!.por('lista-actualizar'));
    expect(m.pedidos.slice(3).map((p) => p.pagina)).toEqual([
      { cursor: null, limite: 47 },
      { cursor: null, limite: 47 },
    ]);
    expect(m.conteos).toHaveLength(1);
    await pausa(DEMORA_CUENTA_MS + 100);
    expect(m.conteos).toHaveLength(2);
    // A failed read keeps the rows and shows its error; the next success clears it.
    await act(async () => m.pedidos[4].fallar('execute: database is locked'));
    expect(d!.por('lista-error')?.textContent).toBe('No se pudo leer la bandeja: execute: database is locked');
    expect(ref.estado!.conversations).toHaveLength(47);
    expect(d!.por('lista-pie')?.textContent).toBe('Mostrando 47 de 60 · no hay más');
    await act(async () => m.conteos[1].responder(tramo(61, 4)));
    expect(d!.por('lista-pie')?.textContent).toBe('Mostrando 47 de 61 · no hay más');
  });

  it('la búsqueda espera a que se deje de escribir, y una respuesta vieja se descarta', async () => {
    const m = puerto_manual();
    const ref = await montar(m.puerto);
    await act(async () => m.pedidos[0].responder(pagina(serie(0, 3), false)));
    await act(async () => m.conteos[0].responder(tramo(3, 0)));
    await act(async () => ref.estado!.setSearchTerm('a'));
    await act(async () => ref.estado!.setSearchTerm('an'));
    expect(m.pedidos).toHaveLength(1);
    await pausa(DEMORA_BUSQUEDA_MS + 100);
    expect(m.pedidos.slice(1).map((p) => p.filtro.texto)).toEqual(['an']);
    expect(m.conteos.slice(1).map((c) => c.filtro.texto)).toEqual(['an']);
    // Another filter's counters are not known until it is counted.
    expect(ref.estado!.totalConversations).toBeNull();

    await act(async () => ref.estado!.setSearchTerm(' ana '));
    await pausa(DEMORA_BUSQUEDA_MS + 100);
    expect(m.pedidos.slice(2).map((p) => p.filtro.texto)).toEqual(['ana']);
    await act(async () => m.pedidos[2].responder(pagina(['ana'], false)));
    await act(async () => m.conteos[2].responder(tramo(1, 0)));
    await act(async () => m.pedidos[1].responder(pagina(['a1', 'a2'], false)));
    await act(async () => m.conteos[1].responder(tramo(2, 0)));
    expect(ref.estado!.conversations.map((f) => f.id)).toEqual(['ana']);
    expect(ref.estado!.totalConversations).toBe(1);

    await act(async () => ref.estado!.setSearchTerm('zz'));
    await pausa(DEMORA_BUSQUEDA_MS + 100);
    await act(async () => m.pedidos[3].responder(pagina([], false)));
    await act(async () => m.conteos[3].responder(tramo(0, 0)));
    expect(d!.por('lista-vacia')?.textContent).toBe('Ninguna conversación coincide con el filtro.');
    expect(d!.por('insignia-todas')).toBeNull();
  });

  it('cuenta por tramos: la pestaña no recuenta, y una novedad entra en lo ya contado y no en lo que falta', async () => {
    const m = puerto_manual();
    const ref = await montar(m.puerto);
    await act(async () => m.pedidos[0].responder(pagina(['cv_c', 'cv_y'], false)));
    await act(async () => m.conteos[0].responder(tramo(10, 2, 'cv_m')));
    expect(m.conteos.map((c) => c.desde)).toEqual([null, 'cv_m']);
    expect(ref.estado!.inboxCounters).toBeNull();
    await act(async () => {
      // Counted already: its change goes into the count.
      ref.estado!.aplicarNovedad(fila('cv_c', { enEspera: true }), 1);
      // A conversation new to the database, in the counted part: it is one more.
      ref.estado!.aplicarNovedad(fila('cv_b', { enEspera: true }), 1, true);
      // Still to be counted: the count will see it as it is now.
      ref.estado!.aplicarNovedad(fila('cv_y', { enEspera: true }), 1);
      ref.estado!.aplicarNovedad(fila('cv_z'), 0, true);
    });
    await act(async () => m.conteos[1].responder(tramo(5, 1)));
    expect(ref.estado!.inboxCounters).toEqual({ todas: 16, enEspera: 5 });
    // Then novelties move the known counters.
    await act(async () => ref.estado!.selectNewConversation(fila('cv_c')));
    expect(ref.estado!.inboxCounters).toEqual({ todas: 16, enEspera: 4 });

    await act(async () => ref.estado!.setActiveTab('en_espera'));
    expect(m.pedidos.at(-1)!.filtro.pestana).toBe('en_espera');
    expect(m.conteos).toHaveLength(2);
    expect(ref.estado!.totalConversations).toBe(4);

    // Another agent: unknown counters, counted at once, and a failed stretch says why.
    await act(async () => ref.estado!.applyFilters(['ag2']));
    expect(ref.estado!.inboxCounters).toBeNull();
    expect(m.conteos.at(-1)!.filtro.agenteIds).toEqual(['ag2']);
    await act(async () => m.conteos.at(-1)!.fallar('next: interrupted'));
    expect(d!.por('lista-error')?.textContent).toBe('No se pudo leer la bandeja: next: interrupted');
    expect(ref.estado!.inboxCounters).toBeNull();
  });

  it('el filtro de etiqueta se poda a las que siguen existiendo, y marcar no leída relee', async () => {
    const m = puerto_manual();
    const ref = await montar(m.puerto);
    await act(async () => m.pedidos[0].responder(pagina(['cv1'], false)));
    await asentar();
    // Two agents: each tag says whose it is.
    expect([...d!.por('filtro-etiqueta')!.querySelectorAll('option')].map((o) => o.textContent)).toEqual([
      'Todas las etiquetas',
      'VIP · Uno',
    ]);
    // The names the business wrote keep their own direction; the list's tooltip is the
    // entry it shows, whole however narrow the list.
    expect([...d!.por('filtro-etiqueta')!.querySelectorAll('option')].map((o) => o.getAttribute('dir'))).toEqual([null, 'auto']);
    expect(d!.por('filtro-etiqueta')!.title).toBe('Todas las etiquetas');
    await act(async () => ref.estado!.filtrarPorTag(['t1']));
    expect(m.pedidos[1].filtro.tagIds).toEqual(['t1']);
    expect(d!.por('filtro-etiqueta')!.title).toBe('VIP · Uno');
    await act(async () => m.pedidos[1].responder(pagina(['cv1'], false)));

    m.fijarEtiquetas([]);
    await pulsar(d!.por('marcar-no-leida-cv1'));
    await asentar();
    expect(m.marcadas).toEqual(['cv1']);
    expect(ref.estado!.selectedTagIds).toBeNull();
    expect(m.pedidos.at(-1)!.filtro.tagIds).toBeNull();
  });
});
