import { afterAll, beforeEach, describe, expect, it } from 'vitest';

import { CliFalso } from '../../pruebas/cli_falso';
import type { ServidorComandos } from '../../pruebas/servidor_comandos';
import { servidor_por_prueba } from '../../pruebas/servidor_por_prueba';
import type { SalidaCli } from './cliente_cli';
import { clasificar_sonda } from './sondeo';

function salida(campos: Partial<SalidaCli>): SalidaCli {
  return { status: 0, stdout: '', stderr: '', agotado: false, abortado: false, error: null, ms: 12, fugados: [], ...campos };
}

describe('clasificar_sonda', () => {
  it.each<[string, string, Partial<SalidaCli>, string | null, string, string]>([
    ['claude', 'agotado antes que todo', { agotado: true, ms: 15000, stdout: '{"loggedIn":true}' }, null, 'timeout', 'el CLI no contestó en 15000 ms y se cortó el proceso'],
    ['claude', 'no arrancó', { status: null, error: 'ENOENT' }, null, 'inservible', 'no se pudo ejecutar (ENOENT); sesión no demostrada'],
    ['claude', 'JSON con sesión', { stdout: ' {"loggedIn":true,"authMethod":"oauth"}\n' }, null, 'disponible', 'auth status: loggedIn=true (oauth)'],
    ['claude', 'JSON con sesión y sin método', { stdout: '{"loggedIn":true}' }, null, 'disponible', 'auth status: loggedIn=true (método n/d)'],
    ['claude', 'JSON con sesión pero salida 1', { status: 1, stdout: '{"loggedIn":true}' }, null, 'inservible', 'auth status: loggedIn=true (método n/d); DESCARTADO: la sonda salió con exit=1 (positivo contradictorio)'],
    ['claude', 'JSON sin sesión', { status: 1, stdout: '{"loggedIn":false}' }, null, 'deslogueado', 'auth status: loggedIn=false'],
    ['claude', 'sin sesión pero vencida gana el vencimiento', { stdout: '{"loggedIn":false}', stderr: 'Token has expired' }, null, 'vencido', 'la sesión del CLI está vencida: {"loggedIn":false} Token has expired'],
    ['claude', 'salida 0 y vencida, sin veredicto', { stdout: 'Session expired.  Run   login' }, null, 'vencido', 'la sesión del CLI está vencida: Session expired. Run login'],
    ['claude', 'limitada', { status: 1, stderr: 'Error 429: Too Many Requests' }, null, 'ocupado', 'el CLI está ocupado o limitado: Error 429: Too Many Requests'],
    ['codex', 'codex sin sesión', { status: 1, stderr: 'Not logged in' }, null, 'deslogueado', 'login status: sin sesión'],
    ['codex', 'codex con sesión', { stdout: 'Logged in using ChatGPT\n' }, null, 'disponible', 'login status: Logged in using ChatGPT'],
    ['gemini', 'familia genérica que pide sesión', { status: 1, stderr: 'please sign in' }, null, 'deslogueado', 'el CLI pidió iniciar sesión: please sign in'],
    ['claude', 'generación que contestó', { stdout: 'no es la respuesta' }, ' ok ', 'disponible', 'respondió con exit=0 y salida: ok'],
    ['claude', 'generación vacía', { status: 0, stderr: 'nada' }, '  ', 'inservible', 'sin prueba de sesión (exit=0, respuesta=0B): nada'],
    ['claude', 'salida 3 sin nada que leer', { status: 3 }, null, 'inservible', 'sin prueba de sesión (exit=3, respuesta=0B)'],
  ])('%s, %s', (cli, _caso, campos, respuesta, estado, detalle) => {
    const s = salida(campos);
    expect(clasificar_sonda(cli, s, respuesta ?? s.stdout)).toEqual({ estado, detalle });
  });

  it('el resumen deja 160 caracteres y la respuesta va primero cuando no es la salida', () => {
    const { detalle } = clasificar_sonda('claude', salida({ status: 1, stderr: 'overloaded ' + 'x'.repeat(300) }), 'respuesta');
    expect(detalle).toBe(`el CLI está ocupado o limitado: ${('respuesta\n\noverloaded ' + 'x'.repeat(300)).replace(/\s+/g, ' ').slice(0, 160)}`);
  });
});

