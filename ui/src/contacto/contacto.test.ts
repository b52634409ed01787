import { afterEach, beforeEach, describe, expect, it } from 'vitest';

import { ServidorComandos } from '../../pruebas/servidor_comandos';
import { ClienteDb } from '../datos/cliente_db';
import { migrar } from '../datos/migrar';
import { MIGRACIONES } from '../migraciones';
import { cambiar_automatico } from './automatico';
import { cambiar_etiquetas, type OperacionEtiqueta, type ResultadoEtiquetas } from './etiquetas';
import { escribir_ficha } from './ficha';
import { puerto_ficha, puerto_tags } from './puertos';

let servidor: ServidorComandos;
let db: ClienteDb;
const T = '2026-01-01T00:00:00.000Z';
const AHORA = '2026-03-04T05:06:07.089Z';
const AG = '5b1c7e2a-3d4f-4a6b-9c8d-1e2f3a4b5c6d';
const OTRO = '8e7d6c5b-4a39-4281-b7c6-d5e4f3a2b1c0';
const jid = (i: number) => `54911${String(4000000 + i).padStart(8, '0')}@s.whatsapp.net`;
const CV = ['conv-0001-4a6b-9c8d-1e2f3a4b5c6d', 'conv-0002-4a6b-9c8d-1e2f3a4b5c6d', 'conv-0003-4a6b-9c8d-1e2f3a4b5c6d'];

beforeEach(async () => {
  servidor = await ServidorComandos.arrancar();
  servidor.instalar();
  db = new ClienteDb();
  await migrar(db, MIGRACIONES);
  for (const [id, nombre] of [
    [AG, 'Ventas'],
    [OTRO, 'Soporte'],
  ]) {
    await servidor.sql("INSERT INTO lunvare_agentes (id, name, cli, created_at, updated_at) VALUES (?, ?, 'claude', ?, ?)", [id, nombre, T, T]);
  }
  for (const [i, cv] of CV.entries()) {
    await servidor.sql('INSERT INTO lunvare_contactos (id, jid, name, phone, created_at, updated_at) VALUES (?, ?, ?, ?, ?, ?)', [
      `ct-${cv}`,
      jid(i),
      i === 0 ? 'Marta Gómez' : null,
      i === 0 ? '+54 9 11 4000-0000' : null,
      T,
      T,
    ]);
    await servidor.sql(
      'INSERT INTO lunvare_conversaciones (id, contacto_id, agente_id, last_interaction_at, created_at, updated_at) VALUES (?, ?, ?, ?, ?, ?)',
      [cv, `ct-${cv}`, AG, T, T, T],
    );
  }
  for (let i = 1; i <= 2; i++) {
    await servidor.sql(
      "INSERT INTO lunvare_mensajes (id, conversacion_id, agente_id, direction, orden, created_at, updated_at) VALUES (?, ?, ?, 'inbound', ?, ?, ?)",
      [`m${i}-${CV[0]}`, CV[0], AG, i, T, T],
    );
  }
});

afterEach(async () => {
  await servidor.cerrar();
});

const etiqueta = (id: string, nombre: string, color: string | null = null, agente = AG) =>
  servidor.sql('INSERT INTO lunvare_tags (id, agente_id, nombre, color, created_at, updated_at) VALUES (?, ?, ?, ?, ?, ?)', [
    id,
    agente,
    nombre,
    color,
    T,
    T,
  ]);
const pegar = (cv: string, tag: string) =>
  servidor.sql('INSERT INTO lunvare_conversacion_tags (conversacion_id, tag_id, agente_id, created_at) VALUES (?, ?, ?, ?)', [cv, tag, AG, T]);
const operar = (op: OperacionEtiqueta, cv = CV[0]) => cambiar_etiquetas(db, cv, op, AHORA);
const escrituras = () => servidor.sentencias().filter((s) => /^\s*(insert|update|delete)/i.test(s));

describe('la ficha del contacto', () => {
  it('lee lo que se guarda del contacto y de su conversación', async () => {
    expect(await puerto_ficha(async () => db).leer(CV[0])).toEqual({
      contactoId: `ct-${CV[0]}`,
      conversacionId: CV[0],
      nombre: 'Marta Gómez',
      jid: jid(0),
      canal: 'whatsapp',
      telefono: '+54 9 11 4000-0000',
      whatsapp: null,
      email: null,
      observacion: null,
      contactoDesde: T,
      fichaActualizada: T,
      agenteId: AG,
      agente: 'Ventas',
      automatic: true,
      ultimaInteraccion: T,
      mensajes: 2,
    });
    expect(await puerto_ficha(async () => db).leer('no-existe-0000-4000-8000-000000000000')).toBeNull();
  });

  it('renombrar a blancos guarda NULL; la observación se guarda recortada; una conversación que no está da null', async () => {
    expect(await escribir_ficha(db, CV[0], 'nombre', '   \t ', AHORA)).toMatchObject({ nombre: null, fichaActualizada: AHORA });
    expect(await escribir_ficha(db, CV[0], 'observacion', '  Pide factura A.  ', AHORA)).toMatchObject({ observacion: 'Pide factura A.' });
    expect(await servidor.sql('SELECT name, description, updated_at FROM lunvare_contactos WHERE id = ?', [`ct-${CV[0]}`])).toEqual([
      { name: null, description: 'Pide factura A.', updated_at: AHORA },
    ]);
    expect(await escribir_ficha(db, 'no-existe-0000-4000-8000-000000000000', 'nombre', 'X', AHORA)).toBeNull();
  });
});

