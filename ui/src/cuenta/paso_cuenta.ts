// The logic of the activation's account step, as a React hook: the account form, the
// e-mail code request and its ten minutes, the verification that seals the account,
// and the registration of the business profile at the hosted service.
//
// One action runs at a time (`enVuelo`); each action checks that rule against the
// latest state, held in a ref beside React's, so a double click, a paste and the
// automatic verification can never send two requests. Errors from the port's answers
// keep their class; errors raised inside the application have none. The access
// token of the last verification stays in memory only, for the profile.
import { useCallback, useEffect, useRef, useState } from 'react';

import { texto_de_fallo } from '../datos';
import type { TextoCatalogo } from '../i18n/texto';
import type { ClaseFallo } from './autenticacion';
import { correo_valido, cortar, cuenta_valida, DIGITOS_CODIGO, digitos_codigo, LIMITES, normalizar_cuenta, type DatosCuenta } from './cuenta';
import type { PuertoCuenta } from './puerto';

/** How long a code is taken, from the moment its request succeeded. */
export const VIGENCIA_CODIGO_MS = 600_000;
/** How often the countdown is redrawn while it runs. */
export const REFRESCO_CONTADOR_MS = 500;

export type EnVuelo = 'ninguno' | 'pidiendo' | 'verificando' | 'subiendo' | 'guardando';
export type Nube = 'no_intentado' | 'sin_token' | 'guardado' | 'fallo';
export type SesionNube = 'no_se_sabe' | 'si' | 'no';
export type Fase = 'formulario' | 'esperando_codigo' | 'verificando' | 'verificado' | 'error';
export type Campo = keyof DatosCuenta;

interface Pedido {
  email: string;
  enMs: number;
}

export interface VerificacionCuenta {
  email: string;
  remotoId: string;
  en: string;
}

interface Estado {
  datos: DatosCuenta;
  guardado: DatosCuenta | null;
  cargando: boolean;
  errorCarga: string | null;
  pedido: Pedido | null;
  verificacion: VerificacionCuenta | null;
  codigo: string;
  enVuelo: EnVuelo;
  error: { motivo: string; clase: ClaseFallo | null } | null;
  nube: Nube;
  sesionNube: SesionNube;
}

const VACIO: DatosCuenta = { nombre: '', email: '', empresa: '', sitio: '' };

const INICIAL: Estado = {
  datos: VACIO,
  guardado: null,
  cargando: true,
  errorCarga: null,
  pedido: null,
  verificacion: null,
  codigo: '',
  enVuelo: 'ninguno',
  error: null,
  nube: 'no_intentado',
  sesionNube: 'no_se_sabe',
};

export interface VistaPasoCuenta {
  cargando: boolean;
  errorCarga: string | null;
  reintentarCarga(): void;
  datos: DatosCuenta;
  editar(campo: Campo, valor: string): void;
  codigo: string;
  escribirCodigo(texto: string): void;
  fase: Fase;
  enVuelo: EnVuelo;
  error: string | null;
  clase: ClaseFallo | null;
  correoDelCodigo: string | null;
  restanteMs: number | null;
  restanteTexto: string | null;
  vencido: boolean;
  verificacion: VerificacionCuenta | null;
  nube: Nube;
  cambiosSinGuardar: boolean;
  puedePedirCodigo: boolean;
  sesionNube: SesionNube;
  puedeVerificar: boolean;
  puedeGuardarCambios: boolean;
  motivoSeguir: TextoCatalogo | null;
  pedirCodigo(): Promise<void>;
  verificar(): Promise<void>;
  reintentarNube(): Promise<void>;
  guardarCambios(): Promise<void>;
}

/** The remaining time as minutes:seconds, whole seconds counted upward (10:00 at the start). */
export function texto_restante(ms: number): string {
  const s = Math.ceil(ms / 1000);
  return `${Math.floor(s / 60)}:${String(s % 60).padStart(2, '0')}`;
}

const iguales = (a: DatosCuenta, b: DatosCuenta) =>
  a.nombre === b.nombre && a.email === b.email && a.empresa === b.empresa && a.sitio === b.sitio;

