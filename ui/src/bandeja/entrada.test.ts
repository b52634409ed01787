import { beforeEach, describe, expect, it, vi } from 'vitest';

import { agente, conversacion, en, hasta, id_de, jid_de, mensaje } from '../../pruebas/bandeja';
import type { ServidorComandos } from '../../pruebas/servidor_comandos';
import { servidor_por_prueba } from '../../pruebas/servidor_por_prueba';
import type { ClienteDb } from '../datos/cliente_db';
import {
  BusEntrada,
  BuzonConversaciones,
  EVENTO_TRANSPORTE,
  escuchar_transporte,
  leer_carga,
  type AvisoEntrada,
  type EntregaBuzon,
} from './entrada';
import type { MensajeHilo } from './mensajes';

describe('leer_carga', () => {
  it.each([
    [{ conversacionId: 'c1', mensajeId: 'm1' }, { conversacionId: 'c1', mensajeId: 'm1' }],
    [{ conversacionId: 'c1', mensajeId: 'm1', clase: null }, { conversacionId: 'c1', mensajeId: 'm1' }],
    [
      { conversacionId: 'c1', mensajeId: 'm1', clase: 'actualizado' },
      { conversacionId: 'c1', mensajeId: 'm1', clase: 'actualizado' },
    ],
    [{ conversacionId: 'c1', mensajeId: 'm1', clase: 'nuevo' }, null],
    [{ conversacionId: 'c1', mensajeId: '' }, null],
    [{ conversacionId: 'c1' }, null],
    [{ conversacionId: 7, mensajeId: 'm1' }, null],
    [null, null],
    ['{"conversacionId":"c1","mensajeId":"m1"}', null],
    [[{ conversacionId: 'c1', mensajeId: 'm1' }], null],
  ])('%j → %j', (carga, esperada) => {
    expect(leer_carga(carga)).toEqual(esperada);
  });
});

describe('escuchar_transporte', () => {
  function escuchador_manual() {
    const dejar = vi.fn(async () => {});
    let completar: (d: () => Promise<void>) => void = () => {};
    let fn: (c: unknown) => void = () => {};
    const escuchador = vi.fn((_e: string, f: (c: unknown) => void) => {
      fn = f;
      return new Promise<() => Promise<void>>((ok) => (completar = ok));
    });
    return { dejar, escuchador, completar: () => completar(dejar), emitir: (c: unknown) => fn(c) };
  }

  it('parado antes de que termine el registro, se da de baja en cuanto termina y no entrega nada', async () => {
    const m = escuchador_manual();
    const recibidas: unknown[] = [];
    const parar = escuchar_transporte((c) => recibidas.push(c), m.escuchador);
    expect(m.escuchador).toHaveBeenCalledWith(EVENTO_TRANSPORTE, expect.any(Function));
    parar();
    m.emitir({ conversacionId: 'c1', mensajeId: 'm1' });
    m.completar();
    await Promise.resolve();
    await Promise.resolve();
    expect(m.dejar).toHaveBeenCalledTimes(1);
    expect(recibidas).toEqual([]);
  });

  it('entrega solo las cargas bien formadas y se da de baja al parar; un registro fallido se ignora', async () => {
    const m = escuchador_manual();
    const recibidas: unknown[] = [];
    const parar = escuchar_transporte((c) => recibidas.push(c), m.escuchador);
    m.completar();
    await Promise.resolve();
    m.emitir({ conversacionId: 'c1', mensajeId: 'm1', clase: 'nuevo' });
    m.emitir({ conversacionId: 'c1', mensajeId: 'm1' });
    parar();
    parar();
    expect(m.dejar).toHaveBeenCalledTimes(1);
    expect(recibidas).toEqual([{ conversacionId: 'c1', mensajeId: 'm1' }]);

    const parar_fallido = escuchar_transporte(() => {}, () => Promise.reject(new Error('sin puente')));
    await Promise.resolve();
    expect(() => parar_fallido()).not.toThrow();
  });
});

