import { afterEach, beforeEach, describe, expect, it } from 'vitest';

import { dibujar, esperar_que, pulsar } from '../../pruebas/dibujar';
import { ServidorComandos } from '../../pruebas/servidor_comandos';
import { ClienteDb } from '../datos/cliente_db';
import { migrar } from '../datos/migrar';
import { MIGRACIONES } from '../migraciones';
import { desvincular_canal, leer_canal, vincular_canal, type PuertoCanal } from './puerto_canal';
import { SeccionWhatsapp } from './SeccionWhatsapp';
import { VinculoCanal } from './VinculoCanal';

let servidor: ServidorComandos;
let db: ClienteDb;
const T = '2026-01-01T00:00:00.000Z';
const A = '3f2b8c1e-6a4d-4e8f-9b7a-2c5d1e0f9a11';
const B = '9c4e7a2b-1d3f-4b6a-8e5c-7f0a2d4b6c22';
const C = 'e1a5c3b7-4f2d-4c8e-a6b9-0d3e5f7a9b33';

beforeEach(async () => {
  servidor = await ServidorComandos.arrancar();
  servidor.instalar();
  db = new ClienteDb();
  await migrar(db, MIGRACIONES);
  for (const [id, nombre, activo, borrado] of [
    [A, 'Ana de ventas', 1, null],
    [B, 'Beto de soporte', 1, null],
    [C, 'Caro en pausa', 0, null],
  ] as const) {
    await servidor.sql(
      "INSERT INTO lunvare_agentes (id, name, cli, is_active, created_at, updated_at, deleted_at) VALUES (?, ?, 'claude', ?, ?, ?, ?)",
      [id, nombre, activo, T, T, borrado],
    );
  }
});

afterEach(async () => {
  await servidor.cerrar();
});

const canal = () => servidor.sql('SELECT agente_id, agente_pendiente, relevo_pedido_en, created_at, updated_at FROM lunvare_canal');
const epocas = () => servidor.sql('SELECT agente_id, estado FROM lunvare_canal_epoca ORDER BY epoca');

const puerto: PuertoCanal = {
  leer: () => leer_canal(db),
  vincular: (id) => vincular_canal(db, id),
  desvincular: () => desvincular_canal(db),
};

describe('el dueño del canal', () => {
  it('sin dueño, vincular hace dueño al agente en el acto, con su época abierta y la fecha del vínculo', async () => {
    expect(await leer_canal(db)).toBeNull();
    await vincular_canal(db, A);
    const [fila] = (await canal()) as { created_at: string; updated_at: string }[];
    expect(fila).toMatchObject({ agente_id: A, agente_pendiente: null, relevo_pedido_en: null });
    expect(fila.created_at).toMatch(/^\d{4}-\d\d-\d\dT\d\d:\d\d:\d\d\.\d{3}Z$/);
    expect(fila.updated_at).toBe(fila.created_at);
    expect(await epocas()).toEqual([{ agente_id: A, estado: 'abierta' }]);
    expect(await leer_canal(db)).toEqual({
      agenteId: A,
      nombre: 'Ana de ventas',
      disponible: true,
      pendienteId: null,
      pendienteNombre: null,
      vinculadoEn: fila.created_at,
    });
  });

  it('con A de dueño, B sólo pide el relevo; otro pedido lo reemplaza y el propio dueño lo cancela', async () => {
    await vincular_canal(db, A);
    await vincular_canal(db, B);
    expect(await canal()).toMatchObject([{ agente_id: A, agente_pendiente: B }]);
    expect(await epocas()).toEqual([{ agente_id: A, estado: 'abierta' }]);
    expect(await leer_canal(db)).toMatchObject({ agenteId: A, pendienteId: B, pendienteNombre: 'Beto de soporte' });

    await servidor.sql('UPDATE lunvare_agentes SET is_active = 1 WHERE id = ?', [C]);
    await vincular_canal(db, C);
    expect(await canal()).toMatchObject([{ agente_id: A, agente_pendiente: C }]);

    await vincular_canal(db, A);
    expect(await canal()).toMatchObject([{ agente_id: A, agente_pendiente: null, relevo_pedido_en: null }]);
  });

  it.each([
    ['en pausa', C, async () => {}],
    ['en la papelera', B, () => servidor.sql('UPDATE lunvare_agentes SET deleted_at = ? WHERE id = ?', [T, B])],
    ['que no existe', 'ffffffff-0000-4000-8000-000000000000', async () => {}],
  ])('no se vincula a un agente %s', async (_caso, id, preparar) => {
    await preparar();
    await expect(vincular_canal(db, id)).rejects.toThrow(
      `el agente ${id} no está disponible: sólo se puede vincular el canal a un agente activo y fuera de la papelera`,
    );
    expect(await canal()).toEqual([]);
  });

  it('desvincular se lleva el pedido pendiente, y borrar al dueño se lleva el canal', async () => {
    await vincular_canal(db, A);
    await vincular_canal(db, B);
    await desvincular_canal(db);
    expect(await canal()).toEqual([]);
    expect(await epocas()).toEqual([{ agente_id: A, estado: 'por_cerrar' }]);

    await vincular_canal(db, B);
    await servidor.sql('DELETE FROM lunvare_agentes WHERE id = ?', [B]);
    expect(await leer_canal(db)).toBeNull();
  });
});