describe('las etiquetas', () => {
  it('«Urgente» frente a una «urgente» del mismo agente se rechaza citando «Urgente», sin escribir nada', async () => {
    await etiqueta('t-urgente', 'urgente', 'coral');
    servidor.ordenes.length = 0;
    const r = await operar({ tipo: 'crear', id: 't-nueva', nombre: '  Urgente ', color: null });
    expect(r).toMatchObject({ estado: 'rechazado', motivo: 'este agente ya tiene una etiqueta «Urgente»' });
    expect((r as Extract<ResultadoEtiquetas, { estado: 'rechazado' }>).tags.catalogo.map((t) => t.nombre)).toEqual(['urgente']);
    expect(escrituras()).toEqual([]);
    // Another agent's tag of the same name is no clash.
    await etiqueta('t-otro', 'Mayorista', null, OTRO);
    expect(await operar({ tipo: 'crear', id: 't-may', nombre: 'Mayorista', color: 'menta' })).toMatchObject({ estado: 'ok' });
  });

  it.each<[string, string, string | null, string | null]>([
    ['un nombre en blanco', '   ', null, 'la etiqueta necesita un nombre'],
    ['41 caracteres', 'x'.repeat(41), null, 'el nombre no puede pasar de 40 caracteres'],
    ['40 caracteres', `  ${'ñ'.repeat(40)}  `, 'lila', null],
    ['un color fuera de la paleta', 'VIP', 'rojo', 'ese color no está en la paleta'],
  ])('crear con %s', async (_caso, nombre, color, motivo) => {
    const r = await operar({ tipo: 'crear', id: 't-nueva', nombre, color });
    if (motivo === null) {
      expect(r).toMatchObject({ estado: 'ok' });
      expect(await servidor.sql('SELECT id, agente_id, nombre, color, created_at, updated_at FROM lunvare_tags')).toEqual([
        { id: 't-nueva', agente_id: AG, nombre: nombre.trim(), color, created_at: AHORA, updated_at: AHORA },
      ]);
    } else {
      expect(r).toMatchObject({ estado: 'rechazado', motivo });
      expect(await servidor.sql('SELECT id FROM lunvare_tags')).toEqual([]);
    }
  });

  it('pegar y despegar: lo que ya está así no escribe nada, y una etiqueta de otro agente no se toca', async () => {
    await etiqueta('t-a', 'Cliente nuevo', 'cielo');
    await etiqueta('t-ajena', 'Ajena', null, OTRO);
    const r = await operar({ tipo: 'aplicar', tagId: 't-a' });
    expect(r).toMatchObject({ estado: 'ok', tags: { aplicados: [{ id: 't-a', nombre: 'Cliente nuevo', color: 'cielo', aplicadoEl: AHORA }] } });
    servidor.ordenes.length = 0;
    expect(await operar({ tipo: 'aplicar', tagId: 't-a' })).toMatchObject({ estado: 'ok' });
    expect(await operar({ tipo: 'quitar', tagId: 't-ajena' })).toMatchObject({ estado: 'ok' });
    expect(escrituras()).toEqual([]);
    for (const op of [
      { tipo: 'aplicar', tagId: 't-ajena' },
      { tipo: 'editar', tagId: 't-ajena', nombre: 'Mía', color: null },
      { tipo: 'borrar', tagId: 't-ajena' },
    ] as OperacionEtiqueta[]) {
      expect(await operar(op)).toMatchObject({ estado: 'rechazado', motivo: 'esa etiqueta no es de este agente' });
    }
    expect(escrituras()).toEqual([]);
    expect(await operar({ tipo: 'quitar', tagId: 't-a' })).toMatchObject({ estado: 'ok', tags: { aplicados: [] } });
  });

  it('editar cambia nombre y color y choca sólo con otra etiqueta, no consigo misma', async () => {
    await etiqueta('t-a', 'promo');
    await etiqueta('t-b', 'Reclamo');
    expect(await operar({ tipo: 'editar', tagId: 't-a', nombre: 'PROMO', color: 'ambar' })).toMatchObject({
      estado: 'ok',
      tags: { catalogo: [{ id: 't-a', nombre: 'PROMO', color: 'ambar' }, { id: 't-b' }] },
    });
    expect(await operar({ tipo: 'editar', tagId: 't-a', nombre: 'reclamo', color: null })).toMatchObject({
      estado: 'rechazado',
      motivo: 'este agente ya tiene una etiqueta «reclamo»',
    });
  });

  it('borrar una etiqueta puesta en tres conversaciones no deja ninguna fila que la pegue', async () => {
    await etiqueta('t-vip', 'VIP', 'lila');
    await etiqueta('t-otra', 'Otra');
    for (const cv of CV) await pegar(cv, 't-vip');
    await pegar(CV[1], 't-otra');
    const antes = await puerto_tags(async () => db).leer(CV[0]);
    expect(antes?.catalogo.find((t) => t.id === 't-vip')?.usos).toBe(3);
    const r = await operar({ tipo: 'borrar', tagId: 't-vip' });
    expect(r).toMatchObject({ estado: 'ok', tags: { aplicados: [], catalogo: [{ id: 't-otra', usos: 1 }] } });
    expect(await servidor.sql("SELECT conversacion_id FROM lunvare_conversacion_tags WHERE tag_id = 't-vip'")).toEqual([]);
    expect(await servidor.sql('SELECT tag_id FROM lunvare_conversacion_tags')).toEqual([{ tag_id: 't-otra' }]);
  });

  it('un color guardado fuera de la paleta se lee sin color; el orden no distingue mayúsculas', async () => {
    await etiqueta('t-1', 'zeta', 'rojo');
    await etiqueta('t-2', 'Alfa', 'menta');
    await etiqueta('t-3', 'beta');
    await pegar(CV[0], 't-1');
    const tags = await puerto_tags(async () => db).leer(CV[0]);
    expect(tags?.catalogo.map((t) => [t.nombre, t.color, t.agente])).toEqual([
      ['Alfa', 'menta', 'Ventas'],
      ['beta', null, 'Ventas'],
      ['zeta', null, 'Ventas'],
    ]);
    expect(tags?.aplicados).toEqual([{ id: 't-1', nombre: 'zeta', color: null, aplicadoEl: T }]);
  });

  it('una conversación que no está da "ausente"', async () => {
    expect(await operar({ tipo: 'crear', id: 't-x', nombre: 'X', color: null }, 'no-existe-0000-4000-8000-000000000000')).toEqual({
      estado: 'ausente',
    });
    expect(await puerto_tags(async () => db).leer('no-existe-0000-4000-8000-000000000000')).toBeNull();
  });
});

