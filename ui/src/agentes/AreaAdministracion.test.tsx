import { act, useState } from 'react';
import { afterEach, describe, expect, it, vi } from 'vitest';

import { dibujar, pulsar, type Dibujo } from '../../pruebas/dibujar';
import { dejar, escribir, esperar } from '../../pruebas/formularios';
import { servidor_por_prueba } from '../../pruebas/servidor_por_prueba';
import type { AgenteConocido, ContextoArea } from '../shell/Aplicacion';
import { AVANCE_DESCONOCIDO } from '../shell/areas';
import type { PanelesAgente } from './AreaAdministracion';

const servidor = servidor_por_prueba();
let d: Dibujo | null = null;

afterEach(async () => {
  await d?.cerrar();
  d = null;
});

const T = '2026-01-01T00:00:00.000Z';
const ZETA = 'f0e1d2c3-b4a5-4968-8776-655443322110';
const ALFA = '0a1b2c3d-4e5f-4a6b-9c7d-8e9f0a1b2c3d';

async function agentes() {
  const { abrir_base } = await import('../datos');
  await abrir_base();
  for (const [id, nombre] of [
    [ALFA, 'alfa'],
    [ZETA, 'Zeta'],
  ]) {
    await servidor().sql("INSERT INTO lunvare_agentes (id, name, cli, created_at, updated_at) VALUES (?, ?, 'claude', ?, ?)", [id, nombre, T, T]);
  }
}

/** The area inside a stand-in of the shell: revision and known agent, as the shell keeps them. */
async function abrir(paneles: PanelesAgente = {}) {
  const { AreaAdministracion } = await import('./AreaAdministracion');
  const fijados: (AgenteConocido | null)[] = [];
  function Concha() {
    const [revision, fijarRevision] = useState(0);
    const [agente, fijarAgente] = useState<AgenteConocido | null>(null);
    const contexto: ContextoArea = {
      revision,
      avisarCambio: () => fijarRevision((r) => r + 1),
      irA: () => {},
      avance: AVANCE_DESCONOCIDO,
      medirDeNuevo: () => {},
      agente,
      fijarAgente: (a) => {
        fijados.push(a);
        fijarAgente(a);
      },
    };
    return <AreaAdministracion contexto={contexto} paneles={paneles} />;
  }
  d = await dibujar(<Concha />);
  await esperar(() => d!.por('marco-agente')?.dataset.carga === 'listo');
  return fijados;
}

const nombreMarco = () => d!.por('marco-agente-nombre')?.textContent;
const contexto = async (id: string) => ((await servidor().sql('SELECT context FROM lunvare_agentes WHERE id = ?', [id])) as { context: string }[])[0].context;

