import { afterAll, beforeEach, describe, expect, it } from 'vitest';

import { CliFalso } from '../../pruebas/cli_falso';
import { asentar, dibujar, esperar_que as esperar, pulsar } from '../../pruebas/dibujar';
import { servidor_con_agente } from '../../pruebas/servidor_por_prueba';
import type { PuertoCli } from './puerto';
import type { RespuestaSondeo } from './sondeo';

const ID = '0b7e5f0c-3a52-4d0e-9f63-2b1c7a9d4e18';

describe('PanelCli contra el programa', { timeout: 30_000 }, () => {
  const falso = new CliFalso(['claude']);
  afterAll(() => falso.borrar());
  beforeEach(() => falso.fijar({}));
  const servidor = servidor_con_agente(ID, { entorno: { PATH: falso.carpeta } });

  it('abre con el sondeo de sesión, lo repite de la caché al volver, y «Probar conexión» siempre mide', async () => {
    falso.fijar({ SALIDA: '{"loggedIn":true,"authMethod":"claude.ai"}' });
    const { PanelCli } = await import('./PanelCli');
    const { puerto_cli } = await import('./puerto');
    const d = await dibujar(<PanelCli agenteId={ID} puerto={puerto_cli} />);
    await esperar(() => d.por('panel-cli')?.dataset.estado === 'listo', 15_000);
    expect(d.por('cli-estado')?.textContent).toBe('Disponible');
    expect(d.por('cli-ruta')?.textContent).toBe(`${falso.carpeta}/claude`);
    expect(d.por('cli-detalle')?.textContent).toBe('auth status: loggedIn=true (claude.ai)');
    expect((d.por('cli-claude') as HTMLInputElement).checked).toBe(true);
    expect(d.por('cli-cache')).toBeNull();
    await d.cerrar();

    const otra = await dibujar(<PanelCli agenteId={ID} puerto={puerto_cli} />);
    await esperar(() => otra.por('panel-cli')?.dataset.estado === 'listo', 15_000);
    expect(otra.por('cli-cache')?.textContent).toBe('Estado guardado del último sondeo. «Probar conexión» lo vuelve a medir.');
    expect(servidor().ordenes.filter((o) => o.cmd === 'lunvare_cli_ejecutar')).toHaveLength(1);

    falso.fijar({ SALIDA: 'ok' });
    await pulsar(otra.por('cli-probar'));
    expect(otra.por('cli-probar')?.textContent).toBe('Probando…');
    expect((otra.por('cli-probar') as HTMLButtonElement).disabled).toBe(true);
    await esperar(() => otra.por('panel-cli')?.dataset.estado === 'listo', 15_000);
    expect(servidor().ordenes.filter((o) => o.cmd === 'lunvare_motor_generar')).toHaveLength(1);
    expect(otra.por('cli-detalle')?.textContent).toBe('respondió con exit=0 y salida: ok');
    expect(otra.por('cli-cache')).toBeNull();
    await otra.cerrar();
  });

  it('elegir el otro CLI lo guarda y lo sondea; sin ejecutable es «No instalado»', async () => {
    const { PanelCli } = await import('./PanelCli');
    const { puerto_cli } = await import('./puerto');
    const d = await dibujar(<PanelCli agenteId={ID} puerto={puerto_cli} />);
    await esperar(() => d.por('panel-cli')?.dataset.estado === 'listo', 15_000);
    await pulsar(d.por('cli-codex'));
    await esperar(() => d.por('cli-resultado')?.dataset.estado === 'ausente', 15_000);
    expect(d.por('cli-estado')?.textContent).toBe('No instalado');
    expect(d.por('cli-ruta')).toBeNull();
    expect(await servidor().sql('SELECT cli FROM lunvare_agentes')).toEqual([{ cli: 'codex' }]);
    await d.cerrar();
  });

  it('un agente que no se puede leer deja el aviso y no sondea', async () => {
    const { PanelCli } = await import('./PanelCli');
    const { puerto_cli } = await import('./puerto');
    const d = await dibujar(<PanelCli agenteId="otro" puerto={puerto_cli} />);
    await esperar(() => d.por('panel-cli')?.dataset.estado === 'error', 15_000);
    expect(d.por('cli-aviso')?.textContent).toBe('el agente otro no existe o está en la papelera');
    expect((d.por('cli-probar') as HTMLButtonElement).disabled).toBe(true);
    expect(servidor().ordenes.some((o) => o.cmd.startsWith('lunvare_cli_'))).toBe(false);
    await d.cerrar();
  });
});

describe('PanelCli: procesos que quedaron y pausa', () => {
  it.each([
    [[4242], 'La prueba dejó un proceso del CLI corriendo que no se pudo cerrar (PID 4242). Se cierra desde el monitor del sistema.'],
    [[11, 12], 'La prueba dejó 2 procesos del CLI corriendo que no se pudo cerrar (PID 11, 12). Se cierra desde el monitor del sistema.'],
  ])('fugados %j', async (fugados, texto) => {
    const respuesta: RespuestaSondeo = {
      sondeo: {
        estado: 'ocupado',
        ruta: null,
        salida: { status: 0, stdout: '', stderr: '', agotado: false, abortado: false, error: null, ms: 5, fugados },
        detalle: 'Prueba pausada: 3 fallos seguidos del CLI. Volvé a intentar en 120 s.',
      },
      deCache: false,
      breakerAbierto: true,
      restanteMs: 119_001,
    };
    const puerto: PuertoCli = { leer: async () => 'claude', guardar: async () => {}, sondear: async () => respuesta };
    const { PanelCli } = await import('./PanelCli');
    const d = await dibujar(<PanelCli agenteId={ID} puerto={puerto} />);
    await asentar();
    expect(d.por('cli-estado')?.textContent).toBe('Ocupado');
    expect(d.por('cli-estado')?.className).toContain('etiqueta-espera');
    expect(d.por('cli-fugados')?.textContent).toBe(texto);
    expect(d.por('cli-pausa')?.textContent).toBe('Se pausaron las pruebas por 120 s más.');
    await d.cerrar();
  });
});
