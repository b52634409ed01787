import { afterEach, beforeEach, describe, expect, it } from 'vitest';

import { dibujar, esperar_que, pulsar, type Dibujo } from '../../pruebas/dibujar';
import { ServidorComandos } from '../../pruebas/servidor_comandos';
import { ClienteDb } from '../datos/cliente_db';
import { estado_transporte } from '../datos/comandos';
import { migrar } from '../datos/migrar';
import { MIGRACIONES } from '../migraciones';
import { crear_traducciones } from '../i18n/traducciones';
import { conteos_arranque, guia_visible, pasos_onboarding, usar_estado_onboarding, type EstadoOnboarding, type PuertoOnboarding } from './onboarding';
import { OnboardingBandeja } from './OnboardingBandeja';

let servidor: ServidorComandos;
let db: ClienteDb;
let dibujo: Dibujo | null = null;
const T = '2026-01-01T00:00:00.000Z';

let revalidar: () => void = () => {};
function Guia({ puerto }: { puerto?: PuertoOnboarding }) {
  const o = usar_estado_onboarding(puerto);
  revalidar = o.revalidar;
  return <OnboardingBandeja estado={o.estado} revisar={o.revisar} />;
}

// The channel never answers: the probe gives up at its limit (short here).
const puerto: PuertoOnboarding = {
  arranque: () => conteos_arranque(db),
  transporte: () => estado_transporte(() => new Promise(() => {}), 30),
};

const marca = (d: Dibujo, clave: string) => d.por(`onboarding-marca-${clave}`)?.textContent;

describe('la guía de la primera vez', () => {
  beforeEach(async () => {
    servidor = await ServidorComandos.arrancar();
    servidor.instalar();
    db = new ClienteDb();
    await migrar(db, MIGRACIONES);
  });

  afterEach(async () => {
    await dibujo?.cerrar();
    dibujo = null;
    await servidor.cerrar();
  });

  it('sin agentes ni conversaciones, con el canal mudo: falta el agente y las conversaciones, del WhatsApp no se sabe', async () => {
    dibujo = await dibujar(<Guia puerto={puerto} />);
    const d = dibujo;
    await esperar_que(() => d.por('onboarding-bandeja')?.dataset.estado === 'listo');
    expect([marca(d, 'agente'), marca(d, 'whatsapp'), marca(d, 'conversaciones')]).toEqual(['Falta', 'No se sabe', 'Falta']);
    expect(d.por('onboarding-paso-whatsapp')?.textContent).toContain('no se sabe si hay una vinculada');
    // Each limits notice under its step: its title in bold, then its consequence.
    expect(d.por('onboarding-paso-whatsapp')?.querySelector('.onboarding-limite strong')?.textContent).toBe(
      d.traducciones.t('limites.canalNoOficial.titulo'),
    );
    expect(d.por('onboarding-paso-conversaciones')?.querySelector('.onboarding-limite strong')?.textContent).toBe(
      d.traducciones.t('limites.appAbierta.titulo'),
    );
    expect(d.por('onboarding-paso-agente')?.querySelector('.onboarding-limite')).toBeNull();
  });

  it('cuando entra el primer mensaje, la revisión silenciosa pone «Listo» el tercer paso y ya no vuelve a mirar', async () => {
    await servidor.sql("INSERT INTO lunvare_agentes (id, name, cli, created_at, updated_at) VALUES ('ag-1', 'Ventas', 'claude', ?, ?)", [T, T]);
    dibujo = await dibujar(<Guia puerto={puerto} />);
    const d = dibujo;
    await esperar_que(() => d.por('onboarding-bandeja')?.dataset.estado === 'listo');
    expect(marca(d, 'agente')).toBe('Listo');
    expect(d.por('onboarding-paso-agente')?.textContent).toContain('Ya hay un agente activo.');
    await servidor.sql("INSERT INTO lunvare_contactos (id, jid, created_at, updated_at) VALUES ('ct', '5491140000000@s.whatsapp.net', ?, ?)", [T, T]);
    await servidor.sql("INSERT INTO lunvare_conversaciones (id, contacto_id, agente_id, created_at, updated_at) VALUES ('cv', 'ct', 'ag-1', ?, ?)", [T, T]);
    const antes = servidor.sentencias().length;
    revalidar();
    await esperar_que(() => marca(d, 'conversaciones') === 'Listo');
    // Silent: it never went back to "leyendo" on the way.
    expect(d.por('onboarding-bandeja')?.dataset.estado).toBe('listo');
    expect(d.por('onboarding-paso-conversaciones')?.textContent).toContain('Elegí una de la lista de la izquierda');
    const despues = servidor.sentencias().length;
    expect(despues).toBeGreaterThan(antes);
    revalidar();
    await esperar_que(() => true);
    expect(servidor.sentencias().length).toBe(despues);
  });

  it('un fallo de la revisión se muestra con «Volver a revisar», que vuelve a leer', async () => {
    servidor.fallas.push((o) => (o.cmd === 'lunvare_db_select' ? 'disco ilegible' : null));
    dibujo = await dibujar(<Guia puerto={puerto} />);
    const d = dibujo;
    await esperar_que(() => d.por('onboarding-fallo') !== null);
    expect(d.por('onboarding-fallo')?.textContent).toBe(
      'No se pudo revisar esta instalación, así que no se sabe si es la primera vez que la abrís: disco ilegible',
    );
    servidor.fallas.length = 0;
    await pulsar(d.por('onboarding-revisar'));
    await esperar_que(() => d.por('onboarding-bandeja')?.dataset.estado === 'listo');
  });

  it('sin puerto no hay guía ni revisión', async () => {
    servidor.ordenes.length = 0;
    dibujo = await dibujar(<Guia />);
    expect(dibujo.por('onboarding-bandeja')).toBeNull();
    expect(servidor.ordenes).toEqual([]);
  });
});