describe('el área de administración', () => {
  it('administra "Zeta" antes que "alfa", se lo da al shell y arma los paneles para ese agente', async () => {
    await agentes();
    const montajes: string[] = [];
    function Panel({ nombre, agente }: { nombre: string; agente: AgenteConocido }) {
      useState(() => montajes.push(`${nombre}:${agente.nombre}`));
      return <p data-testid={`panel-${nombre}`}>{agente.nombre}</p>;
    }
    const fijados = await abrir({
      documentos: ({ agente }) => <Panel nombre="documentos" agente={agente} />,
      cli: ({ agente }) => <Panel nombre="cli" agente={agente} />,
      validadores: ({ agente }) => <Panel nombre="validadores" agente={agente} />,
    });
    expect(nombreMarco()).toBe('Zeta');
    expect(fijados).toEqual([{ id: ZETA, nombre: 'Zeta' }]);
    expect(d!.por('panel-cli')?.textContent).toBe('Zeta');
    await pulsar(d!.por('seccion-documentos-cabecera'));
    expect(d!.por('panel-documentos')?.textContent).toBe('Zeta');
    await pulsar(d!.por('seccion-whatsapp-cabecera'));
    expect(d!.por('seccion-whatsapp-pendiente')?.textContent).toBe('Todavía no hay un agente activo para configurar. Creá uno en la lista de arriba, o activá uno que esté pausado.');

    // Renamed in the list to a lower-case name: "alfa" comes first now, and every
    // panel starts afresh for it.
    const campo = d!.por(`nombre-${ZETA}`);
    await escribir(campo, 'zeta');
    await dejar(campo);
    await esperar(() => nombreMarco() === 'alfa');
    expect(fijados).toEqual([
      { id: ZETA, nombre: 'Zeta' },
      { id: ALFA, nombre: 'alfa' },
    ]);
    expect(d!.por('panel-cli')?.textContent).toBe('alfa');
    expect(montajes.filter((m) => m.startsWith('cli'))).toEqual(['cli:Zeta', 'cli:alfa']);
  });

  it('pausar el primero hace administrado al segundo y el marco dice cuál es; con todos pausados pide reanudar uno', async () => {
    await agentes();
    const fijados = await abrir({ cli: ({ agente }) => <p data-testid="panel-cli">{agente.nombre}</p> });
    const frase = () => d!.por('marco-administrado')?.textContent;
    expect(nombreMarco()).toBe('Zeta');
    expect(frase()).toBe(
      'Esta sección configura a Zeta, el primer agente activo por orden de nombre. Para configurar otro, pausá en la lista de arriba los que van antes que él.',
    );
    expect(d!.por(`reanudar-${ZETA}`)).toBeNull();

    await pulsar(d!.por(`pausar-${ZETA}`));
    await esperar(() => nombreMarco() === 'alfa');
    expect(frase()).toContain('configura a alfa,');
    expect(d!.por(`agente-${ZETA}`)?.textContent).toContain('pausado');
    expect(d!.por('panel-cli')?.textContent).toBe('alfa');
    expect(await servidor().sql('SELECT name, is_active FROM lunvare_agentes ORDER BY name')).toEqual([
      { name: 'Zeta', is_active: 0 },
      { name: 'alfa', is_active: 1 },
    ]);

    // The last active one paused: nobody is administered, and the frame says what to do.
    await pulsar(d!.por(`pausar-${ALFA}`));
    await esperar(() => nombreMarco() === 'Todavía no hay agentes');
    expect(frase()).toBe('Todos los agentes están pausados. Reanudá uno en la lista de arriba para configurarlo.');
    expect(d!.por('panel-cli')).toBeNull();

    await pulsar(d!.por(`reanudar-${ZETA}`));
    await esperar(() => nombreMarco() === 'Zeta');
    expect(d!.por(`agente-${ZETA}`)?.textContent).not.toContain('pausado');
    expect(fijados.map((a) => a?.nombre ?? null)).toEqual(['Zeta', 'alfa', null, 'Zeta']);
  });

  it('sin agentes activos el marco lo dice, el shell no conoce ninguno y no hay paneles', async () => {
    const { abrir_base } = await import('../datos');
    await abrir_base();
    await servidor().sql("INSERT INTO lunvare_agentes (id, name, cli, is_active, created_at, updated_at) VALUES ('p', 'Pausado', 'claude', 0, ?, ?)", [T, T]);
    const fijados = await abrir({ cli: () => <p data-testid="panel-cli" /> });
    expect(nombreMarco()).toBe('Todavía no hay agentes');
    expect(d!.por('marco-administrado')?.textContent).toBe('Todos los agentes están pausados. Reanudá uno en la lista de arriba para configurarlo.');
    expect(fijados).toEqual([]);
    expect(d!.por('panel-cli')).toBeNull();
    await pulsar(d!.por('seccion-general-cabecera'));
    expect(d!.por('seccion-general-pendiente')).not.toBeNull();
  });
});

describe('General: instrucciones', () => {
  it('escribir y salir antes de 800 ms guarda el último texto', async () => {
    await agentes();
    await abrir();
    await pulsar(d!.por('seccion-general-cabecera'));
    await esperar(() => d!.por('instrucciones-texto') !== null);
    vi.useFakeTimers({ toFake: ['setTimeout', 'clearTimeout'] });
    const area = d!.por('instrucciones-texto');
    await escribir(area, 'Vendemos');
    await act(async () => vi.advanceTimersByTime(500));
    await escribir(area, 'Vendemos pan.');
    expect(d!.por('instrucciones-estado')?.textContent).toBe('Sin guardar…');
    expect(d!.raiz.textContent).toContain('13 caracteres');
    await act(async () => vi.advanceTimersByTime(700));
    expect(servidor().sentencias().some((s) => s.startsWith('UPDATE lunvare_agentes SET context'))).toBe(false);
    await d!.cerrar();
    d = null;
    vi.useRealTimers();
    await vi.waitFor(async () => expect(await contexto(ZETA)).toBe('Vendemos pan.'));
    expect(servidor().sentencias().filter((s) => s.startsWith('UPDATE lunvare_agentes SET context')).length).toBe(1);
  });

  it('lo pendiente de un agente se guarda en ese agente, no en el que se administra después', async () => {
    await agentes();
    await abrir();
    await pulsar(d!.por('seccion-general-cabecera'));
    await esperar(() => d!.por('instrucciones-texto') !== null);
    await escribir(d!.por('instrucciones-texto'), 'Solo para Zeta');
    // Zeta is paused elsewhere; the next read of the frame administers alfa.
    await servidor().sql('UPDATE lunvare_agentes SET is_active = 0 WHERE id = ?', [ZETA]);
    await pulsar(d!.por('seccion-general-cabecera'));
    await pulsar(d!.por('seccion-general-cabecera'));
    await esperar(() => nombreMarco() === 'alfa' && d!.por('instrucciones-texto') !== null);
    expect((d!.por('instrucciones-texto') as HTMLTextAreaElement).value).toBe('');
    await vi.waitFor(async () => expect(await contexto(ZETA)).toBe('Solo para Zeta'));
    await new Promise((r) => setTimeout(r, 900));
    expect(await contexto(ALFA)).toBe('');
  });

  it('un guardado que falla queda en error con el texto y se guarda al dejar el campo', async () => {
    await agentes();
    await abrir();
    await pulsar(d!.por('seccion-general-cabecera'));
    await esperar(() => d!.por('instrucciones-texto') !== null);
    servidor().fallas.push((o) => (String(o.args.sql).startsWith('UPDATE lunvare_agentes SET context') ? 'database is locked' : null));
    await escribir(d!.por('instrucciones-texto'), 'Hola');
    await dejar(d!.por('instrucciones-texto'));
    await esperar(() => d!.por('instrucciones-error') !== null);
    expect(d!.por('instrucciones-estado')?.textContent).toBe('No se pudo guardar');
    expect(d!.por('instrucciones-error')?.textContent).toBe('database is locked');
    servidor().fallas.length = 0;
    await dejar(d!.por('instrucciones-texto'));
    await esperar(() => d!.por('instrucciones-estado')?.textContent === '✓ Guardado');
    expect(await contexto(ZETA)).toBe('Hola');
  });
});

