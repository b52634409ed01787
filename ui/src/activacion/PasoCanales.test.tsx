import type { ComponentProps } from 'react';
import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';

import { asentar, dibujar, pulsar, type Dibujo } from '../../pruebas/dibujar';
import { ServidorComandos } from '../../pruebas/servidor_comandos';
import { esperar } from '../../pruebas/formularios';
import type { PuertoCanales } from './PasoCanales';

const T = '2026-01-01T00:00:00.000Z';
let servidor: ServidorComandos;
let d: Dibujo;
let transporte: { vinculado: boolean | null };
let listos: boolean[];
let abiertos: string[];

beforeEach(async () => {
  servidor = await ServidorComandos.arrancar();
  servidor.instalar();
  transporte = { vinculado: true };
  listos = [];
  abiertos = [];
  Object.defineProperty(globalThis, '__TL__', {
    configurable: true,
    value: {
      invocar: (cmd: string, args: Record<string, unknown>) =>
        cmd === 'lunvare_transporte_estado' ? Promise.resolve(transporte) : servidor.invocar(cmd, args),
      escuchar: () => Promise.reject('sin eventos en las pruebas'),
    },
  });
  vi.resetModules();
});

afterEach(async () => {
  await d?.cerrar();
  await servidor.cerrar();
});

async function montar(
  meta?: { paginas(): Promise<{ ok: true; paginas: never[] } | { ok: false }> },
  otros: Partial<ComponentProps<typeof import('./PasoCanales').PasoCanales>> = {},
) {
  const { PasoCanales } = await import('./PasoCanales');
  const { medir_canal } = await import('./canales');
  const { abrir_base } = await import('../datos');
  const puerto: PuertoCanales = {
    medir: async () => medir_canal(await abrir_base()),
    vincular: () => new Promise(() => {}),
    qr: () => new Promise(() => {}),
    sitio: async () => '',
    guardarSitio: async () => false,
  };
  d = await dibujar(
    <PasoCanales
      puerto={puerto}
      meta={meta}
      avisarListo={(l) => listos.push(l)}
      abrirEnNavegador={(url) => void abiertos.push(url)}
      sitio={{ url: 'https://brenu.example', nombre: 'brenu.example' }}
      {...otros}
    />,
  );
  await esperar(() => d.por('baldosa-whatsapp') !== null);
}

const estados = () => ['whatsapp', 'instagram', 'facebook', 'web'].map((c) => d.por(`baldosa-${c}`)?.getAttribute('data-estado'));

describe('PasoCanales', { timeout: 30_000 }, () => {
  it('un WhatsApp vinculado sin dueño está activo, deja seguir y avisa que falta el agente', async () => {
    await montar();
    expect(estados()).toEqual(['activo', 'no_disponible', 'no_disponible', 'no_disponible']);
    // Linked is all it is while nobody keeps what comes in.
    expect(d.por('baldosa-whatsapp')?.querySelector('.canal-insignia')?.textContent).toBe('Vinculado');
    expect(d.por('advertencia-whatsapp')?.textContent).toBe(
      'Falta elegir qué agente atiende este canal. Hasta que lo elijas, los mensajes que entren no se guardan: el transporte no arranca sin dueño.',
    );
    expect(d.por('canales-listo')).not.toBeNull();
    await asentar();
    expect(listos).toEqual([false, true]);
    expect(d.por('baldosa-web')?.querySelector('.canal-insignia')?.textContent).toBe('No conectado');
  });

  it.each([
    [{ vinculado: null }, 'no_se_sabe', 'Todavía no se pudo comprobar el estado de WhatsApp'],
    [{ vinculado: false }, 'inactivo', 'Para seguir hace falta al menos un canal activo'],
  ])('WhatsApp %j: baldosa %s, no deja seguir y dice por qué', async (respuesta, estado, bloqueo) => {
    transporte = respuesta;
    await montar();
    expect(estados()[0]).toBe(estado);
    expect(d.por('canales-bloqueo')?.textContent).toContain(bloqueo);
    expect(listos).toEqual([false]);
  });

  it('el dueño pausado se nombra en el aviso; sin puerto de nube Instagram abre el sitio del fabricante', async () => {
    const { abrir_base } = await import('../datos');
    await abrir_base();
    await servidor.sql("INSERT INTO lunvare_agentes (id, name, cli, is_active, created_at, updated_at) VALUES ('a1', 'Ventas', 'claude', 0, ?, ?)", [T, T]);
    await servidor.sql("INSERT INTO lunvare_canal (id, agente_id, created_at, updated_at) VALUES ('local', 'a1', ?, ?)", [T, T]);
    await montar();
    expect(d.por('advertencia-whatsapp')?.textContent).toBe(
      'El canal es de Ventas, que está pausado o en la papelera: el transporte está detenido hasta que lo actives o elijas otro agente.',
    );
    await pulsar(d.por('baldosa-instagram'));
    expect(abiertos).toEqual(['https://brenu.example']);
  });

  // A build without the maker's cloud: the three cloud tiles say so, a note says why,
  // the step offers only WhatsApp as the way on, and a cloud tile opens the dialog it
  // is given (the one that says "not configured"), never the maker's site.
  it('sin la nube en esta compilación las baldosas de nube dicen «No configurado» y sólo se ofrece WhatsApp', async () => {
    transporte = { vinculado: false };
    const abiertosDialogo: string[] = [];
    const dialogo = (clave: string) => () => {
      abiertosDialogo.push(clave);
      return null;
    };
    await montar(undefined, {
      nubeConfigurada: false,
      dialogos: { instagram: dialogo('instagram'), facebook: dialogo('facebook'), web: dialogo('web') },
    });
    const insignia = (c: string) => d.por(`baldosa-${c}`)?.querySelector('.canal-insignia')?.textContent;
    expect(['instagram', 'facebook', 'web'].map(insignia)).toEqual(['No configurado', 'No configurado', 'No configurado']);
    expect(d.por('canales-nube-no-configurada')?.textContent).toContain('que esta versión no tiene configurada');
    expect(d.por('canales-bloqueo')?.textContent).toBe('Para seguir hace falta al menos un canal activo: vinculá WhatsApp escaneando el código.');
    await pulsar(d.por('baldosa-instagram'));
    expect(abiertosDialogo).toContain('instagram');
    expect(abiertos).toEqual([]);
  });
});
