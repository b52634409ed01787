import { act } from 'react';
import { afterEach, describe, expect, it, vi } from 'vitest';

import { dibujar, pulsar, type Dibujo } from '../../pruebas/dibujar';
import { esperar } from '../../pruebas/formularios';
import type { DatosMarco } from './marco';
import { MarcoAgente, type ContenidoSeccion } from './MarcoAgente';

let d: Dibujo | null = null;
afterEach(async () => {
  await d?.cerrar();
  d = null;
});

const DATOS: DatosMarco = { agenteActivo: { id: 'a1', name: 'Ventas' }, documentos: 3, transporte: 'desvinculado', pausados: 0 };

async function abrir(cargar: () => Promise<DatosMarco>, contenido: ContenidoSeccion = () => null) {
  d = await dibujar(<MarcoAgente cargar={cargar} contenido={contenido} />);
  await esperar(() => d!.por('marco-agente')?.dataset.carga !== 'cargando');
  return d;
}

const cabeceras = () =>
  [...d!.raiz.querySelectorAll<HTMLButtonElement>('.marco-seccion-cabecera')].map((b) => [b.querySelector('span')?.textContent, b.disabled]);
const abierta = () => d!.raiz.querySelector<HTMLElement>('[data-abierta="si"]')?.dataset.testid ?? null;

