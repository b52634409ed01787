import { act } from 'react';
import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';

import { dibujar, esperar_que, pulsar, type Dibujo } from '../../pruebas/dibujar';
import { ServidorComandos } from '../../pruebas/servidor_comandos';
import { ClienteDb } from '../datos/cliente_db';
import { migrar } from '../datos/migrar';
import { MIGRACIONES } from '../migraciones';
import { PanelFicha } from './PanelFicha';
import { cancelarMotor, puerto_automatico, puerto_ficha, puerto_tags } from './puertos';

let servidor: ServidorComandos;
let db: ClienteDb;
let dibujo: Dibujo | null = null;
const T = '2026-01-01T00:00:00.000Z';
const AG = '5b1c7e2a-3d4f-4a6b-9c8d-1e2f3a4b5c6d';
const JID = '5491140000000@s.whatsapp.net';
const CV = ['conv-0001-4a6b-9c8d-1e2f3a4b5c6d', 'conv-0002-4a6b-9c8d-1e2f3a4b5c6d', 'conv-0003-4a6b-9c8d-1e2f3a4b5c6d'];

beforeEach(async () => {
  servidor = await ServidorComandos.arrancar();
  servidor.instalar();
  db = new ClienteDb();
  await migrar(db, MIGRACIONES);
  await servidor.sql("INSERT INTO lunvare_agentes (id, name, cli, created_at, updated_at) VALUES (?, 'Ventas', 'claude', ?, ?)", [AG, T, T]);
  for (const [i, cv] of CV.entries()) {
    await servidor.sql('INSERT INTO lunvare_contactos (id, jid, name, created_at, updated_at) VALUES (?, ?, ?, ?, ?)', [
      `ct-${i}`,
      i === 0 ? JID : `549114000000${i}@s.whatsapp.net`,
      'Marta',
      T,
      T,
    ]);
    await servidor.sql('INSERT INTO lunvare_conversaciones (id, contacto_id, agente_id, created_at, updated_at) VALUES (?, ?, ?, ?, ?)', [
      cv,
      `ct-${i}`,
      AG,
      T,
      T,
    ]);
  }
});

afterEach(async () => {
  await dibujo?.cerrar();
  dibujo = null;
  await servidor.cerrar();
});

async function panel(conversacionId = CV[0]) {
  const refrescarLista = vi.fn();
  const refrescarActiva = vi.fn();
  const base = async () => db;
  dibujo = await dibujar(
    <PanelFicha
      conversacionId={conversacionId}
      puertoFicha={puerto_ficha(base)}
      puertoTags={puerto_tags(base)}
      puertoAutomatico={puerto_automatico(base)}
      cancelarMotor={cancelarMotor}
      refrescarLista={refrescarLista}
      refrescarActiva={refrescarActiva}
    />,
  );
  const d = dibujo;
  await esperar_que(() => d.por('ficha-contacto') !== null && d.por('etiquetas') !== null && d.por('automatico') !== null);
  return { d, refrescarLista, refrescarActiva };
}

function escribir(el: HTMLElement | null, texto: string) {
  const campo = el as HTMLInputElement;
  const fijar = Object.getOwnPropertyDescriptor(Object.getPrototypeOf(campo), 'value')!.set!;
  act(() => {
    fijar.call(campo, texto);
    campo.dispatchEvent(new Event('input', { bubbles: true }));
  });
}

const cancelaciones = () => servidor.ordenes.filter((o) => o.cmd === 'lunvare_motor_cancelar');