describe('sondeos contra el programa, con CLI de mentira en el PATH', { timeout: 30_000 }, () => {
  let servidor: ServidorComandos;

  const falso = new CliFalso(['claude']);
  afterAll(() => falso.borrar());
  const servidor_actual = servidor_por_prueba({ PATH: falso.carpeta });

  beforeEach(async () => {
    falso.fijar({});
    servidor = servidor_actual();
  });


  const ejecuciones = () => servidor.ordenes.filter((o) => o.cmd === 'lunvare_cli_ejecutar').length;

  it('encuentra el ejecutable en el PATH y prueba la sesión con sus argumentos y su límite', async () => {
    falso.fijar({ SALIDA: '{"loggedIn":true,"authMethod":"claude.ai"}' });
    const { Sondeador } = await import('./sondeo');
    const { cliente_cli } = await import('./cliente_cli');
    const r = await new Sondeador(cliente_cli()).sondear('claude', 'sesion', false);
    expect(r).toMatchObject({
      deCache: false,
      breakerAbierto: false,
      restanteMs: 0,
      sondeo: { estado: 'disponible', ruta: `${falso.carpeta}/claude`, detalle: 'auth status: loggedIn=true (claude.ai)' },
    });
    expect(falso.argumentos()).toEqual(['auth', 'status']);
    expect(servidor.ordenes.find((o) => o.cmd === 'lunvare_cli_ejecutar')?.args).toEqual({
      ruta: `${falso.carpeta}/claude`,
      argv: ['auth', 'status'],
      timeoutMs: 15000,
    });
  });

  it('tres sondeos fallidos pausan: el cuarto contesta "ocupado" sin ejecutar nada, y el otro CLI sigue aparte', async () => {
    falso.fijar({ CODIGO: 1, ERRORES: 'fallo raro' });
    let ahora = 1_000_000;
    const { Sondeador } = await import('./sondeo');
    const { cliente_cli } = await import('./cliente_cli');
    const sondeador = new Sondeador(cliente_cli(), () => ahora);
    for (let i = 1; i <= 3; i++) {
      const r = await sondeador.sondear('claude', 'sesion', true);
      expect(r.sondeo.estado).toBe('inservible');
      expect(r.breakerAbierto).toBe(false);
      expect(r.restanteMs).toBe(i === 3 ? 120_000 : 0);
    }
    expect(ejecuciones()).toBe(3);

    ahora += 500;
    const cuarto = await sondeador.sondear('claude', 'sesion', true);
    expect(cuarto).toEqual({
      sondeo: {
        estado: 'ocupado',
        ruta: null,
        salida: null,
        detalle: 'Prueba pausada: 3 fallos seguidos del CLI. Volvé a intentar en 120 s.',
      },
      deCache: false,
      breakerAbierto: true,
      restanteMs: 119_500,
    });
    expect(ejecuciones()).toBe(3);

    // codex is not installed: absent, which neither counts nor pauses.
    const otro = await sondeador.sondear('codex', 'sesion', true);
    expect(otro).toMatchObject({ breakerAbierto: false, sondeo: { estado: 'ausente', ruta: null } });
    expect(otro.sondeo.detalle).toBe('no está en el PATH ni en los 7 directorios de instalación conocidos');

    // Past the pause a failure pauses again at once: only an available result resets.
    ahora += 120_000;
    const quinto = await sondeador.sondear('claude', 'sesion', true);
    expect(quinto).toMatchObject({ breakerAbierto: false, restanteMs: 120_000, sondeo: { estado: 'inservible' } });
    expect(ejecuciones()).toBe(4);
    ahora += 120_000;
    falso.fijar({ SALIDA: '{"loggedIn":true}' });
    expect((await sondeador.sondear('claude', 'sesion', true)).sondeo.estado).toBe('disponible');
    falso.fijar({ CODIGO: 1 });
    expect((await sondeador.sondear('claude', 'sesion', true)).restanteMs).toBe(0);
  });

  it('la caché guarda cinco minutos por CLI y modo; forzar vuelve a medir', async () => {
    falso.fijar({ SALIDA: '{"loggedIn":false}' });
    let ahora = 0;
    const { Sondeador } = await import('./sondeo');
    const { cliente_cli } = await import('./cliente_cli');
    const sondeador = new Sondeador(cliente_cli(), () => ahora);
    const primero = await sondeador.sondear('claude', 'sesion', false);
    expect(primero.sondeo.estado).toBe('deslogueado');
    ahora = 299_999;
    expect(await sondeador.sondear('claude', 'sesion', false)).toEqual({ ...primero, deCache: true });
    expect(ejecuciones()).toBe(1);
    expect((await sondeador.sondear('claude', 'sesion', true)).deCache).toBe(false);
    ahora = 299_999 + 300_000;
    expect((await sondeador.sondear('claude', 'sesion', false)).deCache).toBe(false);
    expect(ejecuciones()).toBe(3);
  });

  it('la generación pide "ok" con 30 s al motor aislado y juzga su respuesta', async () => {
    falso.fijar({ SALIDA: 'ok, acá estoy' });
    const { Sondeador } = await import('./sondeo');
    const { cliente_cli } = await import('./cliente_cli');
    const r = await new Sondeador(cliente_cli()).sondear('claude', 'generacion', true);
    expect(r.sondeo).toMatchObject({ estado: 'disponible', detalle: 'respondió con exit=0 y salida: ok, acá estoy' });
    const orden = servidor.ordenes.find((o) => o.cmd === 'lunvare_motor_generar');
    expect(orden?.args).toEqual({ bin: 'claude', ruta: `${falso.carpeta}/claude`, prompt: 'ok', timeoutMs: 30000 });
  });

  it('una ejecución que el programa rechaza queda en "inservible" con su texto', async () => {
    servidor.fallas.push((o) => (o.cmd === 'lunvare_cli_ejecutar' ? 'la puerta se cerró' : null));
    const { probar_cli } = await import('./sondeo');
    const { cliente_cli } = await import('./cliente_cli');
    expect(await probar_cli(cliente_cli(), 'claude', 'sesion')).toEqual({
      estado: 'inservible',
      ruta: `${falso.carpeta}/claude`,
      salida: null,
      detalle: 'no se pudo ejecutar (la puerta se cerró); sesión no demostrada',
    });
  });

  it('busca en el PATH, sin repetir carpetas, y después en las siete conocidas bajo el HOME', async () => {
    const { buscar_cli } = await import('./sondeo');
    const preguntas: string[] = [];
    const cliente = {
      entorno: async () => ({ home: '/casa/ana/', path: '/a::/b//:/a' }),
      existe: async (ruta: string) => {
        preguntas.push(ruta);
        return false;
      },
      ejecutar: () => Promise.reject(new Error('no')),
      generar: () => Promise.reject(new Error('no')),
    };
    expect(await buscar_cli(cliente, 'codex')).toBeNull();
    expect(preguntas).toEqual([
      '/a/codex',
      '/b/codex',
      '/casa/ana/.npm-global/bin/codex',
      '/casa/ana/.local/bin/codex',
      '/casa/ana/bin/codex',
      '/casa/ana/.codex/bin/codex',
      '/opt/homebrew/bin/codex',
      '/usr/local/bin/codex',
      '/usr/bin/codex',
    ]);
  });
});
