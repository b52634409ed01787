// The web-chat dialog of the channels step: the business's site address (kept with
// the local account), the one-time preparation of the widget in the maker's cloud,
// the two lines to paste into the site, and the widget's appearance. With a cached
// provisioning it opens straight on the lines, without any request. A preparation
// refused for want of a cloud session says what is missing: the session, when the
// account is verified here, or else the account itself.
import { useEffect, useRef, useState } from 'react';
import { useTranslation } from 'react-i18next';

import type { PuertoCanales } from '../activacion/PasoCanales';
import { texto_de_fallo } from '../datos';
import { CampoRotulado } from '../shell/CampoRotulado';
import { snippet_de, type Provision } from './api';
import { normalizar_sitio, sitio_valido } from './apariencia';
import { AvisoSinSesion, Dialogo } from './Dialogo';
import { EditorApariencia } from './EditorApariencia';
import { crear_puerto_widget, type PuertoWidget } from './puertos';
import type { ClaseNube } from './servicio';

type GuardadoSitio = { fase: 'nada' } | { fase: 'guardando' } | { fase: 'guardado' } | { fase: 'sin_cuenta' } | { fase: 'fallo'; detalle: string };
type EstadoProvision =
  | { fase: 'sin' }
  | { fase: 'preparando' }
  | { fase: 'lista'; configurationId: string; snippet: string }
  | { fase: 'fallo'; clase: ClaseNube | 'sin_cuenta'; motivo: string };

const lista = (p: Provision): EstadoProvision => ({ fase: 'lista', configurationId: p.configurationId, snippet: snippet_de(p) });

const PUERTO_WIDGET = crear_puerto_widget();