interface Derivado {
  E: string;
  pedidoActual: boolean;
  restanteMs: number | null;
  vencido: boolean;
  verificacionActual: boolean;
  fase: Fase;
  cambiosSinGuardar: boolean;
  valido: boolean;
  libre: boolean;
}

function derivar(s: Estado, ahora: number): Derivado {
  const E = normalizar_cuenta(s.datos).email;
  const pedidoActual = s.pedido !== null && s.pedido.email === E;
  const restanteMs = pedidoActual && s.pedido ? Math.max(0, s.pedido.enMs + VIGENCIA_CODIGO_MS - ahora) : null;
  const vencido = pedidoActual && restanteMs === 0;
  const verificacionActual = s.verificacion !== null && s.verificacion.email === E;
  const fase: Fase =
    s.enVuelo === 'verificando'
      ? 'verificando'
      : verificacionActual
        ? 'verificado'
        : pedidoActual
          ? 'esperando_codigo'
          : s.error
            ? 'error'
            : 'formulario';
  const cambiosSinGuardar = s.guardado !== null && !iguales(normalizar_cuenta(s.datos), s.guardado);
  const libre = s.enVuelo === 'ninguno' && !s.cargando && s.errorCarga === null;
  return { E, pedidoActual, restanteMs, vencido, verificacionActual, fase, cambiosSinGuardar, valido: cuenta_valida(s.datos), libre };
}

/** What is still missing for the step, in words of the catalogue (`activacion.cuenta.motivo`). */
function motivo_seguir(s: Estado, d: Derivado): TextoCatalogo | null {
  const m = 'activacion.cuenta.motivo';
  if (s.errorCarga !== null) return { clave: `${m}.errorCarga` };
  if (s.cargando) return { clave: `${m}.cargando` };
  const n = normalizar_cuenta(s.datos);
  if (n.nombre === '') return { clave: `${m}.sinNombre` };
  if (!correo_valido(n.email)) return { clave: `${m}.correo` };
  if (n.empresa === '') return { clave: `${m}.sinEmpresa` };
  if (d.fase !== 'verificado') return { clave: `${m}.sinCodigo`, valores: { digitos: DIGITOS_CODIGO } };
  if (d.cambiosSinGuardar) return { clave: `${m}.sinGuardar` };
  return null;
}

