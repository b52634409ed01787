// The account step of the activation: the business's data, then the six-digit code
// that proves the e-mail. The logic is `paso_cuenta`; this draws one of four views:
// the load failure, the reading note, the code form and the data form.
import { useEffect, useRef, useState, type FormEvent, type ReactNode } from 'react';
import { useTranslation } from 'react-i18next';

import '../activacion/activacion.css';
import { CajasCodigo } from './CajasCodigo';
import { DIGITOS_CODIGO, LIMITES, normalizar_cuenta } from './cuenta';
import { paso_cuenta, type Campo, type VistaPasoCuenta } from './paso_cuenta';
import type { PuertoCuenta } from './puerto';

const CAMPOS: { campo: Campo; tipo: string; autofill: string; ayuda: boolean }[] = [
  { campo: 'nombre', tipo: 'text', autofill: 'name', ayuda: false },
  { campo: 'email', tipo: 'email', autofill: 'email', ayuda: true },
  { campo: 'empresa', tipo: 'text', autofill: 'organization', ayuda: false },
  { campo: 'sitio', tipo: 'text', autofill: 'url', ayuda: true },
];

function AvisoError({ v }: { v: VistaPasoCuenta }) {
  if (v.error === null) return null;
  return (
    <p className="notice notice-warning" role="alert" data-testid="cuenta-error" data-clase={v.clase ?? 'sin_clase'}>
      {v.error}
    </p>
  );
}