export function ModalWeb({
  puerto,
  cerrar,
  nube = PUERTO_WIDGET,
  irACuenta,
}: {
  puerto: Pick<PuertoCanales, 'sitio' | 'guardarSitio'>;
  cerrar: () => void;
  nube?: PuertoWidget;
  irACuenta?: () => void;
}) {
  const { t } = useTranslation();
  const [sitio, fijarSitio] = useState('');
  const [leyendoSitio, fijarLeyendoSitio] = useState(true);
  const [errorLectura, fijarErrorLectura] = useState<string | null>(null);
  const [guardado, fijarGuardado] = useState<GuardadoSitio>({ fase: 'nada' });
  const [copia, fijarCopia] = useState<'nada' | 'copiado' | 'fallo'>('nada');
  const [provision, fijarProvision] = useState<EstadoProvision>(() => {
    const p = nube.provisionLocal();
    return p ? lista(p) : { fase: 'sin' };
  });
  const abierto = useRef(true);

  useEffect(() => {
    abierto.current = true;
    puerto.sitio().then(
      (s) => {
        if (!abierto.current) return;
        if (s !== '') fijarSitio(s);
        fijarLeyendoSitio(false);
      },
      (e: unknown) => {
        if (!abierto.current) return;
        fijarErrorLectura(texto_de_fallo(e));
        fijarLeyendoSitio(false);
      },
    );
    return () => {
      abierto.current = false;
    };
  }, [puerto]);

  const valido = sitio.trim() !== '' && sitio_valido(sitio);

  const guardarSitio = async () => {
    if (!valido || guardado.fase === 'guardando') return;
    fijarGuardado({ fase: 'guardando' });
    try {
      const ok = await puerto.guardarSitio(normalizar_sitio(sitio));
      if (abierto.current) fijarGuardado(ok ? { fase: 'guardado' } : { fase: 'sin_cuenta' });
    } catch (e) {
      if (abierto.current) fijarGuardado({ fase: 'fallo', detalle: texto_de_fallo(e) });
    }
  };

  const preparar = async () => {
    if (provision.fase === 'preparando') return;
    fijarProvision({ fase: 'preparando' });
    try {
      const r = await nube.provisionar();
      if (!abierto.current) return;
      if (!r.ok && r.clase === 'sin_sesion') {
        // "Your account is activated" holds only where it is: ask the local account.
        const usuario = await nube.usuario().catch(() => null);
        if (!abierto.current) return;
        if (usuario === null) return fijarProvision({ fase: 'fallo', clase: 'sin_cuenta', motivo: r.motivo });
      }
      fijarProvision(r.ok ? lista(r) : { fase: 'fallo', clase: r.clase, motivo: r.motivo });
    } catch (e) {
      if (abierto.current) fijarProvision({ fase: 'fallo', clase: 'inesperado', motivo: texto_de_fallo(e) });
    }
  };

  const copiar = async () => {
    if (provision.fase !== 'lista') return;
    try {
      await navigator.clipboard.writeText(provision.snippet);
      if (abierto.current) fijarCopia('copiado');
    } catch {
      if (abierto.current) fijarCopia('fallo');
    }
  };

  return (
    <Dialogo
      testid="activacion-modal-web"
      titulo={t('activacion.web.titulo')}
      cerrarTexto={t('activacion.web.cerrar')}
      cerrar={cerrar}
      datos={{ guardado: guardado.fase, provision: provision.fase }}
      ancho
      pie={
        <>
          <button
            type="button"
            className="btn"
            data-testid="activacion-web-guardar"
            disabled={!valido || guardado.fase === 'guardando'}
            onClick={() => void guardarSitio()}
          >
            {t(guardado.fase === 'guardando' ? 'activacion.web.guardar.guardando' : 'activacion.web.guardar.boton')}
          </button>
          <button
            type="button"
            className="btn btn-primary"
            data-testid="activacion-web-copiar"
            disabled={provision.fase !== 'lista'}
            onClick={() => void copiar()}
          >
            {t('activacion.web.copiar')}
          </button>
        </>
      }
    >
      <CampoRotulado
        etiqueta={t('activacion.web.sitio.etiqueta')}
        ayuda={t(leyendoSitio ? 'activacion.web.sitio.leyendo' : 'activacion.web.sitio.ayuda')}
      >
        <input
          type="url"
          data-testid="activacion-web-sitio"
          spellCheck={false}
          autoComplete="off"
          placeholder={t('activacion.web.sitio.placeholder')}
          value={sitio}
          disabled={leyendoSitio}
          onChange={(e) => {
            fijarSitio(e.target.value);
            fijarGuardado({ fase: 'nada' });
          }}
        />
      </CampoRotulado>
      {sitio.trim() !== '' && !valido && (
        <p className="notice notice-warning" data-testid="activacion-web-sitio-invalido">
          {t('activacion.web.sitio.invalido')}
        </p>
      )}
      {errorLectura !== null && (
        <p className="notice notice-warning" data-testid="activacion-web-lectura-fallo">
          {t('activacion.web.sitio.lecturaFallo', { detalle: errorLectura })}
        </p>
      )}
      {guardado.fase === 'guardado' && (
        <p className="notice notice-info" data-testid="activacion-web-guardado">
          {t('activacion.web.guardado')}
        </p>
      )}
      {guardado.fase === 'sin_cuenta' && (
        <p className="notice notice-warning" data-testid="activacion-web-sin-cuenta">
          {t('activacion.web.sinCuenta')}
        </p>
      )}
      {guardado.fase === 'fallo' && (
        <p className="notice notice-warning" data-testid="activacion-web-guardado-fallo">
          {t('activacion.web.guardadoFallo', { detalle: guardado.detalle })}
        </p>
      )}

      {provision.fase !== 'lista' ? (
        <section className="nube-bloque">
          <strong>{t('activacion.web.preparar.etiqueta')}</strong>
          <p className="paso-nota">{t('activacion.web.preparar.explica')}</p>
          {provision.fase === 'fallo' &&
            (provision.clase === 'sin_sesion' || provision.clase === 'sin_cuenta' ? (
              <AvisoSinSesion
                testid="activacion-web-preparar-fallo"
                testidBoton="activacion-web-ir-cuenta"
                texto={
                  provision.clase === 'sin_cuenta'
                    ? t('activacion.web.preparar.sinCuenta')
                    : t('activacion.web.preparar.sinSesion', { detalle: provision.motivo })
                }
                etiqueta={t('activacion.meta.irCuenta')}
                cerrar={cerrar}
                irACuenta={irACuenta}
              />
            ) : (
              <p className="notice notice-warning" data-testid="activacion-web-preparar-fallo">
                {t('activacion.web.preparar.fallo', { detalle: provision.motivo })}
              </p>
            ))}
          <div>
            <button
              type="button"
              className="btn btn-primary"
              data-testid="activacion-web-preparar"
              disabled={provision.fase === 'preparando'}
              onClick={() => void preparar()}
            >
              {t(provision.fase === 'preparando' ? 'activacion.web.preparar.preparando' : 'activacion.web.preparar.boton')}
            </button>
          </div>
        </section>
      ) : (
        <section className="nube-bloque">
          <CampoRotulado etiqueta={t('activacion.web.snippet.etiqueta')}>
            <textarea
              className="nube-snippet"
              data-testid="activacion-web-snippet"
              rows={3}
              readOnly
              spellCheck={false}
              value={provision.snippet}
              onFocus={(e) => e.currentTarget.select()}
            />
          </CampoRotulado>
          <p className="paso-nota">
            {t('activacion.web.snippet.ayudaAntes')} <code>{'</body>'}</code> {t('activacion.web.snippet.ayudaDespues')}
          </p>
        </section>
      )}
      {copia === 'copiado' && (
        <p className="notice notice-info" data-testid="activacion-web-copiado">
          {t('activacion.web.copiado')}
        </p>
      )}
      {copia === 'fallo' && (
        <p className="notice notice-warning" data-testid="activacion-web-copia-fallo">
          {t('activacion.web.copiaFallo')}
        </p>
      )}
      {provision.fase === 'lista' && <EditorApariencia configurationId={provision.configurationId} nube={nube} />}
    </Dialogo>
  );
}