describe('MarcoAgente', () => {
  it('lista las siete secciones en orden; las cerradas no abren y muestran su aviso con la fila', async () => {
    await abrir(async () => DATOS);
    expect(d!.por('marco-agente-nombre')?.textContent).toBe('Ventas');
    expect(cabeceras()).toEqual([
      ['General', false],
      ['Documentos', false],
      ['WhatsApp', false],
      ['WhatsApp Cloud API', true],
      ['Instagram / Facebook', true],
      ['Widget web', true],
      ['Tienda / e-commerce', true],
    ]);
    const aviso = d!.por('gateo-facebook')!;
    expect(aviso.dataset.fila).toBe('A-80');
    expect([...aviso.querySelectorAll('p')].map((p) => p.textContent)).toEqual([
      'Requiere la nube de Tovik. Esta versión solo atiende WhatsApp.',
      'En cambio: Los mensajes de Instagram y de Facebook siguen llegando a las aplicaciones de Meta y nadie los responde desde acá.',
      'Haría falta: Una página de Facebook conectada a un servidor de Tovik que reciba los avisos de Meta. Ese servidor no está en esta computadora.',
    ]);
    // The row code is for tests and support, not text a person reads.
    expect(d!.raiz.textContent).not.toMatch(/A-8\d/);
    expect(d!.por('gateo-whatsapp_cloud')?.dataset.fila).toBe('A-83');
    expect(d!.raiz.querySelector('.marco-pie h3')?.textContent).toBe('Varios operadores y atención continua');
    expect(d!.por('gateo-operacion')?.dataset.fila).toBe('A-84');
    expect(d!.por('marco-insignia-documentos')?.textContent).toBe('3');
  });

  it.each([
    ['vinculado', '✓'],
    ['desvinculado', 'teléfono sin vincular'],
    ['desconocido', 'desconocido'],
  ] as const)('el estado de WhatsApp %s se ve como "%s"; sin documentos no hay insignia', async (transporte, texto) => {
    await abrir(async () => ({ ...DATOS, documentos: 0, transporte }));
    expect(d!.por('marco-insignia-whatsapp')?.textContent).toBe(texto);
    expect(d!.por('marco-insignia-documentos')).toBeNull();
  });

  it('abre una sección a la vez, vuelve a leer en cada apertura y cierre, y sin contenido dice que no hay agente que configurar', async () => {
    const cargar = vi.fn(async () => DATOS);
    await abrir(cargar, (clave) => (clave === 'general' ? <p data-testid="contenido-general">hola</p> : null));
    expect(cargar).toHaveBeenCalledTimes(1);
    await pulsar(d!.por('seccion-general-cabecera'));
    expect(abierta()).toBe('seccion-general');
    expect(d!.por('contenido-general')).not.toBeNull();
    await pulsar(d!.por('seccion-documentos-cabecera'));
    expect(abierta()).toBe('seccion-documentos');
    expect(d!.por('contenido-general')).toBeNull();
    expect(d!.por('seccion-documentos-pendiente')?.textContent).toBe('Todavía no hay un agente activo para configurar. Creá uno en la lista de arriba, o activá uno que esté pausado.');
    await pulsar(d!.por('seccion-documentos-cabecera'));
    expect(abierta()).toBeNull();
    await pulsar(d!.por('seccion-whatsapp-cabecera'));
    await pulsar(d!.por('marco-volver'));
    expect(abierta()).toBeNull();
    expect(cargar).toHaveBeenCalledTimes(6);
  });

  it('«Volver» sólo se puede pulsar con una sección abierta: la cierra y trae a la vista la cabecera del marco', async () => {
    await abrir(async () => DATOS, (clave) => <p data-testid={`contenido-${clave}`}>{clave}</p>);
    const volver = () => d!.por('marco-volver') as HTMLButtonElement;
    expect(volver().disabled).toBe(true);
    await pulsar(d!.por('seccion-general-cabecera'));
    expect(volver().disabled).toBe(false);
    const marco = d!.por('marco-agente')!;
    const vista = vi.fn();
    marco.scrollIntoView = vista;
    await pulsar(volver());
    expect(abierta()).toBeNull();
    expect(vista).toHaveBeenCalledWith({ block: 'start' });
    expect(volver().disabled).toBe(true);
  });

  it('con cambios sin guardar pregunta antes de cambiar de sección', async () => {
    let marcar: (m: boolean) => void = () => {};
    await abrir(
      async () => DATOS,
      (clave, m) => {
        marcar = m;
        return <p data-testid={`contenido-${clave}`}>{clave}</p>;
      },
    );
    await pulsar(d!.por('seccion-general-cabecera'));
    await pulsar(d!.por('seccion-general-cabecera')); // (closing it is a switch too)
    await pulsar(d!.por('seccion-general-cabecera'));
    await act(async () => marcar(true));
    await pulsar(d!.por('seccion-whatsapp-cabecera'));
    expect(d!.por('marco-sin-guardar')?.textContent).toContain('Tenés cambios sin guardar en esta sección. Si salís ahora se pierden.');
    expect(abierta()).toBe('seccion-general');
    expect(d!.por('marco-sin-guardar-no')?.textContent).toBe('Seguir editando');
    await pulsar(d!.por('marco-sin-guardar-no'));
    expect(d!.por('marco-sin-guardar')).toBeNull();
    expect(abierta()).toBe('seccion-general');
    await pulsar(d!.por('marco-volver'));
    expect(d!.por('marco-sin-guardar-si')?.textContent).toBe('Descartar cambios');
    await pulsar(d!.por('marco-sin-guardar-si'));
    expect(abierta()).toBeNull();
    await pulsar(d!.por('seccion-whatsapp-cabecera'));
    expect(abierta()).toBe('seccion-whatsapp'); // switching cleared the mark
  });

  it('un fallo de lectura muestra el aviso con Reintentar; las lecturas siguientes mantienen lo que se ve', async () => {
    let respuesta: () => Promise<DatosMarco> = async () => Promise.reject(new Error('disk I/O error'));
    await abrir(() => respuesta());
    expect(d!.por('marco-agente')?.dataset.carga).toBe('error');
    expect(d!.por('marco-error')?.querySelector('p')?.textContent).toBe('No se pudo leer la base local: disk I/O error');
    expect(cabeceras().length).toBe(7);
    respuesta = async () => ({ ...DATOS, agenteActivo: null });
    await pulsar(d!.por('marco-reintentar'));
    await esperar(() => d!.por('marco-agente')?.dataset.carga === 'listo');
    expect(d!.por('marco-agente-nombre')?.textContent).toBe('Todavía no hay agentes');
    expect(d!.por('marco-error')).toBeNull();

    let soltar: (v: DatosMarco) => void = () => {};
    respuesta = () => new Promise((r) => (soltar = r));
    await pulsar(d!.por('seccion-general-cabecera'));
    expect(d!.por('marco-agente')?.dataset.carga).toBe('listo');
    expect(d!.por('marco-agente-nombre')?.textContent).toBe('Todavía no hay agentes');
    expect(d!.por('seccion-general-pendiente')?.textContent).toBe('Todavía no hay un agente activo para configurar. Creá uno en la lista de arriba, o activá uno que esté pausado.');
    soltar(DATOS);
    await esperar(() => d!.por('marco-agente-nombre')?.textContent === 'Ventas');
  });
});
