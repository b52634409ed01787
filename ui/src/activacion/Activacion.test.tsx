import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';

import { asentar, dibujar, pulsar, type Dibujo } from '../../pruebas/dibujar';
import { escribir, esperar } from '../../pruebas/formularios';
import { ServidorComandos } from '../../pruebas/servidor_comandos';

const T = '2026-01-01T00:00:00.000Z';

let servidor: ServidorComandos;
let d: Dibujo;
/** What the transport-state command answers: a reply, or never ("silencio"). */
let transporte: { vinculado: boolean | null } | 'silencio';
/** Whether the build these runs stand for has the account service (most do; the shipped default has not). */
let cuentaConfigurada: boolean;

beforeEach(async () => {
  servidor = await ServidorComandos.arrancar();
  servidor.instalar();
  transporte = { vinculado: false };
  Object.defineProperty(globalThis, '__TL__', {
    configurable: true,
    value: {
      invocar: (cmd: string, args: Record<string, unknown>) => {
        if (cmd !== 'lunvare_transporte_estado') return servidor.invocar(cmd, args);
        return transporte === 'silencio' ? new Promise(() => {}) : Promise.resolve(transporte);
      },
      escuchar: () => Promise.reject('sin eventos en las pruebas'),
    },
  });
  cuentaConfigurada = true;
  vi.resetModules();
  vi.doMock('../ajustes', async (original) => ({ ...(await original<typeof import('../ajustes')>()), CUENTA_CONFIGURADA: cuentaConfigurada }));
});

afterEach(async () => {
  await d?.cerrar();
  await servidor.cerrar();
});


async function abrir_shell() {
  const { Aplicacion } = await import('../shell/Aplicacion');
  const { pantalla_activacion } = await import('./pantalla');
  const { a_avance, avance_activacion } = await import('./avance');
  d = await dibujar(
    <Aplicacion
      servicios={{
        runtime_info: () => new Promise(() => {}),
        ui_ready: async () => null,
        medir_avance: () => avance_activacion().then(a_avance),
        pantallas: { activacion: pantalla_activacion },
      }}
    />,
  );
}

async function base() {
  await (await import('../datos')).abrir_base();
}

async function agente(id: string, creado: string, contexto: string, activo = 1) {
  await servidor.sql(
    "INSERT INTO lunvare_agentes (id, name, cli, context, is_active, created_at, updated_at) VALUES (?, ?, 'claude', ?, ?, ?, ?)",
    [id, `Agente ${id}`, contexto, activo, creado, creado],
  );
}

/** An agent with instructions that owns the channel (paused when `activo` is 0). */
async function dueno(id: string, activo: number) {
  await agente(id, T, 'Vendemos muebles.', activo);
  await servidor.sql("INSERT INTO lunvare_canal (id, agente_id, created_at, updated_at) VALUES ('local', ?, ?, ?)", [id, T, T]);
}

const porcentaje = () => d.por('activacion-porcentaje')?.textContent;
const insignia = (paso: string) => d.por(`paso-${paso}`)?.querySelector('.activacion-insignia')?.textContent;

