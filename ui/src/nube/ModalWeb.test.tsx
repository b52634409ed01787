import { act } from 'react';
import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';

import { arrancar_doble, type Doble } from '../../pruebas/dobles/doble.mjs';
import { dibujar, pulsar, type Dibujo } from '../../pruebas/dibujar';
import { escribir, esperar } from '../../pruebas/formularios';
import { tecla } from '../../pruebas/teclado';
import { CLAVE_PROVISION, lineas_widget } from './api';
import { ModalWeb } from './ModalWeb';
import { crear_puerto_widget, type PuertoWidget } from './puertos';
import type { AjustesServicio } from './servicio';

const INSTITUCION = 'inst_7f3a9c2e5b1d4f6a8c0e2b4d6f8a0c1e';
const CONFIGURACION = 'cfg_0a1b2c3d4e5f60718293a4b5c6d7e8f9';

let api: Doble;
let chat: Doble;
let nube: PuertoWidget;
let token: string | null;
let d: Dibujo;
let sitioGuardado: string[];
let hayCuenta: boolean;
let usuario: string | null;
let cerrado: number;
let aCuenta: number;

beforeEach(async () => {
  api = await arrancar_doble();
  chat = await arrancar_doble();
  token = 'acceso-de-prueba';
  localStorage.clear();
  const red: typeof fetch = (u, o) => fetch(u, o);
  const ajustesApi: AjustesServicio = { url: api.origen, red, timeoutMs: 15_000, token: async () => token };
  usuario = '9b2f1c7e-4a5d-4e8f-b3c6-1d2e3f405162';
  nube = {
    ...crear_puerto_widget({ api: ajustesApi, widget: { url: chat.origen, red, timeoutMs: 15_000 }, almacen: () => localStorage }),
    usuario: async () => usuario,
  };
  chat.responder('POST', '/widget/init', {
    cuerpo: { greeting: 'Hola, ¿en qué te ayudo?', styles: { layout: 1, font_size: 15, header_bg: '#1e293b', message_bg: '#abc', chat_name: 'Muebles del Sur' } },
  });
  sitioGuardado = [];
  hayCuenta = true;
  cerrado = 0;
  aCuenta = 0;
});

afterEach(async () => {
  await d?.cerrar();
  await api.cerrar();
  await chat.cerrar();
});

async function montar(sitio: () => Promise<string> = async () => '') {
  const puerto = {
    sitio,
    guardarSitio: async (s: string) => {
      if (!hayCuenta) return false;
      sitioGuardado.push(s);
      return true;
    },
  };
  d = await dibujar(<ModalWeb puerto={puerto} cerrar={() => (cerrado += 1)} nube={nube} irACuenta={() => (aCuenta += 1)} />);
  await esperar(() => !(d.por('activacion-web-sitio') as HTMLInputElement).disabled);
}

const dialogo = () => d.por('activacion-modal-web')!;
const cachear = (snippet = '') =>
  localStorage.setItem(CLAVE_PROVISION, JSON.stringify({ institutionId: INSTITUCION, configurationId: CONFIGURACION, snippet }));

