import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';

import { arrancar_doble, type Doble } from '../../pruebas/dobles/doble.mjs';
import { simular_sesion, type EstadoSesion } from '../../pruebas/dobles/sesion.mjs';
import { asentar, dibujar, pulsar, type Dibujo } from '../../pruebas/dibujar';
import { escribir, esperar } from '../../pruebas/formularios';
import { enviar_formulario, pegar } from '../../pruebas/teclado';
import { ServidorComandos } from '../../pruebas/servidor_comandos';
import { PasoCuenta } from './PasoCuenta';
import { VIGENCIA_CODIGO_MS } from './paso_cuenta';
import type { PuertoCuenta } from './puerto';

const CORREO = 'ana@example.com';

let servidor: ServidorComandos;
let doble: Doble;
let servicio: EstadoSesion;
let puerto: PuertoCuenta;
let d: Dibujo;
let ahora: number;
let cambios: number;
let continuar: number;

beforeEach(async () => {
  servidor = await ServidorComandos.arrancar();
  servidor.instalar();
  doble = await arrancar_doble();
  servicio = simular_sesion(doble);
  vi.resetModules();
  const { crear_puerto_cuenta } = await import('./puerto');
  puerto = crear_puerto_cuenta({ base: doble.origen, clave: 'sb_publishable_pruebaDelPasoDeLaCuenta00000000', limiteMs: 15_000 });
  ahora = Date.parse('2026-03-01T10:00:00.000Z');
  cambios = 0;
  continuar = 0;
});

afterEach(async () => {
  await d?.cerrar();
  await doble.cerrar();
  await servidor.cerrar();
});

async function montar() {
  d = await dibujar(
    <PasoCuenta puerto={puerto} reloj={() => ahora} onCambio={() => (cambios += 1)} onContinuar={() => (continuar += 1)} />,
  );
  await esperar(() => d.por('cuenta-form-datos') !== null);
}


async function llenar(email = ` Ana@Example.com `) {
  await escribir(d.por('cuenta-campo-nombre'), 'Ana Pérez');
  await escribir(d.por('cuenta-campo-email'), email);
  await escribir(d.por('cuenta-campo-empresa'), 'Muebles del Sur');
}

async function pedir_codigo() {
  await enviar_formulario(d.raiz.querySelector('form'));
  await esperar(() => d.por('cuenta-form-codigo') !== null);
}

const verificaciones = () => doble.peticiones('POST', '/auth/v1/verify').length;

/** A row verified in an earlier run, with its sign-in tokens: the token of this run is not in memory. */
async function sembrar_cuenta_verificada() {
  await (await import('../datos')).abrir_base();
  await servidor.sql(
    "INSERT INTO lunvare_cuenta (id, nombre, email, empresa, verificado_en, remoto_id, created_at, updated_at) VALUES ('local', 'Ana', ?, 'Muebles', '2026-01-01T00:00:00.000Z', 'u-1', '2026-01-01T00:00:00.000Z', '2026-01-01T00:00:00.000Z')",
    [CORREO],
  );
  await servidor.sql("INSERT INTO lunvare_sesion (id, access_token, refresh_token, expira_en, created_at, updated_at) VALUES ('local', 'a', 'r', '', 'x', 'x')");
}

/** Holds every write of the account row until `soltar`; `pedidas` counts the writes asked for. */
function retener_escrituras_de_cuenta() {
  let soltar!: () => void;
  const suelta = new Promise<void>((r) => (soltar = r));
  const invocar = servidor.invocar.bind(servidor);
  const r = { soltar, pedidas: 0 };
  servidor.invocar = async (cmd, args = {}) => {
    if (cmd === 'lunvare_db_execute' && /^INSERT INTO lunvare_cuenta/.test(String(args.sql))) {
      r.pedidas += 1;
      await suelta;
    }
    return invocar(cmd, args);
  };
  return r;
}