describe('el asistente de activación en el shell', { timeout: 30_000 }, () => {
  // The channels step in each state it can be in: its text, the WhatsApp tile and the
  // owner warning say the same about whether what comes in reaches the inbox.
  it.each<[string, { vinculado: boolean }, (() => Promise<void>) | null, string, string, string | null]>([
    ['vinculado sin dueño', { vinculado: true }, null,
      'Hay un WhatsApp vinculado, pero todavía no lo atiende ningún agente: lo que te escriban no entra a la bandeja.',
      'Vinculado', 'Falta elegir qué agente atiende este canal.'],
    ['vinculado con dueño activo', { vinculado: true }, async () => dueno('a1', 1),
      'Hay un WhatsApp vinculado: lo que te escriban entra a la bandeja como conversaciones de Agente a1.', 'Activo', null],
    ['vinculado con dueño pausado', { vinculado: true }, async () => dueno('a1', 0),
      'Hay un WhatsApp vinculado, pero su agente, Agente a1, está pausado o en la papelera: lo que te escriban no entra a la bandeja.',
      'Vinculado', 'El canal es de Agente a1, que está pausado o en la papelera'],
    ['sin vincular, con dueño', { vinculado: false }, async () => dueno('a1', 1),
      'Vinculá el WhatsApp desde el que atendés. Se escanea un código con el teléfono.', 'Inactivo', null],
  ])('el paso de los canales %s dice lo que pasa con los mensajes', async (_caso, estado, preparar, detalle, insigniaWhatsapp, aviso) => {
    transporte = estado;
    await base();
    await preparar?.();
    await abrir_shell();
    // With a configured agent the page stays on the inbox: the wizard is its tab.
    await esperar(() => d.por('area-activacion') !== null);
    await pulsar(d.por('area-activacion'));
    await esperar(() => d.por('paso-canales') !== null && insignia('cuenta') === '2');
    await pulsar(d.por('paso-canales'));
    await esperar(() => d.por('baldosa-whatsapp') !== null && d.por('activacion-detalle')?.textContent === detalle);
    expect(d.por('baldosa-whatsapp')?.querySelector('.canal-insignia')?.textContent).toBe(insigniaWhatsapp);
    if (aviso === null) expect(d.por('advertencia-whatsapp')).toBeNull();
    else expect(d.por('advertencia-whatsapp')?.textContent).toContain(aviso);
  });

  it('una base nueva: 20 %, las áreas de trabajo cerradas y el paso de la cuenta abierto solo', async () => {
    await abrir_shell();
    await esperar(() => d.por('paso-cuenta-form') !== null || d.por('cuenta-form-datos') !== null);
    expect(porcentaje()).toBe('20%');
    expect(d.por('area-activacion')?.getAttribute('aria-current')).toBe('page');
    for (const area of ['operacion', 'administracion', 'probar']) {
      expect(d.por(`area-${area}`)?.getAttribute('data-cerrada')).toBe('si');
    }
    expect(d.por('paso-cuenta')?.getAttribute('aria-current')).toBe('step');
    expect(d.por('panel-cuenta')?.textContent).toContain('Paso 2 de 5');
    expect(['✓', '2', '3', '4', '5'].map((_, i) => insignia(['instalacion', 'cuenta', 'canales', 'documentos', 'agente'][i]))).toEqual([
      '✓',
      '2',
      '3',
      '4',
      '5',
    ]);
  });

  it('un estado del transporte que no llega en 1500 ms da «?» y no cierra nada', async () => {
    transporte = 'silencio';
    await base();
    await agente('a1', T, 'Vendemos muebles.');
    await abrir_shell();
    // A configured agent: the page stays where it starts.
    await esperar(() => d.por('area-operacion')?.getAttribute('aria-current') === 'page');
    await pulsar(d.por('area-activacion'));
    await esperar(() => insignia('agente') === '✓');
    await new Promise((r) => setTimeout(r, 1600));
    await asentar();
    expect(insignia('canales')).toBe('?');
    expect(porcentaje()).toBe('40%');
    expect(d.por('paso-canales')?.getAttribute('title')).toBe('No se sabe');
    for (const area of ['operacion', 'administracion', 'probar']) {
      expect(d.por(`area-${area}`)?.getAttribute('data-cerrada')).toBeNull();
    }
  });

  it('un primer agente pausado es el agente del asistente; el arranque no lo cuenta', async () => {
    await base();
    await agente('pausado', T, '', 0);
    await agente('activo', '2026-02-01T00:00:00.000Z', 'Otro agente con instrucciones.');
    await abrir_shell();
    await esperar(() => d.por('paso-agente') !== null);
    expect(insignia('agente')).toBe('5');
    await pulsar(d.por('paso-agente'));
    await esperar(() => d.por('agente-nombre') !== null);
    expect((d.por('agente-nombre') as HTMLInputElement).value).toBe('Agente pausado');
    const { conteos_arranque } = await import('../bandeja/onboarding');
    const { abrir_base } = await import('../datos');
    expect(await conteos_arranque(await abrir_base())).toEqual({ agentes: 1, conversaciones: 0, canalAtendido: false });
  });

  it('guardar instrucciones en blanco deja el agente pendiente y las áreas cerradas; con texto se abren', async () => {
    await abrir_shell();
    await esperar(() => d.por('cuenta-form-datos') !== null);
    await pulsar(d.por('paso-agente'));
    await esperar(() => d.por('agente-guardar') !== null);
    expect((d.por('agente-nombre') as HTMLInputElement).value).toBe('Servicio al cliente');
    await escribir(d.por('agente-instrucciones'), '   \n ');
    await pulsar(d.por('agente-guardar'));
    await esperar(() => d.por('agente-continuar') !== null);
    await asentar();
    expect(await servidor.sql('SELECT name, context FROM lunvare_agentes')).toEqual([{ name: 'Servicio al cliente', context: '   \n ' }]);
    expect(insignia('agente')).toBe('5');
    expect(d.por('area-operacion')?.getAttribute('data-cerrada')).toBe('si');

    await escribir(d.por('agente-instrucciones'), 'Vendemos muebles en San José.');
    await pulsar(d.por('agente-guardar'));
    await esperar(() => insignia('agente') === '✓');
    expect(d.por('area-operacion')?.getAttribute('data-cerrada')).toBeNull();
    expect(await servidor.sql('SELECT COUNT(*) AS n FROM lunvare_agentes')).toEqual([{ n: 1 }]);
  });

  it('con el nombre sin cambios guarda igual las instrucciones, los pasos de venta, el trato y el mensaje de traspaso', async () => {
    await base();
    await agente('a1', T, '');
    await servidor.sql(
      "INSERT INTO lunvare_agente_config (agente_id, customer_journey, pronoun_type, send_to_human_message, updated_at) VALUES ('a1', 'Saludá.', 'vos', 'Ya te paso.', ?)",
      [T],
    );
    await abrir_shell();
    await esperar(() => d.por('cuenta-form-datos') !== null);
    await pulsar(d.por('paso-agente'));
    await esperar(() => d.por('agente-mas') !== null);
    await pulsar(d.por('agente-mas'));
    expect((d.por('agente-journey') as HTMLTextAreaElement).value).toBe('Saludá.');
    expect((d.por('agente-pronombre-vos') as HTMLInputElement).checked).toBe(true);
    await pulsar(d.por('agente-pronombre-usted'));
    await escribir(d.por('agente-traspaso'), 'Le paso con una persona.');
    await escribir(d.por('agente-instrucciones'), 'Vendemos muebles.');
    await pulsar(d.por('agente-guardar'));
    await esperar(() => d.por('agente-continuar') !== null);
    expect(await servidor.sql("SELECT name, context FROM lunvare_agentes WHERE id = 'a1'")).toEqual([
      { name: 'Agente a1', context: 'Vendemos muebles.' },
    ]);
    expect(
      await servidor.sql("SELECT customer_journey, pronoun_type, send_to_human_message FROM lunvare_agente_config WHERE agente_id = 'a1'"),
    ).toEqual([{ customer_journey: 'Saludá.', pronoun_type: 'usted', send_to_human_message: 'Le paso con una persona.' }]);
  });

  it('dos subidas sin agente dejan exactamente un agente, «Servicio al cliente», con los dos documentos', async () => {
    await abrir_shell();
    await esperar(() => d.por('cuenta-form-datos') !== null);
    await pulsar(d.por('paso-documentos'));
    await esperar(() => d.por('zona-carga') !== null);
    const zona = d.por('zona-carga')!;
    const soltar = (nombre: string, texto: string) => {
      const evento = new Event('drop', { bubbles: true, cancelable: true });
      Object.defineProperty(evento, 'dataTransfer', { value: { files: [new File([texto], nombre, { type: 'text/plain' })] } });
      zona.dispatchEvent(evento);
    };
    soltar('precios.txt', 'Mesa: 100');
    soltar('horarios.txt', 'Lunes a viernes');
    await esperar(() => d.por('documentos-lista')?.querySelectorAll('li').length === 2);
    expect(await servidor.sql('SELECT name FROM lunvare_agentes')).toEqual([{ name: 'Servicio al cliente' }]);
    expect(await servidor.sql('SELECT name FROM lunvare_documentos ORDER BY name')).toEqual([{ name: 'horarios.txt' }, { name: 'precios.txt' }]);
    await esperar(() => insignia('documentos') === '✓');
    expect(porcentaje()).toBe('40%');
  });

  // The shipped default: no account service in the build. The account step neither
  // counts nor blocks; the wizard opens the channels step by itself, the welcome and
  // the account step say that nothing local needs an account, and the whole activation
  // can end without one.
  it('sin servicio de cuentas: 25 %, se abre solo el paso de canales y la cuenta dice que no hace falta', async () => {
    cuentaConfigurada = false;
    await abrir_shell();
    await esperar(() => d.por('paso-canales')?.getAttribute('aria-current') === 'step');
    expect(porcentaje()).toBe('25%');
    expect(d.por('activacion-sin-cuenta')?.textContent).toContain('funciona sin cuenta de Tovik');
    expect(insignia('cuenta')).toBe('–');
    expect(d.por('paso-cuenta')?.getAttribute('title')).toBe('No hace falta');
    await pulsar(d.por('paso-cuenta'));
    await esperar(() => d.por('cuenta-no-configurada') !== null);
    expect(d.por('panel-cuenta')?.textContent).toContain('Esta versión no tiene configurado el servicio de cuentas de Tovik');
    expect(d.por('cuenta-form-datos')).toBeNull();
    await pulsar(d.por('cuenta-no-configurada-continuar'));
    await esperar(() => d.por('paso-canales')?.getAttribute('aria-current') === 'step');

    // Everything local done: 100 % and the closing button, with no account row at all.
    transporte = { vinculado: true };
    await base();
    await agente('a1', T, 'Vendemos muebles.');
    await servidor.sql(
      "INSERT INTO lunvare_documentos (id, agente_id, name, local_path, mime_type, size, embedding_status, created_at, updated_at) VALUES ('d1', 'a1', 'p.txt', '/p', 'text/plain', 1, 'failed', ?, ?)",
      [T, T],
    );
    // Back in the activation, the wizard measures again.
    await pulsar(d.por('area-feedback'));
    await pulsar(d.por('area-activacion'));
    await esperar(() => porcentaje() === '100%');
    expect(d.por('activacion-listo')).not.toBeNull();
    // At the end the welcome does not claim five steps done: one was not needed.
    await pulsar(d.por('paso-agente'));
    await esperar(() => d.por('agente-guardar') !== null);
    await pulsar(d.por('agente-guardar'));
    await esperar(() => d.por('agente-continuar') !== null);
    await pulsar(d.por('agente-continuar'));
    await esperar(() => d.por('panel-instalacion') !== null);
    expect(d.por('panel-instalacion')?.textContent).toContain('Los pasos que hacen falta en esta versión están hechos.');
    expect(d.por('activacion-sin-cuenta')).not.toBeNull();
    expect(await servidor.sql('SELECT COUNT(*) AS n FROM lunvare_cuenta')).toEqual([{ n: 0 }]);
  });
});
