import { act } from 'react';
import { afterEach, describe, expect, it, vi } from 'vitest';

import { asentar, dibujar, pulsar, type Dibujo } from '../../pruebas/dibujar';
import { CLAVE_IDIOMA } from '../i18n/idiomas';
import { Aplicacion, type ServiciosAplicacion } from './Aplicacion';
import type { AvanceActivacion, EstadoPaso } from './areas';
import { CLAVE_TEMA } from './tema';
import type { RuntimeInfo } from './TarjetaDiagnostico';

const RUNTIME: RuntimeInfo = {
  exe: '/opt/tovik-lunvare/tovik-lunvare',
  path_env: '/usr/bin:/bin',
  launched_from_gui: false,
  arch: 'x86_64',
  pid: 4242,
  codesign_flags: '(no aplica)',
  node_jit: { program: '/usr/bin/node', launched: true, exit_code: 0, stdout: '{"jit_ok":true}', stderr: '' },
  node_by_name: { program: 'node', launched: true, exit_code: 0, stdout: 'v20', stderr: '' },
  node_daemon_pid: 4300,
};

const avance = (agente: EstadoPaso): AvanceActivacion => ({ cuenta: 'pendiente', canales: 'no_se_sabe', documentos: 'pendiente', agente, atencionCanal: null });

function servicios(medidas: EstadoPaso[], extra: Partial<ServiciosAplicacion> = {}): ServiciosAplicacion {
  let i = 0;
  return {
    runtime_info: vi.fn(async () => RUNTIME),
    ui_ready: vi.fn(async () => null),
    medir_avance: vi.fn(async () => avance(medidas[Math.min(i++, medidas.length - 1)])),
    ...extra,
  };
}

let d: Dibujo | null = null;
afterEach(async () => {
  await d?.cerrar();
  d = null;
  localStorage.clear();
});

async function abrir(s: ServiciosAplicacion) {
  d = await dibujar(<Aplicacion servicios={s} />);
  await asentar();
  return d;
}

const area = () => d!.raiz.querySelector('main')?.dataset.area;
const cerradas = () =>
  [...d!.raiz.querySelectorAll<HTMLElement>('[data-cerrada="si"]')].map((b) => b.dataset.testid?.replace('area-', ''));

describe('ui_ready', () => {
  it('se envía una sola vez por página, tras runtime_info, con la versión de la etiqueta y la sonda del tema', async () => {
    document.documentElement.setAttribute('data-theme', 'light');
    const s = servicios(['hecho']);
    await abrir(s);
    await d!.cerrar();
    await abrir(s); // the same page drawing the shell again
    expect(s.runtime_info).toHaveBeenCalledTimes(1);
    expect(s.ui_ready).toHaveBeenCalledTimes(1);
    const [argumentos] = vi.mocked(s.ui_ready).mock.calls[0];
    expect(argumentos.versionShown).toBe('ver. 3007262307');
    expect(Object.keys(argumentos.themeProbe)).toEqual(['light', 'dark', 'switches']);
    expect(document.documentElement.dataset.theme).toBe('light');
  });

  it('si runtime_info falla no se envía, y la tarjeta muestra el fallo sin lista', async () => {
    const s = servicios(['hecho'], { runtime_info: vi.fn(async () => Promise.reject('falta el informe')) });
    await abrir(s);
    expect(s.ui_ready).not.toHaveBeenCalled();
    await pulsar(d!.por('area-administracion'));
    expect(d!.por('runtime-error')?.textContent).toBe('No se pudo leer el estado de arranque: falta el informe');
    expect(d!.por('runtime-info')).toBeNull();
  });

  it('si ui_ready falla, el registro recibido sigue a la vista junto al fallo', async () => {
    const s = servicios(['hecho'], { ui_ready: vi.fn(async () => Promise.reject(new Error('disco lleno'))) });
    await abrir(s);
    await pulsar(d!.por('area-administracion'));
    expect(d!.por('runtime-error')?.textContent).toContain('disco lleno');
    expect(d!.por('rt-pid')?.textContent).toBe('4242');
  });
});