describe('VinculoCanal', () => {
  const boton = (raiz: HTMLElement) => raiz.querySelector<HTMLButtonElement>('[data-testid="vinculo-canal-vincular"]')!;

  it('con A de dueño y B administrado: pedir el relevo deja a A y el botón dice «Pedido: pasar a B», deshabilitado', async () => {
    await vincular_canal(db, A);
    const d = await dibujar(<VinculoCanal agenteId={B} nombre="Beto de soporte" puerto={puerto} />);
    await esperar_que(() => !boton(d.raiz).disabled);
    expect(d.por('vinculo-canal-estado')?.textContent).toBe('Vinculado a Ana de ventas.');
    expect(boton(d.raiz).textContent).toBe('Vincular a Beto de soporte');
    await pulsar(boton(d.raiz));
    await esperar_que(() => boton(d.raiz).textContent !== 'Vincular a Beto de soporte');
    expect(boton(d.raiz).textContent).toBe('Pedido: pasar a Beto de soporte');
    expect(boton(d.raiz).disabled).toBe(true);
    expect(d.por('vinculo-canal-pendiente')?.textContent).toContain('Pediste pasarlo a Beto de soporte.');
    expect(d.por('vinculo-canal-pendiente')?.textContent).toContain('siguen siendo de Ana de ventas');
    expect(await canal()).toMatchObject([{ agente_id: A, agente_pendiente: B }]);
    await d.cerrar();

    const e = await dibujar(<VinculoCanal agenteId={A} nombre="Ana de ventas" puerto={puerto} />);
    await esperar_que(() => !boton(e.raiz).disabled);
    expect(boton(e.raiz).textContent).toBe('Cancelar el cambio y dejarlo en Ana de ventas');
    await pulsar(boton(e.raiz));
    await esperar_que(() => boton(e.raiz).textContent === 'Vinculado a Ana de ventas');
    expect(boton(e.raiz).textContent).toBe('Vinculado a Ana de ventas');
    expect(boton(e.raiz).disabled).toBe(true);
    await pulsar(e.por('vinculo-canal-desvincular'));
    await esperar_que(() => e.por('vinculo-canal-desvincular') === null);
    expect(e.por('vinculo-canal-estado')?.textContent).toBe('Todavía no hay ningún agente vinculado a este canal.');
    expect(e.por('vinculo-canal-desvincular')).toBeNull();
    await e.cerrar();
  });

  it('dice cuándo el dueño está en pausa o ya no existe, y muestra el fallo de vincular a un agente en pausa', async () => {
    await vincular_canal(db, A);
    await servidor.sql('UPDATE lunvare_agentes SET is_active = 0 WHERE id = ?', [A]);
    const d = await dibujar(<VinculoCanal agenteId={C} nombre="Caro en pausa" puerto={puerto} />);
    await esperar_que(() => !boton(d.raiz).disabled);
    expect(d.por('vinculo-canal-estado')?.textContent).toContain('Vinculado a Ana de ventas, que está pausado o en la papelera');
    await pulsar(boton(d.raiz));
    await esperar_que(() => d.por('vinculo-canal-error') !== null && !boton(d.raiz).disabled);
    expect(d.por('vinculo-canal-error')?.textContent).toBe(
      `el agente ${C} no está disponible: sólo se puede vincular el canal a un agente activo y fuera de la papelera`,
    );
    expect(boton(d.raiz).disabled).toBe(false);
    // The page never turns foreign keys off: a channel left pointing at an agent that is
    // gone (written while they were off) is made by rebuilding the table without its key,
    // which only the program itself may still do once the schema is migrated.
    await servidor.sql_del_programa('ALTER TABLE lunvare_canal RENAME TO lunvare_canal_con_clave');
    await servidor.sql_del_programa('CREATE TABLE lunvare_canal AS SELECT * FROM lunvare_canal_con_clave');
    await servidor.sql_del_programa('DROP TABLE lunvare_canal_con_clave');
    await servidor.sql("UPDATE lunvare_canal SET agente_id = 'ya-no-esta-0000-4000-8000-000000000000'");
    await d.cerrar();
    const e = await dibujar(<VinculoCanal agenteId={C} nombre="Caro en pausa" puerto={puerto} />);
    await esperar_que(() => !boton(e.raiz).disabled);
    expect(e.por('vinculo-canal-estado')?.textContent).toBe(
      'El canal apunta a un agente que ya no existe (ya-no-esta-0000-4000-8000-000000000000). Elegí otro.',
    );
    await e.cerrar();
  });
});