export function paso_cuenta(
  puerto: PuertoCuenta,
  opciones: { alGuardar?: () => void; reloj?: () => number } = {},
): VistaPasoCuenta {
  const reloj = opciones.reloj ?? Date.now;
  const [estado, fijarEstado] = useState<Estado>(INICIAL);
  const actual = useRef(estado);
  const token = useRef<string | null>(null);
  const carga = useRef(0);
  const montado = useRef(true);
  const alGuardar = useRef(opciones.alGuardar);
  alGuardar.current = opciones.alGuardar;
  const [, latir] = useState(0);

  const cambiar = useCallback((f: (s: Estado) => Estado) => {
    actual.current = f(actual.current);
    if (montado.current) fijarEstado(actual.current);
  }, []);

  useEffect(() => {
    montado.current = true;
    return () => {
      montado.current = false;
    };
  }, []);

  const cargar = useCallback(async () => {
    const g = ++carga.current;
    cambiar((s) => ({ ...s, cargando: true, errorCarga: null }));
    try {
      const c = await puerto.leer();
      if (g !== carga.current) return;
      const datos = c ? { nombre: c.nombre, email: c.email, empresa: c.empresa, sitio: c.sitio } : VACIO;
      const verificacion = c && c.verificadoEn !== null && c.remotoId !== null ? { email: c.email, remotoId: c.remotoId, en: c.verificadoEn } : null;
      cambiar((s) => ({ ...s, cargando: false, datos, guardado: c ? normalizar_cuenta(datos) : null, verificacion }));
    } catch (e) {
      if (g !== carga.current) return;
      cambiar((s) => ({ ...s, cargando: false, errorCarga: texto_de_fallo(e) }));
    }
  }, [puerto, cambiar]);

  useEffect(() => {
    void cargar();
  }, [cargar]);

  const d = derivar(estado, reloj());

  // Whether sign-in tokens exist: asked at mount and each time the step turns verified.
  useEffect(() => {
    if (d.fase !== 'verificado' && estado.sesionNube !== 'no_se_sabe') return;
    if (!puerto.haySesion) return;
    let vigente = true;
    puerto.haySesion().then(
      (hay) => vigente && cambiar((s) => ({ ...s, sesionNube: hay ? 'si' : 'no' })),
      () => vigente && cambiar((s) => ({ ...s, sesionNube: 'no_se_sabe' })),
    );
    return () => {
      vigente = false;
    };
    // Only the phase's changes ask again; the answer itself must not.
  }, [d.fase === 'verificado', puerto, cambiar]);

  // The countdown redraws while the request is current and not yet expired.
  const corre = d.pedidoActual && !d.vencido;
  useEffect(() => {
    if (!corre) return;
    const t = setInterval(() => latir((n) => n + 1), REFRESCO_CONTADOR_MS);
    return () => clearInterval(t);
  }, [corre]);

  const editar = useCallback(
    (campo: Campo, valor: string) => {
      cambiar((s) => ({
        ...s,
        datos: { ...s.datos, [campo]: cortar(valor, LIMITES[campo]) },
        error: campo === 'email' ? null : s.error,
      }));
    },
    [cambiar],
  );

  const escribirCodigo = useCallback((texto: string) => cambiar((s) => ({ ...s, codigo: digitos_codigo(texto) })), [cambiar]);

  const pedirCodigo = useCallback(async () => {
    const s = actual.current;
    if (s.enVuelo !== 'ninguno' || !cuenta_valida(s.datos)) return;
    const E = normalizar_cuenta(s.datos).email;
    cambiar((x) => ({ ...x, enVuelo: 'pidiendo', error: null }));
    try {
      const r = await puerto.pedirCodigo(E);
      if (r.ok) cambiar((x) => ({ ...x, pedido: { email: E, enMs: reloj() }, codigo: '' }));
      else cambiar((x) => ({ ...x, error: { motivo: r.motivo, clase: r.clase } }));
    } catch (e) {
      cambiar((x) => ({ ...x, error: { motivo: `No pude enviarte el código: ${texto_de_fallo(e)}`, clase: null } }));
    } finally {
      cambiar((x) => ({ ...x, enVuelo: 'ninguno' }));
    }
  }, [puerto, reloj, cambiar]);

  const registrar = useCallback(
    async (remotoId: string, datos: DatosCuenta) => {
      const acceso = token.current;
      if (acceso === null) {
        cambiar((x) => ({ ...x, nube: 'sin_token' }));
        return;
      }
      cambiar((x) => ({ ...x, enVuelo: 'subiendo' }));
      try {
        const r = await puerto.subirPerfil(acceso, remotoId, datos);
        if (r.ok) cambiar((x) => ({ ...x, nube: 'guardado', error: null }));
        else cambiar((x) => ({ ...x, nube: 'fallo', error: { motivo: r.motivo, clase: r.clase } }));
      } catch (e) {
        cambiar((x) => ({
          ...x,
          nube: 'fallo',
          error: { motivo: `No pude guardar los datos del negocio en Tovik: ${texto_de_fallo(e)}`, clase: null },
        }));
      } finally {
        cambiar((x) => ({ ...x, enVuelo: 'ninguno' }));
      }
    },
    [puerto, cambiar],
  );

  const verificar = useCallback(async () => {
    const s = actual.current;
    const dd = derivar(s, reloj());
    if (s.enVuelo !== 'ninguno' || s.codigo.length !== DIGITOS_CODIGO || !dd.pedidoActual || dd.vencido) return;
    const datos = normalizar_cuenta(s.datos);
    cambiar((x) => ({ ...x, enVuelo: 'verificando', error: null }));
    const parar = (error: Estado['error'], extra: Partial<Estado> = {}) =>
      cambiar((x) => ({ ...x, ...extra, error, enVuelo: 'ninguno' }));
    let r;
    try {
      r = await puerto.verificar(datos.email, s.codigo);
    } catch (e) {
      return parar({ motivo: `No pude comprobar el código: ${texto_de_fallo(e)}`, clase: null });
    }
    if (!r.ok) return parar({ motivo: r.motivo, clase: r.clase });
    token.current = r.accessToken;
    try {
      await puerto.sellar(datos, r.remotoId);
    } catch (e) {
      return parar(
        {
          motivo: `Tovik aceptó tu código, pero no pude guardar la cuenta en esta computadora, así que no la doy por verificada: ${texto_de_fallo(e)}. Pedí un código nuevo y volvé a intentar.`,
          clase: null,
        },
        { pedido: null, verificacion: null },
      );
    }
    const remotoId = r.remotoId;
    cambiar((x) => ({
      ...x,
      verificacion: { email: datos.email, remotoId, en: new Date(reloj()).toISOString() },
      guardado: datos,
      pedido: null,
      codigo: '',
      enVuelo: 'ninguno',
    }));
    alGuardar.current?.();
    await registrar(remotoId, datos);
  }, [puerto, reloj, cambiar, registrar]);

  const guardarCambios = useCallback(async () => {
    const s = actual.current;
    // The step draws «Guardar los cambios» disabled, and the fields too, while anything
    // is in flight, so no edit can wait behind a running action; a call that still
    // arrives (a second click before the redraw) carries the very data being saved.
    if (s.enVuelo !== 'ninguno' || !cuenta_valida(s.datos)) return;
    const datos = normalizar_cuenta(s.datos);
    cambiar((x) => ({ ...x, enVuelo: 'guardando' }));
    try {
      await puerto.guardar(datos);
    } catch (e) {
      cambiar((x) => ({ ...x, enVuelo: 'ninguno', error: { motivo: `No pude guardar los cambios en esta computadora: ${texto_de_fallo(e)}`, clase: null } }));
      return;
    }
    cambiar((x) => ({ ...x, guardado: datos, error: null, enVuelo: 'ninguno' }));
    alGuardar.current?.();
    const v = actual.current.verificacion;
    if (v && v.email !== datos.email) {
      // The row lost its verification with the other e-mail: so does the step.
      token.current = null;
      cambiar((x) => ({ ...x, verificacion: null, nube: 'no_intentado' }));
    } else if (v) {
      await registrar(v.remotoId, datos);
    }
  }, [puerto, cambiar, registrar]);

  const reintentarNube = useCallback(async () => {
    const s = actual.current;
    if (s.enVuelo !== 'ninguno' || !s.verificacion) return;
    await registrar(s.verificacion.remotoId, normalizar_cuenta(s.datos));
  }, [registrar]);

  // The code is verified as soon as it is complete, once for each code typed.
  const intentado = useRef<string | null>(null);
  const puedeVerificar = d.libre && d.pedidoActual && !d.vencido && estado.codigo.length === DIGITOS_CODIGO;
  useEffect(() => {
    if (estado.codigo.length !== DIGITOS_CODIGO) {
      intentado.current = null;
      return;
    }
    if (!puedeVerificar || intentado.current === estado.codigo) return;
    intentado.current = estado.codigo;
    void verificar();
  }, [estado.codigo, puedeVerificar, verificar]);

  return {
    cargando: estado.cargando,
    errorCarga: estado.errorCarga,
    reintentarCarga: () => void cargar(),
    datos: estado.datos,
    editar,
    codigo: estado.codigo,
    escribirCodigo,
    fase: d.fase,
    enVuelo: estado.enVuelo,
    error: estado.error?.motivo ?? null,
    clase: estado.error?.clase ?? null,
    correoDelCodigo: estado.pedido?.email ?? null,
    restanteMs: d.restanteMs,
    restanteTexto: d.restanteMs === null ? null : texto_restante(d.restanteMs),
    vencido: d.vencido,
    verificacion: d.verificacionActual ? estado.verificacion : null,
    nube: estado.nube,
    cambiosSinGuardar: d.cambiosSinGuardar,
    puedePedirCodigo: d.libre && d.valido,
    sesionNube: estado.sesionNube,
    puedeVerificar,
    puedeGuardarCambios: d.libre && d.valido && d.cambiosSinGuardar,
    motivoSeguir: motivo_seguir(estado, d),
    pedirCodigo,
    verificar,
    reintentarNube,
    guardarCambios,
  };
}
