import { act } from 'react';
import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';

import { arrancar_doble, type Doble } from '../../pruebas/dobles/doble.mjs';
import { dibujar, pulsar, type Dibujo } from '../../pruebas/dibujar';
import { servidor_por_prueba } from '../../pruebas/servidor_por_prueba';
import { CLAVE_PROVISION } from './api';
import { ModalMeta } from './ModalMeta';
import type { PuertoMeta } from './puertos';

const servidor = servidor_por_prueba();
const INSTITUCION = 'inst_7f3a9c2e5b1d4f6a8c0e2b4d6f8a0c1e';
const USUARIO = '9b2f1c7e-4a5d-4e8f-b3c6-1d2e3f405162';
const PAGINAS = '/lunvare/v1/meta/pages';

let api: Doble;
let puerto: PuertoMeta;
let token: string | null;
let abiertas: string[];
let falloNavegador: Error | null;
let vinculos: number;
let d: Dibujo;

const pagina = (extra: Record<string, unknown> = {}) => ({
  page_id: '104729384756102',
  page_name: 'Muebles del Sur',
  platform: 'facebook',
  is_active: false,
  health_status: '',
  needs_reconnect: false,
  ...extra,
});

beforeEach(async () => {
  api = await arrancar_doble();
  token = 'acceso-de-prueba';
  abiertas = [];
  falloNavegador = null;
  vinculos = 0;
  localStorage.clear();
  const { crear_puerto_meta } = await import('./puertos');
  const { abrir_base } = await import('../datos');
  puerto = crear_puerto_meta({
    api: { url: api.origen, red: (u, o) => fetch(u, o), timeoutMs: 15_000, token: async () => token },
    almacen: () => localStorage,
    base: abrir_base,
    abrirEnNavegador: async (url) => {
      if (falloNavegador) throw falloNavegador;
      abiertas.push(url);
    },
  });
  api.responder('POST', '/lunvare/v1/provision', { cuerpo: { institution_id: INSTITUCION, configuration_id: 'cfg_1' } });
  api.responder('GET', PAGINAS, { cuerpo: { pages: [pagina()] } });
});

afterEach(async () => {
  await d?.cerrar();
  await api.cerrar();
});

async function cuenta(remotoId: string | null) {
  const { abrir_base } = await import('../datos');
  await abrir_base();
  await servidor().sql(
    "INSERT INTO lunvare_cuenta (id, nombre, email, empresa, verificado_en, remoto_id, created_at, updated_at) VALUES ('local', 'Ana', 'ana@mueblesdelsur.com', 'Muebles del Sur', 'x', ?, 'x', 'x')",
    [remotoId],
  );
}

/** Lets renders and real I/O settle until `cond` holds (also while the page's timers are fake). */
async function hasta(cond: () => boolean, limite_ms = 10_000) {
  const fin = performance.now() + limite_ms;
  while (!cond()) {
    if (performance.now() > fin) throw new Error('el diálogo no llegó al estado esperado');
    await act(async () => {
      await new Promise((r) => setImmediate(r));
    });
  }
}

async function montar(plataforma: 'facebook' | 'instagram' = 'facebook', irACuenta?: () => void) {
  d = await dibujar(<ModalMeta puerto={puerto} plataforma={plataforma} alVincular={() => (vinculos += 1)} cerrar={() => undefined} irACuenta={irACuenta} />);
}

const estado = () => d.por('activacion-modal-meta')?.dataset.estado;
const sondeos = () => api.peticiones('GET', PAGINAS).length;