export function PasoCuenta({
  puerto,
  onCambio,
  onContinuar,
  reloj,
}: {
  puerto: PuertoCuenta;
  onCambio?: () => void;
  onContinuar?: () => void;
  reloj?: () => number;
}) {
  const { t } = useTranslation();
  const v = paso_cuenta(puerto, { alGuardar: onCambio, reloj });
  const [aDatos, fijarADatos] = useState(false);
  const ocupado = v.enVuelo !== 'ninguno';

  // Verified just now: on to the wizard's next step.
  const faseAnterior = useRef(v.fase);
  const continuar = useRef(onContinuar);
  continuar.current = onContinuar;
  useEffect(() => {
    if (faseAnterior.current === 'verificando' && v.fase === 'verificado') continuar.current?.();
    faseAnterior.current = v.fase;
  }, [v.fase]);

  const pedir = () => v.pedirCodigo();

  // A code request that ends without error brings the code form back.
  const enVueloAnterior = useRef(v.enVuelo);
  useEffect(() => {
    if (enVueloAnterior.current === 'pidiendo' && v.enVuelo === 'ninguno' && v.error === null) fijarADatos(false);
    enVueloAnterior.current = v.enVuelo;
  }, [v.enVuelo, v.error]);

  let cuerpo: ReactNode;
  if (v.errorCarga !== null) {
    cuerpo = (
      <div className="paso-columna">
        <p className="notice notice-warning" role="alert">
          {t('activacion.cuenta.falloLectura', { detalle: v.errorCarga })}
        </p>
        <div className="paso-acciones">
          <button type="button" className="btn" data-testid="cuenta-reintentar" onClick={v.reintentarCarga}>
            {t('activacion.cuenta.reintentar')}
          </button>
        </div>
      </div>
    );
  } else if (v.cargando) {
    cuerpo = <p className="paso-nota">{t('activacion.cuenta.leyendo')}</p>;
  } else if (
    (!aDatos && (v.fase === 'esperando_codigo' || v.fase === 'verificando')) ||
    (v.fase === 'verificado' && v.sesionNube === 'no' && v.correoDelCodigo !== null)
  ) {
    const alEnviar = (e: FormEvent) => {
      e.preventDefault();
      if (v.puedeVerificar) void v.verificar();
    };
    cuerpo = (
      <form className="paso-columna" data-testid="cuenta-form-codigo" onSubmit={alEnviar}>
        <h3 className="paso-subtitulo">{t('activacion.cuenta.confirmar.titulo')}</h3>
        <p>
          {t('activacion.cuenta.espera.antes')} <strong>{v.correoDelCodigo}</strong>{' '}
          {t('activacion.cuenta.espera.despues', { digitos: DIGITOS_CODIGO })}
        </p>
        <CajasCodigo valor={v.codigo} escribir={v.escribirCodigo} deshabilitado={ocupado} />
        {v.fase === 'verificando' && <p className="paso-nota">{t('activacion.cuenta.verificar.comprobando')}</p>}
        {v.restanteTexto !== null && (
          <p className="paso-nota" data-testid="cuenta-contador">
            {v.vencido ? (
              t('activacion.cuenta.contador.vencido')
            ) : (
              <>
                {t('activacion.cuenta.contador.vigente.antes')} <strong>{v.restanteTexto}</strong>
                {t('activacion.cuenta.contador.vigente.despues')}
              </>
            )}
          </p>
        )}
        <AvisoError v={v} />
        <div className="paso-acciones">
          <button
            type="button"
            className={v.vencido ? 'btn btn-primary' : 'btn'}
            data-testid="cuenta-pedir-otro"
            disabled={!v.puedePedirCodigo}
            onClick={() => void pedir()}
          >
            {v.enVuelo === 'pidiendo' ? t('activacion.cuenta.pedir.enviando') : t('activacion.cuenta.pedir.otro')}
          </button>
          <button type="button" className="btn" data-testid="cuenta-volver" disabled={ocupado} onClick={() => fijarADatos(true)}>
            {t('activacion.cuenta.confirmar.volver')}
          </button>
        </div>
      </form>
    );
  } else {
    const E = normalizar_cuenta(v.datos).email;
    const verificado = v.verificacion !== null;
    const alEnviar = (e: FormEvent) => {
      e.preventDefault();
      if (!verificado && v.puedePedirCodigo) void pedir();
    };
    const etiquetaPedir =
      v.enVuelo === 'pidiendo'
        ? t('activacion.cuenta.pedir.enviando')
        : v.correoDelCodigo === null
          ? t('activacion.cuenta.pedir.primero')
          : t('activacion.cuenta.pedir.otro');
    const campo = (c: (typeof CAMPOS)[number]) => (
      <label key={c.campo} className="campo-paso">
        <span className="campo-etiqueta">{t(`activacion.cuenta.campos.${c.campo}.etiqueta`)}</span>
        <input
          className="campo-entrada"
          data-testid={`cuenta-campo-${c.campo}`}
          type={c.tipo}
          autoComplete={c.autofill}
          maxLength={LIMITES[c.campo]}
          value={v.datos[c.campo]}
          disabled={ocupado}
          onChange={(e) => v.editar(c.campo, e.target.value)}
        />
        {c.ayuda && (
          <span className="campo-ayuda">{t(`activacion.cuenta.campos.${c.campo}.ayuda`, { digitos: DIGITOS_CODIGO })}</span>
        )}
      </label>
    );
    cuerpo = (
      <form className="paso-columna" data-testid="cuenta-form-datos" onSubmit={alEnviar} noValidate>
        <div className="campos-fila">{CAMPOS.slice(0, 2).map(campo)}</div>
        {CAMPOS.slice(2).map(campo)}
        {v.correoDelCodigo !== null && v.correoDelCodigo !== E && (v.fase === 'formulario' || v.fase === 'error') && (
          <p className="notice notice-info" data-testid="cuenta-otro-correo">
            {t('activacion.cuenta.otroCorreo.antes')} <strong>{v.correoDelCodigo}</strong>
            {t('activacion.cuenta.otroCorreo.despues')}
          </p>
        )}
        {verificado && (
          <p className="notice notice-info" data-testid="cuenta-verificado" data-remoto={v.verificacion?.remotoId}>
            {t('activacion.cuenta.verificado.antes')} <strong>{v.verificacion?.email}</strong>{' '}
            {t('activacion.cuenta.verificado.despues')}
          </p>
        )}
        {verificado && v.sesionNube === 'no' && (
          <div className="notice notice-warning" data-testid="cuenta-sin-sesion">
            <p>{t('activacion.cuenta.sesion.falta')}</p>
            <button
              type="button"
              className="btn"
              data-testid="cuenta-encender-sesion"
              disabled={!v.puedePedirCodigo}
              onClick={() => void pedir()}
            >
              {v.enVuelo === 'pidiendo' ? t('activacion.cuenta.pedir.enviando') : t('activacion.cuenta.sesion.encender')}
            </button>
          </div>
        )}
        {verificado && v.nube !== 'no_intentado' && (
          <p className="notice notice-info" data-testid="cuenta-nube" data-nube={v.nube}>
            {t(v.nube === 'guardado' ? 'activacion.cuenta.nube.guardado' : v.nube === 'sin_token' ? 'activacion.cuenta.nube.sinToken' : 'activacion.cuenta.nube.fallo')}
          </p>
        )}
        <AvisoError v={v} />
        <div className="paso-acciones">
          {!verificado && (
            <>
              <button type="submit" className="btn btn-primary" data-testid="cuenta-pedir" disabled={!v.puedePedirCodigo}>
                {etiquetaPedir}
              </button>
              {!v.puedePedirCodigo && !ocupado && v.motivoSeguir !== null && (
                <span className="paso-nota" data-testid="cuenta-motivo">
                  {t(v.motivoSeguir.clave, v.motivoSeguir.valores)}
                </span>
              )}
            </>
          )}
          {v.cambiosSinGuardar && (
            <button
              type="button"
              className={verificado ? 'btn btn-primary' : 'btn'}
              data-testid="cuenta-guardar"
              disabled={!v.puedeGuardarCambios}
              onClick={() => void v.guardarCambios()}
            >
              {v.enVuelo === 'guardando' ? t('activacion.cuenta.guardar.guardando') : t('activacion.cuenta.guardar.boton')}
            </button>
          )}
          {verificado && v.nube === 'fallo' && (
            <button type="button" className="btn" data-testid="cuenta-reintentar-nube" disabled={ocupado} onClick={() => void v.reintentarNube()}>
              {v.enVuelo === 'subiendo' ? t('activacion.cuenta.reintentarNube.registrando') : t('activacion.cuenta.reintentarNube.boton')}
            </button>
          )}
        </div>
      </form>
    );
  }
  return (
    <section className="paso-cuenta" data-testid="paso-cuenta" data-fase={v.fase}>
      {cuerpo}
    </section>
  );
}