describe('SeccionWhatsapp', () => {
  const nunca = () => new Promise<never>(() => {});
  const vinculacion = { vincular: nunca, qr: nunca };

  it.each([
    ['vinculado', 'El número del negocio ya está conectado a esta computadora.', 'Volver a conectar', 'btn'],
    ['desvinculado', 'Con el canal ya vinculado a un agente, conectá el número del negocio', 'Conectar WhatsApp', 'btn btn-primary'],
    ['desconocido', 'Con el canal ya vinculado a un agente, conectá el número del negocio', 'Conectar WhatsApp', 'btn btn-primary'],
  ] as const)('con el teléfono %s la tarjeta de conexión dice «%s…» y su botón «%s»', async (estado, texto, etiqueta, clase) => {
    await vincular_canal(db, A);
    const d = await dibujar(
      <SeccionWhatsapp agenteId={A} nombre="Ana de ventas" puertoCanal={puerto} puertoVinculacion={vinculacion} transporte={async () => estado} />,
    );
    await esperar_que(() => d.por('conectar-whatsapp')?.dataset.vinculado === (estado === 'vinculado' ? 'si' : 'no'));
    await esperar_que(() => d.por('vinculo-canal-estado')?.textContent === 'Vinculado a Ana de ventas.');
    expect(d.por('conectar-whatsapp')?.querySelector('p')?.textContent).toContain(texto);
    expect(d.por('abrir-modal-whatsapp')?.textContent).toBe(etiqueta);
    expect(d.por('abrir-modal-whatsapp')?.className).toBe(clase);
    await d.cerrar();
  });

  it('vincular el canal avisa a las demás pantallas', async () => {
    let avisos = 0;
    const d = await dibujar(
      <SeccionWhatsapp
        agenteId={A}
        nombre="Ana de ventas"
        puertoCanal={puerto}
        puertoVinculacion={vinculacion}
        transporte={async () => 'vinculado'}
        avisarCambio={() => avisos++}
      />,
    );
    const boton = () => d.raiz.querySelector<HTMLButtonElement>('[data-testid="vinculo-canal-vincular"]')!;
    await esperar_que(() => !boton().disabled);
    await pulsar(boton());
    await esperar_que(() => avisos === 1);
    expect(await canal()).toMatchObject([{ agente_id: A }]);
    await d.cerrar();
  });
});