describe('ModalWeb', () => {
  it('con provisión guardada abre en las dos líneas sin pedir nada a la API', async () => {
    cachear();
    await montar(async () => 'https://mueblesdelsur.com');
    expect(dialogo().dataset.provision).toBe('lista');
    expect((d.por('activacion-web-snippet') as HTMLTextAreaElement).value).toBe(lineas_widget(CONFIGURACION));
    expect((d.por('activacion-web-sitio') as HTMLInputElement).value).toBe('https://mueblesdelsur.com');
    expect(d.por('activacion-web-preparar')).toBeNull();
    await esperar(() => d.por('activacion-web-apariencia-saludo') !== null);
    expect(api.registro).toEqual([]);
    expect(chat.peticiones('POST', '/widget/init')[0].json).toEqual({ configurationId: CONFIGURACION });
  });

  it('prepara el widget una vez: pide la provisión, la guarda y muestra el snippet que vino', async () => {
    api.responder('POST', '/lunvare/v1/provision', {
      estado: 201,
      cuerpo: { institution_id: INSTITUCION, configuration_id: CONFIGURACION, snippet: '<script src="x"></script>' },
    });
    await montar();
    expect(dialogo().dataset.provision).toBe('sin');
    expect((d.por('activacion-web-copiar') as HTMLButtonElement).disabled).toBe(true);
    await pulsar(d.por('activacion-web-preparar'));
    await esperar(() => dialogo().dataset.provision === 'lista');
    expect((d.por('activacion-web-snippet') as HTMLTextAreaElement).value).toBe('<script src="x"></script>');
    expect(JSON.parse(localStorage.getItem(CLAVE_PROVISION)!)).toEqual({ institutionId: INSTITUCION, configurationId: CONFIGURACION, snippet: '<script src="x"></script>' });
    expect(api.peticiones().length).toBe(1);
  });

  // "Your account is activated" only where a verified account is: without one, the
  // notice says the account is what is missing.
  it.each([
    ['9b2f1c7e-4a5d-4e8f-b3c6-1d2e3f405162', 'Tu cuenta ya está activada; para preparar el widget solo falta encender la sesión de nube'],
    [null, 'Para preparar el widget hace falta la cuenta de tu negocio, y en esta computadora todavía no hay una verificada.'],
  ])('sin sesión de nube (cuenta %s) dice lo que falta y ofrece ir a la cuenta, que cierra y abre el paso', async (id, texto) => {
    token = null;
    usuario = id;
    await montar();
    await pulsar(d.por('activacion-web-preparar'));
    await esperar(() => dialogo().dataset.provision === 'fallo');
    expect(d.por('activacion-web-preparar-fallo')?.className).toContain('notice-info');
    expect(d.por('activacion-web-preparar-fallo')?.textContent).toContain(texto);
    expect(api.registro).toEqual([]);
    await pulsar(d.por('activacion-web-ir-cuenta'));
    expect([cerrado, aCuenta]).toEqual([1, 1]);
  });

  it('otra falla del preparado es una advertencia y se puede volver a intentar', async () => {
    api.responder('POST', '/lunvare/v1/provision', { estado: 502, cuerpo: { detail: 'caído' } });
    await montar();
    await pulsar(d.por('activacion-web-preparar'));
    await esperar(() => dialogo().dataset.provision === 'fallo');
    expect(d.por('activacion-web-preparar-fallo')?.textContent).toBe(
      'No se pudo preparar el widget: El servidor de Tovik falló (502: caído). No es un problema de tu conexión.',
    );
    expect((d.por('activacion-web-preparar') as HTMLButtonElement).disabled).toBe(false);
  });

  it('el sitio: vacío no avisa, uno inválido sí, y uno válido se guarda normalizado; sin cuenta avisa', async () => {
    await montar();
    const guardar = () => d.por('activacion-web-guardar') as HTMLButtonElement;
    expect(guardar().disabled).toBe(true);
    expect(d.por('activacion-web-sitio-invalido')).toBeNull();
    await escribir(d.por('activacion-web-sitio'), 'mi negocio');
    expect(d.por('activacion-web-sitio-invalido')).not.toBeNull();
    expect(guardar().disabled).toBe(true);
    await escribir(d.por('activacion-web-sitio'), ' mueblesdelsur.com/tienda ');
    expect(d.por('activacion-web-sitio-invalido')).toBeNull();
    await pulsar(guardar());
    await esperar(() => dialogo().dataset.guardado === 'guardado');
    expect(sitioGuardado).toEqual(['https://mueblesdelsur.com/tienda']);
    await escribir(d.por('activacion-web-sitio'), 'mueblesdelsur.com');
    expect(dialogo().dataset.guardado).toBe('nada');
    hayCuenta = false;
    await pulsar(guardar());
    await esperar(() => d.por('activacion-web-sin-cuenta') !== null);
  });

  it('un sitio que no se pudo leer lo avisa y deja el campo usable', async () => {
    await montar(async () => Promise.reject(new Error('base cerrada')));
    expect(d.por('activacion-web-lectura-fallo')?.textContent).toContain('No se pudo leer el sitio que tenías guardado: base cerrada.');
  });

  it('copia el snippet, o avisa cuando el portapapeles lo rechaza', async () => {
    cachear('<div id="x"></div>');
    const escribirPortapapeles = vi.fn(async () => undefined);
    Object.defineProperty(navigator, 'clipboard', { value: { writeText: escribirPortapapeles }, configurable: true });
    await montar();
    await pulsar(d.por('activacion-web-copiar'));
    await esperar(() => d.por('activacion-web-copiado') !== null);
    expect(escribirPortapapeles).toHaveBeenCalledWith('<div id="x"></div>');
    escribirPortapapeles.mockRejectedValueOnce(new Error('denegado'));
    await pulsar(d.por('activacion-web-copiar'));
    await esperar(() => d.por('activacion-web-copia-fallo') !== null);
  });

  it('la apariencia: muestra lo guardado, manda solo lo tocado (30 va como 24) y vuelve a leer tras guardar', async () => {
    cachear();
    api.responder('PATCH', '/lunvare/v1/widget', { cuerpo: { success: true, configuration_id: CONFIGURACION, updated_fields: ['widget_styles'] } });
    await montar();
    await esperar(() => d.por('activacion-web-apariencia-fuente') !== null);
    const valor = (id: string) => (d.por(id) as HTMLInputElement).value;
    expect(valor('activacion-web-apariencia-saludo')).toBe('Hola, ¿en qué te ayudo?');
    expect(valor('activacion-web-apariencia-nombre')).toBe('Muebles del Sur');
    expect(valor('activacion-web-apariencia-color-message_bg')).toBe('#aabbcc');
    expect(valor('activacion-web-apariencia-fuente')).toBe('15');
    expect(d.por('activacion-web-apariencia-diseno-1')?.getAttribute('aria-pressed')).toBe('true');
    const guardar = () => d.por('activacion-web-apariencia-guardar') as HTMLButtonElement;
    expect(guardar().disabled).toBe(true);

    await escribir(d.por('activacion-web-apariencia-fuente'), '15');
    expect(guardar().disabled).toBe(true);
    await escribir(d.por('activacion-web-apariencia-fuente'), '30');
    await pulsar(d.por('activacion-web-apariencia-diseno-2'));
    expect(d.por('activacion-web-apariencia-color-header_bg')).toBeNull();
    expect(d.por('activacion-web-apariencia-diseno-2')?.getAttribute('aria-label')).toBe('Diseño 2');
    await pulsar(guardar());
    await esperar(() => d.por('activacion-web-apariencia')?.dataset.guardado === 'guardado' && chat.peticiones().length === 2);
    expect(api.peticiones('PATCH', '/lunvare/v1/widget')[0].texto).toBe('{"widget_styles":{"layout":2,"font_size":24}}');
    await esperar(() => d.por('activacion-web-apariencia-guardado') !== null && d.por('activacion-web-apariencia-fuente') !== null);
    expect(valor('activacion-web-apariencia-fuente')).toBe('15');
  });

  it('cambiar solo el saludo manda {greeting}; una falla de guardado conserva la edición', async () => {
    cachear();
    api.responder('PATCH', '/lunvare/v1/widget', { estado: 422, cuerpo: { detail: 'saludo muy largo' } });
    await montar();
    await esperar(() => d.por('activacion-web-apariencia-saludo') !== null);
    await escribir(d.por('activacion-web-apariencia-saludo'), '¡Bienvenido!');
    await pulsar(d.por('activacion-web-apariencia-guardar'));
    await esperar(() => d.por('activacion-web-apariencia-guardado-fallo') !== null);
    expect(api.peticiones()[0].json).toEqual({ greeting: '¡Bienvenido!' });
    expect(d.por('activacion-web-apariencia-guardado-fallo')?.textContent).toBe(
      'No se pudo guardar la apariencia: La nube de Tovik no aceptó el pedido (422: saludo muy largo).',
    );
    expect((d.por('activacion-web-apariencia-saludo') as HTMLTextAreaElement).value).toBe('¡Bienvenido!');
  });

  it('una lectura fallida de la apariencia se puede repetir', async () => {
    cachear();
    chat.responder('POST', '/widget/init', { estado: 500, cuerpo: 'roto' });
    await montar();
    await esperar(() => d.por('activacion-web-apariencia-fallo') !== null);
    chat.responder('POST', '/widget/init', { cuerpo: { styles: {} } });
    await pulsar(d.por('activacion-web-apariencia-reintentar'));
    await esperar(() => d.por('activacion-web-apariencia-fuente') !== null);
  });

  it('cierra con Escape y con el fondo, no con un clic adentro', async () => {
    await montar();
    await act(async () => {
      dialogo().dispatchEvent(new MouseEvent('mousedown', { bubbles: true }));
    });
    expect(cerrado).toBe(0);
    await act(async () => {
      d.por('activacion-modal-fondo')!.dispatchEvent(new MouseEvent('mousedown', { bubbles: true }));
    });
    expect(cerrado).toBe(1);
    await tecla(dialogo(), 'Escape');
    expect(cerrado).toBe(2);
  });
});