describe('PasoCuenta', { timeout: 30_000 }, () => {
  it('del formulario al código pegado en una frase: verifica una sola vez, sella la cuenta, registra el perfil y sigue', async () => {
    await montar();
    expect(d.por('cuenta-motivo')?.textContent).toBe('Falta tu nombre.');
    await llenar();
    expect((d.por('cuenta-pedir') as HTMLButtonElement).textContent).toBe('Enviarme el código');
    await pedir_codigo();
    expect(doble.peticiones('POST', '/auth/v1/otp')[0].json).toEqual({ email: CORREO, create_user: true });
    expect(d.por('cuenta-form-codigo')?.textContent).toContain(`Te enviamos un correo a ${CORREO} con un número de 6 dígitos`);
    expect(d.por('cuenta-contador')?.textContent).toBe('El código vence en 10:00. Son los 10 minutos que Tovik le da a este paso.');

    servicio.buzon.set(CORREO, '123456');
    await pegar(d.por('caja-codigo-2'), 'mi código es 12 34 56');
    await esperar(() => d.por('cuenta-verificado') !== null);
    await esperar(() => d.por('cuenta-nube') !== null);

    expect(verificaciones()).toBe(1);
    expect(doble.peticiones('POST', '/auth/v1/verify')[0].json).toEqual({ email: CORREO, token: '123456', type: 'email' });
    const remoto = servicio.usuarios.get(CORREO);
    expect(d.por('cuenta-verificado')?.getAttribute('data-remoto')).toBe(remoto);
    expect(await servidor.sql('SELECT email, remoto_id, verificado_en IS NOT NULL AS sellada FROM lunvare_cuenta')).toEqual([
      { email: CORREO, remoto_id: remoto, sellada: 1 },
    ]);
    expect(await servidor.sql('SELECT COUNT(*) AS n FROM lunvare_sesion')).toEqual([{ n: 1 }]);
    expect(servicio.perfiles.get(remoto!)).toMatchObject({ nombre: 'Ana Pérez', email: CORREO, empresa: 'Muebles del Sur' });
    expect(d.por('cuenta-nube')?.getAttribute('data-nube')).toBe('guardado');
    expect([cambios, continuar]).toEqual([1, 1]);
    expect(d.por('cuenta-pedir')).toBeNull();
  });

  it('a los 600000 ms el código no se manda a comprobar y pedir otro pasa a ser el botón principal', async () => {
    await montar();
    await llenar();
    await pedir_codigo();
    const inicio = ahora;
    ahora = inicio + VIGENCIA_CODIGO_MS - 1;
    await escribir(d.por('caja-codigo-0'), '99999');
    await asentar();
    expect(d.por('cuenta-contador')?.textContent).toContain('0:01');
    ahora = inicio + VIGENCIA_CODIGO_MS;
    await escribir(d.por('caja-codigo-5'), '9');
    await asentar();
    await enviar_formulario(d.por('cuenta-form-codigo'));
    await asentar();
    expect(verificaciones()).toBe(0);
    expect(d.por('cuenta-contador')?.textContent).toBe(
      'Pasaron los 10 minutos que este código dura, así que no lo vamos a comprobar. Pedí uno nuevo con el botón de arriba.',
    );
    expect(d.por('cuenta-pedir-otro')?.className).toContain('btn-primary');
  });

  it('un código equivocado muestra el error con su clase, no reintenta solo, y cambiar el correo deja el pedido en suspenso', async () => {
    await montar();
    await llenar();
    await pedir_codigo();
    servicio.buzon.set(CORREO, '111111');
    await escribir(d.por('caja-codigo-0'), '222222');
    await esperar(() => d.por('cuenta-error') !== null);
    expect(d.por('cuenta-error')?.getAttribute('data-clase')).toBe('codigo_invalido');
    expect(d.por('cuenta-error')?.textContent).toContain('Ese código no es el que te mandamos, o ya venció.');
    await asentar();
    expect(verificaciones()).toBe(1);

    await pulsar(d.por('cuenta-volver'));
    await escribir(d.por('cuenta-campo-email'), 'otra@example.com');
    expect(d.por('cuenta-otro-correo')?.textContent).toContain(`El código que enviamos salió a ${CORREO}.`);
    expect(d.por('cuenta-pedir')?.textContent).toBe('Enviarme otro código');
    // The same address typed another way is the same request again.
    await escribir(d.por('cuenta-campo-email'), ' ANA@example.COM');
    expect(d.por('cuenta-otro-correo')).toBeNull();
    expect(d.raiz.querySelector('[data-testid="paso-cuenta"]')?.getAttribute('data-fase')).toBe('esperando_codigo');
  });

  it('una verificación sin refresh_token confirma la cuenta sin sesión y ofrece encenderla', async () => {
    doble.responder('POST', '/auth/v1/verify', { cuerpo: { access_token: 'acceso', refresh_token: '', user: { id: 'usuario-1' } } });
    await montar();
    await llenar();
    await pedir_codigo();
    await escribir(d.por('caja-codigo-0'), '123456');
    await esperar(() => d.por('cuenta-sin-sesion') !== null);
    expect(await servidor.sql('SELECT COUNT(*) AS n FROM lunvare_sesion')).toEqual([{ n: 0 }]);
    expect(d.por('cuenta-verificado')?.getAttribute('data-remoto')).toBe('usuario-1');
    expect(d.por('cuenta-encender-sesion')?.textContent).toBe('Encender la sesión de nube');
  });

  it('guardar otro correo en una cuenta verificada deja de darla por verificada; sin fila no hay botón de guardar', async () => {
    await sembrar_cuenta_verificada();
    await montar();
    await esperar(() => d.por('cuenta-verificado') !== null);
    expect(d.por('cuenta-guardar')).toBeNull();
    await escribir(d.por('cuenta-campo-empresa'), 'Muebles del Norte');
    await pulsar(d.por('cuenta-guardar'));
    await esperar(() => d.por('cuenta-nube') !== null);
    // Same e-mail: still verified, and without this step's token the profile stays local.
    expect(d.por('cuenta-nube')?.getAttribute('data-nube')).toBe('sin_token');
    expect(doble.peticiones()).toEqual([]);

    await escribir(d.por('cuenta-campo-email'), 'nueva@example.com');
    // The notice leaves as soon as the e-mail differs; the save has landed when its button leaves.
    expect(d.por('cuenta-verificado')).toBeNull();
    await pulsar(d.por('cuenta-guardar'));
    await esperar(() => d.por('cuenta-guardar') === null);
    expect(await servidor.sql('SELECT email, verificado_en, remoto_id FROM lunvare_cuenta')).toEqual([
      { email: 'nueva@example.com', verificado_en: null, remoto_id: null },
    ]);
    expect(d.por('cuenta-pedir')?.textContent).toBe('Enviarme el código');
    expect(cambios).toBe(2);
  });

  it('mientras guarda, «Guardar los cambios» dice Guardando… y no responde, los campos quedan quietos, y se guarda lo que se ve', async () => {
    await sembrar_cuenta_verificada();
    await montar();
    await esperar(() => d.por('cuenta-verificado') !== null);
    const escrituras = retener_escrituras_de_cuenta();
    await escribir(d.por('cuenta-campo-empresa'), 'Muebles del Norte');
    const boton = d.por('cuenta-guardar') as HTMLButtonElement;
    await pulsar(boton);
    await esperar(() => escrituras.pedidas === 1);
    expect([boton.textContent, boton.disabled]).toEqual(['Guardando…', true]);
    expect((d.por('cuenta-campo-empresa') as HTMLInputElement).disabled).toBe(true);
    await pulsar(boton);
    await asentar();
    expect(escrituras.pedidas).toBe(1);

    escrituras.soltar();
    await esperar(() => d.por('cuenta-guardar') === null);
    expect([escrituras.pedidas, cambios]).toEqual([1, 1]);
    expect((d.por('cuenta-campo-empresa') as HTMLInputElement).disabled).toBe(false);
    expect(await servidor.sql('SELECT empresa, remoto_id FROM lunvare_cuenta')).toEqual([{ empresa: 'Muebles del Norte', remoto_id: 'u-1' }]);
  });

  it('si no puede leer la cuenta lo dice y deja reintentar', async () => {
    servidor.fallas.push((o) => (/FROM lunvare_cuenta/.test(String(o.args.sql)) ? 'prepare: database is locked' : null));
    d = await dibujar(<PasoCuenta puerto={puerto} />);
    await esperar(() => d.por('cuenta-reintentar') !== null);
    expect(d.raiz.textContent).toContain('No pude leer la cuenta guardada en esta computadora');
    servidor.fallas.length = 0;
    await pulsar(d.por('cuenta-reintentar'));
    await esperar(() => d.por('cuenta-form-datos') !== null);
  });
});