describe('General: pestañas del recorrido', () => {
  it('guardar el traspaso en un agente nuevo crea sus ajustes con "tú"; el seguimiento pide zona', async () => {
    await agentes();
    await abrir();
    await pulsar(d!.por('seccion-general-cabecera'));
    await esperar(() => d!.por('journey-pestana-traspaso') !== null);
    await pulsar(d!.por('journey-pestana-traspaso'));
    await escribir(d!.por('traspaso-texto'), 'Ya te atiende una persona.');
    await pulsar(d!.por('traspaso-guardar'));
    await vi.waitFor(async () =>
      expect(await servidor().sql('SELECT pronoun_type, send_to_human_message, enable_follow_up, customer_journey FROM lunvare_agente_config WHERE agente_id = ?', [ZETA])).toEqual([
        { pronoun_type: 'tú', send_to_human_message: 'Ya te atiende una persona.', enable_follow_up: 0, customer_journey: '' },
      ]),
    );

    await pulsar(d!.por('journey-pestana-seguimiento'));
    expect(d!.por('seguimiento-zona')).toBeNull();
    await pulsar(d!.por('seguimiento-activo'));
    const guardar = d!.por('seguimiento-guardar') as HTMLButtonElement;
    expect(guardar.disabled).toBe(true);
    await escribir(d!.por('seguimiento-zona'), 'America/Costa_Rica');
    await escribir(d!.por('seguimiento-days_after_last_message'), '3');
    await escribir(d!.por('seguimiento-agent_name'), 'Ana');
    await escribir(d!.por('seguimiento-agent_name'), '');
    expect(guardar.disabled).toBe(false);
    await pulsar(guardar);
    await vi.waitFor(async () =>
      expect(await servidor().sql('SELECT enable_follow_up, timezone, follow_up FROM lunvare_agente_config WHERE agente_id = ?', [ZETA])).toEqual([
        { enable_follow_up: 1, timezone: 'America/Costa_Rica', follow_up: '{"days_after_last_message":3,"agent_name":null}' },
      ]),
    );
  });

  it('con el recorrido sin guardar el marco pregunta antes de salir; un fallo al guardar queda en el aviso de la sección', async () => {
    await agentes();
    await abrir();
    await pulsar(d!.por('seccion-general-cabecera'));
    await esperar(() => d!.por('journey-texto') !== null);
    await escribir(d!.por('journey-texto'), 'Saludá y preguntá qué busca.');
    await pulsar(d!.por('journey-pronombre-vos'));
    await pulsar(d!.por('seccion-documentos-cabecera'));
    expect(d!.por('marco-sin-guardar')).not.toBeNull();
    await pulsar(d!.por('marco-sin-guardar-no'));

    servidor().fallas.push((o) => (String(o.args.sql).startsWith('INSERT INTO lunvare_agente_config') ? 'database is locked' : null));
    await pulsar(d!.por('journey-guardar'));
    await esperar(() => d!.por('general-error') !== null);
    expect(d!.por('general-error')?.textContent).toBe('database is locked');
    servidor().fallas.length = 0;
    await pulsar(d!.por('journey-guardar'));
    await esperar(() => d!.por('general-error') === null);
    expect(await servidor().sql('SELECT customer_journey, pronoun_type FROM lunvare_agente_config')).toEqual([
      { customer_journey: 'Saludá y preguntá qué busca.', pronoun_type: 'vos' },
    ]);
    await pulsar(d!.por('seccion-documentos-cabecera'));
    expect(d!.por('marco-sin-guardar')).toBeNull();
    expect(d!.raiz.querySelector('[data-abierta="si"]')?.getAttribute('data-testid')).toBe('seccion-documentos');
  });
});
