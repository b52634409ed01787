// The wizard's frame on its own (the steps' contents stood in): what its welcome says
// once every step is done, and which step a click on the map leaves open.
import { afterEach, describe, expect, it } from 'vitest';

import { dibujar, pulsar, type Dibujo } from '../../pruebas/dibujar';
import type { AvanceActivacion } from '../shell/areas';
import { Activacion } from './Activacion';
import type { PuertoActivacion } from './puerto';

let d: Dibujo | null = null;
afterEach(async () => {
  await d?.cerrar();
  d = null;
});

const nunca = () => new Promise<never>(() => {});
const PUERTO: PuertoActivacion = {
  agente: async () => null,
  asegurarAgente: nunca,
  documentos: async () => [],
  subirDocumento: nunca,
  eliminarDocumento: nunca,
  config: nunca,
  guardarAgente: nunca,
};

async function abrir(avance: AvanceActivacion, idioma: 'es' | 'en' = 'es') {
  d = await dibujar(
    <Activacion
      pasoCuenta={() => <p data-testid="contenido-cuenta">cuenta</p>}
      pasoCanales={() => <p data-testid="contenido-canales">canales</p>}
      puerto={PUERTO}
      avance={avance}
      onListo={() => {}}
      onRevalidar={() => {}}
    />,
    idioma,
  );
  return d;
}

const HECHO: AvanceActivacion = { cuenta: 'hecho', canales: 'hecho', documentos: 'hecho', agente: 'hecho', atencionCanal: { tipo: 'guarda', nombre: 'Ventas' } };

describe('la activación', () => {
  it('con todo hecho la bienvenida dice que el agente está activado, sin invitar a empezar', async () => {
    const v = await abrir(HECHO);
    expect(v.por('activacion-porcentaje')?.textContent).toBe('100%');
    expect(v.por('panel-instalacion')?.querySelector('h3')?.textContent).toBe('Tu agente está activado.');
    expect(v.por('panel-instalacion')?.textContent).toContain('Los cinco pasos están hechos.');
    expect(v.por('panel-instalacion')?.querySelector('.activacion-conteo')).toBeNull();
    expect(v.raiz.textContent).not.toContain('¿Listo para activar');
    expect(v.por('activacion-empezar')).toBeNull();
    expect(v.por('activacion-listo')).not.toBeNull();
  });

  it('sin nada medido la bienvenida invita a empezar', async () => {
    const v = await abrir({ cuenta: 'no_se_sabe', canales: 'no_se_sabe', documentos: 'no_se_sabe', agente: 'no_se_sabe', atencionCanal: null });
    expect(v.por('panel-instalacion')?.querySelector('h3')?.textContent).toBe(
      '¿Listo para activar tu agente de IA para servicio al cliente?',
    );
    expect(v.por('activacion-empezar')?.textContent).toBe('Empezar');
    expect(v.por('panel-instalacion')?.querySelector('.activacion-conteo')?.textContent).toBe('Paso 1 de 5');
    expect(v.por('activacion-listo')).toBeNull();
  });

  it('un clic en el paso abierto lo deja abierto; un clic en otro abre ese', async () => {
    const v = await abrir({ ...HECHO, canales: 'pendiente', agente: 'no_se_sabe' });
    // The step the wizard opens by itself: the first one not done.
    expect(v.por('panel-canales')).not.toBeNull();
    await pulsar(v.por('paso-canales'));
    expect(v.por('panel-canales')).not.toBeNull();
    expect(v.por('paso-canales')?.getAttribute('aria-current')).toBe('step');
    await pulsar(v.por('paso-cuenta'));
    expect(v.por('contenido-cuenta')).not.toBeNull();
    await pulsar(v.por('paso-cuenta'));
    expect(v.por('contenido-cuenta')).not.toBeNull();
    expect(v.por('panel-instalacion')).toBeNull();
  });

  it.each([
    ['es', 'El porcentaje de arriba cuenta'],
    ['en', 'The percentage above counts'],
  ] as const)('la nota de la bienvenida en %s dice «%s»', async (idioma, texto) => {
    const { CATALOGOS } = await import('../i18n/traducciones');
    const nota = (CATALOGOS[idioma] as unknown as { activacion: { bienvenida: { notaAvance: string } } }).activacion.bienvenida.notaAvance;
    expect(nota.startsWith(texto)).toBe(true);
  });
});