const aviso = (n: number): AvisoEntrada => ({
  tipo: 'delivery_status_update',
  conversacionId: 'c1',
  mensaje: { id: `m${n}` } as MensajeHilo,
});

describe('BusEntrada', () => {
  it('reparte sobre una copia: quien se suscribe o se da de baja durante una entrega no la altera, y quien lanza no detiene al resto', () => {
    const bus = new BusEntrada();
    const vistos: string[] = [];
    let baja_c: () => void = () => {};
    bus.suscribir((a) => {
      vistos.push(`a:${a.mensaje.id}`);
      throw new Error('suscriptor roto');
    });
    bus.suscribir((a) => {
      vistos.push(`b:${a.mensaje.id}`);
      baja_c();
      bus.suscribir((x) => vistos.push(`d:${x.mensaje.id}`));
    });
    baja_c = bus.suscribir((a) => vistos.push(`c:${a.mensaje.id}`));
    bus.publicar(aviso(1));
    expect(vistos).toEqual(['a:m1', 'b:m1', 'c:m1']);
    vistos.length = 0;
    bus.publicar(aviso(2));
    expect(vistos).toEqual(['a:m2', 'b:m2', 'd:m2']);
  });
});

describe('BuzonConversaciones', () => {
  const entrega = (id: string): EntregaBuzon => ({ clase: 'nuevo', mensaje: { id } as MensajeHilo });

  it('guarda en orden lo que llega sin suscriptor y se lo da al suscribirse; la baja de un manejador reemplazado no quita al nuevo', () => {
    const buzon = new BuzonConversaciones();
    buzon.entregar('c1', entrega('m1'));
    buzon.entregar('c1', entrega('m2'));
    buzon.entregar('c2', entrega('x1'));
    const primero: string[] = [];
    const baja_primero = buzon.suscribir('c1', (e) => primero.push(e.mensaje.id));
    expect(primero).toEqual(['m1', 'm2']);

    const segundo: string[] = [];
    buzon.suscribir('c1', (e) => segundo.push(e.mensaje.id));
    baja_primero();
    buzon.entregar('c1', entrega('m3'));
    expect([primero, segundo]).toEqual([['m1', 'm2'], ['m3']]);

    // c2's queue waited untouched; a queue is handed over once.
    const de_c2: string[] = [];
    const baja_c2 = buzon.suscribir('c2', (e) => de_c2.push(e.mensaje.id));
    baja_c2();
    buzon.suscribir('c2', (e) => de_c2.push(e.mensaje.id));
    expect(de_c2).toEqual(['x1']);
  });
});