describe('pasos_onboarding y guia_visible', () => {
  it.each([
    [0, 'es', 'Andá a «Configurar agente» y creá uno. Sin agente no hay quien redacte las respuestas.'],
    [1, 'es', 'Ya hay un agente activo. Su prompt y sus documentos se editan en «Configurar agente».'],
    [3, 'es', 'Ya hay 3 agentes activos. Su prompt y sus documentos se editan en «Configurar agente».'],
    [3, 'en', 'There are 3 active agents. Their instructions and documents are edited in “Set up agent”.'],
  ] as const)('con %i agentes, en %s', (agentes, idioma, detalle) => {
    const { clave, valores } = pasos_onboarding({ agentes, conversaciones: 0 }, 'vinculado')[0].detalle;
    expect(crear_traducciones(idioma).t(clave, valores)).toBe(detalle);
  });

  // Linked with no active owner, what is written does not come in: the step is not done.
  it.each([
    ['vinculado', true, 'hecho', 'vinculado'],
    ['vinculado', false, 'pendiente', 'sinAgente'],
    ['vinculado', undefined, 'hecho', 'vinculado'],
    ['desvinculado', false, 'pendiente', 'desvinculado'],
    ['desconocido', false, 'no_se_sabe', 'desconocido'],
  ] as const)('el canal %s, atendido %s, deja el paso de WhatsApp en %s (%s)', (transporte, canalAtendido, estado, detalle) => {
    const paso = pasos_onboarding({ agentes: 1, conversaciones: 0, canalAtendido }, transporte)[1];
    expect([paso.estado, paso.detalle.clave]).toEqual([estado, `inbox.onboarding.pasos.whatsapp.${detalle}`]);
  });

  it('el arranque cuenta el canal atendido solo con un dueño activo y fuera de la papelera', async () => {
    const servidor = await ServidorComandos.arrancar();
    servidor.instalar();
    try {
      const base = new ClienteDb();
      await migrar(base, MIGRACIONES);
      const atendido = async () => (await conteos_arranque(base)).canalAtendido;
      expect(await atendido()).toBe(false);
      await base.execute("INSERT INTO lunvare_agentes (id, name, cli, is_active, created_at, updated_at) VALUES ('a1', 'Mostrador', 'claude', 1, ?, ?)", [T, T]);
      expect(await atendido()).toBe(false);
      await base.execute("INSERT INTO lunvare_canal (id, agente_id, created_at, updated_at) VALUES ('local', 'a1', ?, ?)", [T, T]);
      expect(await atendido()).toBe(true);
      await base.execute("UPDATE lunvare_agentes SET is_active = 0 WHERE id = 'a1'");
      expect(await atendido()).toBe(false);
      await base.execute("UPDATE lunvare_agentes SET is_active = 1, deleted_at = ? WHERE id = 'a1'", [T]);
      expect(await atendido()).toBe(false);
    } finally {
      await servidor.cerrar();
    }
  });

  const listo = (primeraVez: boolean): EstadoOnboarding => ({ tipo: 'listo', primeraVez, pasos: [] });
  it.each<[string, EstadoOnboarding, number, boolean]>([
    ['leyendo con la lista vacía', { tipo: 'leyendo' }, 0, true],
    ['la primera vez con la lista vacía', listo(true), 0, true],
    ['la primera vez con una fila en la lista', listo(true), 1, false],
    ['no es la primera vez', listo(false), 0, false],
    ['un fallo, aun con filas', { tipo: 'fallo', detalle: 'x' }, 4, true],
    ['sin puerto', { tipo: 'sin_puerto' }, 0, false],
  ])('%s', (_caso, estado, filas, visible) => {
    expect(guia_visible(estado, filas)).toBe(visible);
  });
});