describe('ModalMeta', () => {
  it.each([
    ['sin fila de cuenta', false],
    ['con una cuenta sin id remoto', true],
  ])('%s se queda en "sin_cuenta" sin pedir nada a la API', async (_caso, conFila) => {
    if (conFila) await cuenta(null);
    await montar();
    await hasta(() => estado() !== 'preparando');
    expect(estado()).toBe('sin_cuenta');
    expect(d.por('activacion-meta-sin-cuenta')?.textContent).toContain('todavía no hay una verificada');
    expect(d.por('activacion-modal-meta')?.querySelector('footer')).toBeNull();
    expect(api.registro).toEqual([]);
  });

  it('con una página activa va de "preparando" a "vinculada" y avisa una vez; lista las páginas', async () => {
    await cuenta(USUARIO);
    api.responder('GET', PAGINAS, {
      cuerpo: {
        pages: [
          pagina({ is_active: true, health_status: 'ok' }),
          pagina({ page_id: '17841400000000001', page_name: '', platform: 'tiktok', needs_reconnect: true }),
        ],
      },
    });
    await montar('instagram');
    expect(estado()).toBe('preparando');
    expect(d.por('activacion-meta-preparando')).not.toBeNull();
    await hasta(() => estado() === 'vinculada');
    expect(vinculos).toBe(1);
    expect(d.por('activacion-meta-pagina-104729384756102')?.textContent).toBe('Muebles del Sur · Facebook · activa · salud: ok');
    expect(d.por('activacion-meta-pagina-17841400000000001')?.textContent).toBe('17841400000000001 · plataforma sin identificar · todavía no activa');
    expect(d.por('activacion-meta-reconectar')).not.toBeNull();
    expect(d.por('activacion-meta-conectar-instagram')?.className).toBe('btn');
    expect(d.por('activacion-meta-listo')).not.toBeNull();

    // Linking again from "vinculada" waits, and the first poll finds the active page again.
    await pulsar(d.por('activacion-meta-conectar-instagram'));
    expect(estado()).toBe('esperando');
    expect(abiertas).toHaveLength(1);
    expect(abiertas[0]).toMatch(/\/instagram\/login\/\?institution_id=inst_7f3a9c2e5b1d4f6a8c0e2b4d6f8a0c1e&user_id=9b2f1c7e-4a5d-4e8f-b3c6-1d2e3f405162$/);
    await hasta(() => estado() === 'vinculada', 10_000);
    expect(vinculos).toBe(1);
  });

  it('40 sondeos sin página activa muestran la demora de 120 s y no hay un 41.º; «Volver a comprobar» sigue', async () => {
    await cuenta(USUARIO);
    await montar();
    await hasta(() => estado() === 'lista');
    expect(d.por('activacion-meta-instruccion')).not.toBeNull();
    expect(d.por('activacion-meta-pagina-104729384756102')?.dataset.activa).toBe('no');
    expect(sondeos()).toBe(1);

    vi.useFakeTimers({ toFake: ['setTimeout', 'clearTimeout'] });
    await pulsar(d.por('activacion-meta-conectar-facebook'));
    expect(estado()).toBe('esperando');
    expect(d.por('activacion-meta-esperando')?.textContent).toContain('lo comprobamos cada 3 segundos');
    for (let i = 1; i <= 40; i++) {
      await act(async () => {
        await vi.advanceTimersByTimeAsync(2999);
      });
      expect(sondeos()).toBe(i);
      await act(async () => {
        await vi.advanceTimersByTimeAsync(1);
      });
      await hasta(() => d.por('activacion-modal-meta')?.dataset.sondeos === String(i));
    }
    expect(sondeos()).toBe(41);
    expect(d.por('activacion-meta-demorado')?.textContent).toContain('Pasaron 120 segundos');
    expect(d.por('activacion-meta-esperando')).toBeNull();
    await act(async () => {
      await vi.advanceTimersByTimeAsync(60_000);
    });
    expect(sondeos()).toBe(41);

    await pulsar(d.por('activacion-meta-comprobar'));
    expect(d.por('activacion-meta-demorado')).toBeNull();
    api.responder('GET', PAGINAS, { cuerpo: { pages: [pagina({ is_active: true })] } });
    await act(async () => {
      await vi.advanceTimersByTimeAsync(3000);
    });
    await hasta(() => estado() === 'vinculada');
    expect(sondeos()).toBe(42);
    expect(vinculos).toBe(1);
  });

  it('las fallas de red o de servidor al sondear cuentan como sondeos; un 401 lleva a "sin_sesion"', async () => {
    await cuenta(USUARIO);
    await montar();
    await hasta(() => estado() === 'lista');
    vi.useFakeTimers({ toFake: ['setTimeout', 'clearTimeout'] });
    api.responder('GET', PAGINAS, { estado: 503, cuerpo: 'mantenimiento' });
    await pulsar(d.por('activacion-meta-conectar-facebook'));
    await act(async () => {
      await vi.advanceTimersByTimeAsync(3000);
    });
    await hasta(() => d.por('activacion-modal-meta')?.dataset.sondeos === '1');
    expect(d.por('activacion-meta-pagina-104729384756102')).not.toBeNull();
    api.responder('GET', PAGINAS, { estado: 401, cuerpo: { detail: 'vencido' } });
    await act(async () => {
      await vi.advanceTimersByTimeAsync(3000);
    });
    await hasta(() => estado() === 'sin_sesion');
    expect(d.por('activacion-meta-reintentar')).not.toBeNull();
  });

  it('sin sesión al provisionar queda en "sin_sesion" con ir a la cuenta, y reintentar empieza de nuevo', async () => {
    await cuenta(USUARIO);
    token = null;
    let aCuenta = 0;
    await montar('facebook', () => (aCuenta += 1));
    await hasta(() => estado() === 'sin_sesion');
    expect(api.registro).toEqual([]);
    expect(d.por('activacion-meta-sin-sesion')?.textContent).toContain('lo único que falta es la sesión de nube');
    await pulsar(d.por('activacion-meta-ir-cuenta'));
    expect(aCuenta).toBe(1);
    token = 'acceso-de-prueba';
    await pulsar(d.por('activacion-meta-reintentar'));
    await hasta(() => estado() === 'lista');
    expect(JSON.parse(localStorage.getItem(CLAVE_PROVISION)!).institutionId).toBe(INSTITUCION);
  });

  it('cuando el navegador no abre, "fallo" con la causa y reintentar', async () => {
    await cuenta(USUARIO);
    localStorage.setItem(CLAVE_PROVISION, JSON.stringify({ institutionId: INSTITUCION, configurationId: 'cfg_1', snippet: '' }));
    await montar();
    await hasta(() => estado() === 'lista');
    expect(api.peticiones('POST', '/lunvare/v1/provision')).toEqual([]);
    falloNavegador = new Error('no hay navegador');
    await pulsar(d.por('activacion-meta-conectar-instagram'));
    await hasta(() => estado() === 'fallo');
    expect(d.por('activacion-meta-fallo')?.textContent).toBe(
      'La conexión con Meta no avanzó. No se pudo abrir el navegador para la autorización de Meta (no hay navegador).',
    );
    expect(d.por('activacion-meta-reintentar')).not.toBeNull();
  });
});