describe('avisos contra el programa', () => {
  const servidor_actual = servidor_por_prueba();
  let servidor: ServidorComandos;
  let cliente: ClienteDb;
  const AG = id_de('ag_', 1);
  const CV = id_de('cv_', 1);

  beforeEach(async () => {
    servidor = servidor_actual();
    cliente = await (await import('../datos/abrir_base')).abrir_base();
    await agente(servidor, AG);
    await conversacion(servidor, { id: CV, agente: AG, jid: jid_de(1), nombre: 'Ana', ultima: en(2) });
  });

  it('un mensaje nuevo publica el mensaje, la fila y su transición; lo que no está en la base no publica nada', async () => {
    const { avisar_mensaje_nuevo, avisar_actualizado } = await import('./entrada');
    const bus = new BusEntrada();
    const avisos: AvisoEntrada[] = [];
    bus.suscribir((a) => avisos.push(a));
    await mensaje(servidor, { id: id_de('msg_', 1), conversacion: CV, agente: AG, orden: 1, direction: 'outbound', creado: en(1) });
    await mensaje(servidor, { id: id_de('msg_', 2), conversacion: CV, agente: AG, orden: 2, creado: en(2), content: 'hola' });
    await mensaje(servidor, { id: id_de('msg_', 3), conversacion: CV, agente: AG, orden: 3, creado: en(3) });

    expect(await avisar_mensaje_nuevo(cliente, { conversacionId: CV, mensajeId: id_de('msg_', 2) }, bus)).toBe(true);
    expect(await avisar_mensaje_nuevo(cliente, { conversacionId: CV, mensajeId: id_de('msg_', 3) }, bus)).toBe(true);
    expect(await avisar_mensaje_nuevo(cliente, { conversacionId: CV, mensajeId: 'msg_no_esta' }, bus)).toBe(false);
    // A message of another conversation is not this conversation's.
    expect(await avisar_mensaje_nuevo(cliente, { conversacionId: id_de('cv_', 2), mensajeId: id_de('msg_', 2) }, bus)).toBe(false);
    expect(await avisar_actualizado(cliente, { conversacionId: CV, mensajeId: id_de('msg_', 1) }, bus)).toBe(true);
    expect(await avisar_actualizado(cliente, { conversacionId: CV, mensajeId: 'msg_no_esta' }, bus)).toBe(false);

    expect(avisos.map((a) => [a.tipo, a.mensaje.id, a.tipo === 'mensaje_nuevo' ? a.transicion : null])).toEqual([
      ['mensaje_nuevo', id_de('msg_', 2), 1],
      ['mensaje_nuevo', id_de('msg_', 3), 0],
      ['delivery_status_update', id_de('msg_', 1), null],
    ]);
    const primero = avisos[0];
    expect(primero.tipo === 'mensaje_nuevo' && primero.fila).toMatchObject({ id: CV, nombre: 'Ana', enEspera: true });
    expect(primero.mensaje).toMatchObject({ content: 'hola', direction: 'inbound', orden: 2 });

    // A failing read publishes nothing and reports false.
    servidor.fallas.push(() => 'database is locked');
    expect(await avisar_mensaje_nuevo(cliente, { conversacionId: CV, mensajeId: id_de('msg_', 3) }, bus)).toBe(false);
    expect(avisos).toHaveLength(3);
  });

  it('conectar_entrada escucha solo con la base abierta: parado antes no deja oyente; abierta, cada evento es un aviso', async () => {
    const { conectar_entrada } = await import('./entrada');
    const bus = new BusEntrada();
    const avisos: AvisoEntrada[] = [];
    bus.suscribir((a) => avisos.push(a));

    let abrir_ya: (c: ClienteDb) => void = () => {};
    const parar_temprano = conectar_entrada(() => new Promise((ok) => (abrir_ya = ok)), undefined, bus);
    parar_temprano();
    abrir_ya(cliente);
    await new Promise((r) => setTimeout(r, 20));
    expect(servidor.oyentes(EVENTO_TRANSPORTE)).toBe(0);

    const parar = conectar_entrada(async () => cliente, undefined, bus);
    await hasta(() => expect(servidor.oyentes(EVENTO_TRANSPORTE)).toBe(1));
    await mensaje(servidor, { id: id_de('msg_', 1), conversacion: CV, agente: AG, orden: 1, creado: en(1) });
    servidor.emitir(EVENTO_TRANSPORTE, { conversacionId: CV, mensajeId: id_de('msg_', 1), clase: 'nuevo' });
    servidor.emitir(EVENTO_TRANSPORTE, { conversacionId: CV, mensajeId: id_de('msg_', 1) });
    servidor.emitir(EVENTO_TRANSPORTE, { conversacionId: CV, mensajeId: id_de('msg_', 1), clase: 'actualizado' });
    await hasta(() => expect(avisos.map((a) => a.tipo)).toEqual(['mensaje_nuevo', 'delivery_status_update']));
    parar();
    await hasta(() => expect(servidor.oyentes(EVENTO_TRANSPORTE)).toBe(0));

    // A database that fails to open is ignored: no listener, nothing thrown.
    const parar_fallida = conectar_entrada(() => Promise.reject(new Error('7a: sin llavero')), undefined, bus);
    await new Promise((r) => setTimeout(r, 20));
    expect(servidor.oyentes(EVENTO_TRANSPORTE)).toBe(0);
    parar_fallida();
  });
});