describe('cambiar_automatico', () => {
  const seq = async () =>
    ((await servidor.sql('SELECT automatic, automatic_seq, updated_at FROM lunvare_conversaciones WHERE id = ?', [CV[0]])) as unknown[])[0];

  it('apagar sube automatic_seq en uno; pedir el mismo estado no escribe; una conversación que no está da "ausente"', async () => {
    expect(await seq()).toEqual({ automatic: 1, automatic_seq: 0, updated_at: T });
    expect(await cambiar_automatico(db, CV[0], false, AHORA)).toEqual({
      estado: 'ok',
      valor: { conversacionId: CV[0], agenteId: AG, automatic: false, seq: 1 },
    });
    expect(await seq()).toEqual({ automatic: 0, automatic_seq: 1, updated_at: AHORA });
    servidor.ordenes.length = 0;
    expect(await cambiar_automatico(db, CV[0], false, '2027-01-01T00:00:00.000Z')).toMatchObject({ estado: 'ok', valor: { seq: 1 } });
    expect(escrituras()).toEqual([]);
    expect(await cambiar_automatico(db, CV[0], true, AHORA)).toMatchObject({ estado: 'ok', valor: { automatic: true, seq: 2 } });
    expect(await cambiar_automatico(db, 'no-existe-0000-4000-8000-000000000000', false, AHORA)).toEqual({ estado: 'ausente' });
  });

  it('un fallo de la base es el resultado "error" con su texto, y no queda nada a medias', async () => {
    servidor.fallas.push((o) => (o.cmd === 'lunvare_db_execute' && /^UPDATE lunvare_conversaciones/.test(String(o.args.sql)) ? 'disco lleno' : null));
    expect(await cambiar_automatico(db, CV[0], false, AHORA)).toEqual({ estado: 'error', mensaje: 'disco lleno' });
    expect(await seq()).toEqual({ automatic: 1, automatic_seq: 0, updated_at: T });
  });
});