describe('áreas y regla de cierre', () => {
  it('en una instalación sin agente pasa una vez de operación a activación y las áreas de trabajo quedan cerradas', async () => {
    await abrir(servicios(['pendiente']));
    expect(area()).toBe('activacion');
    expect(cerradas()).toEqual(['operacion', 'administracion', 'probar']);
    const tab = d!.por('area-operacion')!;
    expect(tab.getAttribute('aria-disabled')).toBe('true');
    await pulsar(tab);
    expect(area()).toBe('operacion');
    expect(d!.por('area-cerrada')?.textContent).toContain('Para comenzar a usar Tovik Lunvare primero tenés que activar un agente.');
    expect(area()).toBe('operacion'); // the second measurement does not move it again
    await pulsar(d!.por('area-cerrada-enlace'));
    expect(area()).toBe('activacion');
    await pulsar(d!.por('area-feedback'));
    expect(d!.por('area-cerrada')).toBeNull();
  });

  it('mientras agente es "no_se_sabe" nada se cierra y la página sigue en operación', async () => {
    await abrir(servicios(['no_se_sabe']));
    expect([area(), cerradas()]).toEqual(['operacion', []]);
    expect(d!.por('segmento-local')?.getAttribute('aria-selected')).toBe('true');
  });

  it('una medición fallida cuenta como "no_se_sabe"', async () => {
    await abrir(servicios([], { medir_avance: vi.fn(async () => Promise.reject(new Error('sin base'))) }));
    expect([area(), cerradas()]).toEqual(['operacion', []]);
  });

  it('si el agente deja de estar configurado más tarde, el área se cierra sin redirección', async () => {
    const s = servicios(['hecho', 'pendiente'], {
      pantallas: {
        bandeja: (c) => (
          <button type="button" data-testid="cambio" onClick={c.avisarCambio}>
            cambio
          </button>
        ),
      },
    });
    await abrir(s);
    expect([area(), cerradas()]).toEqual(['operacion', []]);
    await pulsar(d!.por('cambio'));
    await asentar();
    expect(area()).toBe('operacion');
    expect(d!.por('area-cerrada')).not.toBeNull();
    expect(s.medir_avance).toHaveBeenCalledTimes(2);
  });

  it('la administración muestra el diagnóstico y los dos límites en orden', async () => {
    await abrir(servicios(['hecho']));
    await pulsar(d!.por('area-administracion'));
    expect(d!.por('area-administracion')?.getAttribute('aria-current')).toBe('page');
    expect(d!.por('rt-node-jit')?.textContent).toBe('/usr/bin/node → terminó con código 0. {"jit_ok":true}');
    expect(d!.por('rt-node-byname')?.textContent).toBe('resuelto por PATH → terminó con código 0');
    expect(d!.por('rt-node-daemon')?.textContent).toBe('4300');
    expect(d!.por('rt-origin')?.textContent).toBe('terminal');
    const limites = [...d!.raiz.querySelectorAll<HTMLElement>('[data-testid^="limite-"]')];
    expect(limites.map((l) => [l.dataset.testid, l.dataset.decision])).toEqual([
      ['limite-app_abierta', 'D2'],
      ['limite-canal_no_oficial', 'D1'],
    ]);
  });

  it('sin Node con latido ni Node por ruta fija lo dice con sus textos', async () => {
    const sin_node = { ...RUNTIME, node_jit: null, node_daemon_pid: undefined, node_by_name: { ...RUNTIME.node_by_name!, launched: false } };
    await abrir(servicios(['hecho'], { runtime_info: vi.fn(async () => sin_node) }));
    await pulsar(d!.por('area-administracion'));
    expect(d!.por('rt-node-daemon')?.textContent).toBe('no lanzado');
    expect(d!.por('rt-node-jit')?.textContent).toBe('no se encontró Node en las rutas absolutas conocidas');
    expect(d!.por('rt-node-byname')?.textContent).toContain('no resuelto por PATH');
  });
});

describe('barra superior', () => {
  it('el botón de tema cambia data-theme, lo guarda y cambia su etiqueta', async () => {
    await abrir(servicios(['hecho']));
    const boton = () => d!.por('theme-toggle')!;
    expect(boton().getAttribute('aria-label')).toBe('Tema oscuro');
    await pulsar(boton());
    expect([document.documentElement.dataset.theme, localStorage.getItem(CLAVE_TEMA)]).toEqual(['dark', 'dark']);
    expect(boton().getAttribute('aria-label')).toBe('Tema claro');
    await pulsar(boton());
    expect(document.documentElement.dataset.theme).toBe('light');
  });

  it('el selector de idioma cambia todos los textos, guarda la elección y se cierra; Escape también lo cierra', async () => {
    await abrir(servicios(['hecho']));
    const selector = d!.por('selector-idioma')!;
    expect(selector.getAttribute('aria-label')).toBe('Idioma: Español (vos). Cambiar');
    await pulsar(selector);
    const opciones = [...d!.raiz.querySelectorAll<HTMLElement>('[role="option"]')];
    expect(opciones.map((o) => [o.dataset.testid, o.getAttribute('aria-selected')])).toEqual([
      ['selector-idioma-es', 'true'],
      ['selector-idioma-es-ES', 'false'],
      ['selector-idioma-en', 'false'],
      ['selector-idioma-it', 'false'],
      ['selector-idioma-fr', 'false'],
      ['selector-idioma-zh', 'false'],
    ]);
    await pulsar(d!.por('selector-idioma-en'));
    await asentar();
    expect(d!.por('selector-idioma-lista')).toBeNull();
    expect(d!.por('area-administracion')?.textContent).toBe('Set up agent');
    expect([localStorage.getItem(CLAVE_IDIOMA), document.documentElement.lang]).toEqual(['en', 'en']);
    expect(d!.por('selector-idioma')?.getAttribute('aria-label')).toBe('Language: English. Change');

    await pulsar(d!.por('selector-idioma'));
    await act(async () => {
      document.dispatchEvent(new KeyboardEvent('keydown', { key: 'Escape' }));
    });
    expect(d!.por('selector-idioma-lista')).toBeNull();
  });
});