describe('PanelFicha', () => {
  it('apagar la IA sube automatic_seq en uno y pide una sola cancelación; encenderla no la pide', async () => {
    const { d, refrescarLista } = await panel();
    expect(d.por('automatico-estado')?.textContent).toBe('La IA está contestando este hilo.');
    await pulsar(d.por('automatico-cambiar'));
    await esperar_que(() => d.por('automatico')?.dataset.automatico === 'no');
    expect(cancelaciones()).toEqual([{ cmd: 'lunvare_motor_cancelar', args: { conversacionId: CV[0] } }]);
    expect(await servidor.sql('SELECT automatic, automatic_seq FROM lunvare_conversaciones WHERE id = ?', [CV[0]])).toEqual([
      { automatic: 0, automatic_seq: 1 },
    ]);
    expect(refrescarLista).toHaveBeenCalledTimes(1);
    expect(d.por('automatico-cambiar')?.textContent).toBe('Encender la IA');
    await pulsar(d.por('automatico-cambiar'));
    await esperar_que(() => d.por('automatico')?.dataset.automatico === 'si');
    expect(cancelaciones()).toHaveLength(1);
  });

  it('apagar una conversación que otro ya apagó no escribe, pero la cancelación se pide igual; su fallo no se muestra', async () => {
    const { d } = await panel();
    expect(d.por('automatico')?.dataset.automatico).toBe('si');
    await servidor.sql('UPDATE lunvare_conversaciones SET automatic = 0 WHERE id = ?', [CV[0]]);
    servidor.ordenes.length = 0;
    servidor.fallas.push((o) => (o.cmd === 'lunvare_motor_cancelar' ? 'no hay motor' : null));
    await pulsar(d.por('automatico-cambiar'));
    await esperar_que(() => d.por('automatico')?.dataset.automatico === 'no');
    expect(servidor.sentencias().filter((s) => /^UPDATE lunvare_conversaciones/.test(s))).toEqual([]);
    expect(cancelaciones()).toHaveLength(1);
    expect(d.por('automatico-error')).toBeNull();
    expect(await servidor.sql('SELECT automatic_seq FROM lunvare_conversaciones WHERE id = ?', [CV[0]])).toEqual([{ automatic_seq: 1 }]);
  });

  it('borrar una etiqueta usada en tres conversaciones pide confirmación con «3 conversaciones» y la saca de las tres', async () => {
    await servidor.sql("INSERT INTO lunvare_tags (id, agente_id, nombre, color, created_at, updated_at) VALUES ('t-vip', ?, 'VIP', 'lila', ?, ?)", [AG, T, T]);
    for (const cv of CV) {
      await servidor.sql("INSERT INTO lunvare_conversacion_tags (conversacion_id, tag_id, agente_id, created_at) VALUES (?, 't-vip', ?, ?)", [cv, AG, T]);
    }
    const { d, refrescarLista } = await panel();
    expect(d.por('etiquetas-aplicadas')?.textContent).toContain('VIP');
    await pulsar(d.por('etiquetas-etiquetar'));
    expect(d.por('etiqueta-usos-t-vip')?.textContent).toBe('3 conversaciones');
    await pulsar(d.por('etiqueta-borrar-t-vip'));
    expect(d.por('etiqueta-confirmacion')?.textContent).toContain('Borrar «VIP» la quita de 3 conversaciones. Esto no se puede deshacer.');
    await pulsar(d.por('etiqueta-confirmar-borrar'));
    await esperar_que(() => d.por('etiqueta-confirmacion') === null);
    expect(d.raiz.textContent).toContain('Este agente todavía no tiene etiquetas. Creá la primera.');
    expect(d.raiz.textContent).toContain('Esta conversación todavía no tiene etiquetas.');
    expect(await servidor.sql('SELECT * FROM lunvare_conversacion_tags')).toEqual([]);
    expect(refrescarLista).toHaveBeenCalledTimes(1);
  });

  it('crear «Urgente» con una «urgente» ya creada muestra el rechazo y deja el formulario abierto', async () => {
    await servidor.sql("INSERT INTO lunvare_tags (id, agente_id, nombre, created_at, updated_at) VALUES ('t-u', ?, 'urgente', ?, ?)", [AG, T, T]);
    const { d } = await panel();
    await pulsar(d.por('etiquetas-etiquetar'));
    await pulsar(d.por('etiquetas-nueva'));
    const guardar = () => d.por('etiqueta-guardar') as HTMLButtonElement;
    expect(guardar().disabled).toBe(true);
    escribir(d.por('etiqueta-nombre'), 'Urgente');
    await pulsar(d.por('etiqueta-color-coral'));
    expect(d.por('etiqueta-color-coral')?.getAttribute('aria-checked')).toBe('true');
    await pulsar(guardar());
    await esperar_que(() => d.por('etiquetas-rechazo') !== null);
    expect(d.por('etiquetas-rechazo')?.textContent).toBe('este agente ya tiene una etiqueta «Urgente»');
    expect(d.por('etiqueta-formulario')).not.toBeNull();

    escribir(d.por('etiqueta-nombre'), 'Mayorista');
    await pulsar(guardar());
    await esperar_que(() => d.por('etiqueta-formulario') === null);
    expect(d.por('etiquetas-rechazo')).toBeNull();
    expect((await servidor.sql('SELECT nombre, color FROM lunvare_tags ORDER BY nombre')) as unknown[]).toEqual([
      { nombre: 'Mayorista', color: 'coral' },
      { nombre: 'urgente', color: null },
    ]);
  });

  it('renombrar el contacto a blancos lo deja «Sin dato», refresca la lista y relee la conversación abierta', async () => {
    const { d, refrescarLista, refrescarActiva } = await panel();
    expect(d.por('ficha-nombre')?.textContent).toBe('Marta');
    await pulsar(d.por('ficha-renombrar'));
    escribir(d.por('ficha-campo-nombre'), '   ');
    await pulsar(d.por('ficha-guardar-nombre'));
    await esperar_que(() => d.por('ficha-campo-nombre') === null);
    expect(d.por('ficha-nombre')?.textContent).toBe('Sin dato');
    expect(d.raiz.querySelector('.ficha-inicial')?.textContent).toBe('5');
    expect(refrescarLista).toHaveBeenCalledTimes(1);
    expect(refrescarActiva).toHaveBeenCalledTimes(1);
  });

  it('una conversación que ya no está: la ficha lo dice y las etiquetas y el interruptor desaparecen', async () => {
    const refrescar = vi.fn();
    const base = async () => db;
    dibujo = await dibujar(
      <PanelFicha
        conversacionId="no-existe-0000-4000-8000-000000000000"
        puertoFicha={puerto_ficha(base)}
        puertoTags={puerto_tags(base)}
        puertoAutomatico={puerto_automatico(base)}
        cancelarMotor={cancelarMotor}
        refrescarLista={refrescar}
        refrescarActiva={refrescar}
      />,
    );
    const d = dibujo;
    await esperar_que(() => d.por('ficha-ausente') !== null && d.por('etiquetas-cargando') === null && d.por('automatico-cargando') === null);
    expect(d.por('ficha-ausente')?.textContent).toBe('Esa conversación ya no está en la base local.');
    expect(d.por('etiquetas')).toBeNull();
    expect(d.por('automatico')).toBeNull();
  });
});
