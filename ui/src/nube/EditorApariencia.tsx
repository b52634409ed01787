// How the web chat looks: greeting, chat name, twelve colours, layout and font size,
// read from the chat-service host and saved through the maker's API. Each control
// shows its edit when touched, else what the cloud has stored; only what was touched
// and differs is sent. A save reads the widget again and starts without edits.
import { useEffect, useRef, useState, type ChangeEvent } from 'react';
import { useTranslation } from 'react-i18next';

import { texto_de_fallo } from '../datos';
import { CampoRotulado } from '../shell/CampoRotulado';
import {
  base_de,
  cambios_apariencia,
  color_control,
  color_guardado,
  colores_ofrecidos,
  diseno_guardado,
  fuente_guardada,
  FUENTE_MAXIMA,
  FUENTE_MINIMA,
  leer_fuente,
  LIMITE_NOMBRE_CHAT,
  LIMITE_SALUDO,
  type BaseApariencia,
  type ClaveColor,
  type Diseno,
  type Ediciones,
} from './apariencia';
import type { PuertoWidget } from './puertos';

type Lectura = { fase: 'leyendo' } | { fase: 'lista'; base: BaseApariencia } | { fase: 'fallo'; motivo: string };
type Guardado = { fase: 'nada' } | { fase: 'guardando' } | { fase: 'guardado' } | { fase: 'fallo'; motivo: string };

const SIN_EDICIONES: Ediciones = { colores: {} };

export function EditorApariencia({ configurationId, nube }: { configurationId: string; nube: PuertoWidget }) {
  const { t } = useTranslation();
  const [lectura, fijarLectura] = useState<Lectura>({ fase: 'leyendo' });
  const [ediciones, fijarEdiciones] = useState<Ediciones>(SIN_EDICIONES);
  const [fuenteTexto, fijarFuenteTexto] = useState<string | null>(null);
  const [guardado, fijarGuardado] = useState<Guardado>({ fase: 'nada' });
  const [lecturas, fijarLecturas] = useState(0);
  const generacion = useRef(0);
  const montado = useRef(true);
  const guardando = guardado.fase === 'guardando';

  useEffect(() => {
    montado.current = true;
    return () => {
      montado.current = false;
    };
  }, []);

  useEffect(() => {
    const g = ++generacion.current;
    fijarLectura({ fase: 'leyendo' });
    nube.leerApariencia(configurationId).then(
      (r) => {
        if (!montado.current || g !== generacion.current) return;
        if (r.ok) {
          fijarLectura({ fase: 'lista', base: base_de(r) });
          fijarEdiciones(SIN_EDICIONES);
          fijarFuenteTexto(null);
        } else {
          fijarLectura({ fase: 'fallo', motivo: r.motivo });
        }
      },
      (e: unknown) => {
        if (montado.current && g === generacion.current) fijarLectura({ fase: 'fallo', motivo: texto_de_fallo(e) });
      },
    );
  }, [configurationId, nube, lecturas]);

  const editar = (cambio: (e: Ediciones) => Ediciones) => {
    fijarEdiciones(cambio);
    if (!guardando) fijarGuardado({ fase: 'nada' });
  };

  if (lectura.fase !== 'lista') {
    return (
      <section className="nube-apariencia" data-testid="activacion-web-apariencia" data-guardado={guardado.fase}>
        <h3>{t('activacion.web.apariencia.titulo')}</h3>
        {lectura.fase === 'leyendo' ? (
          <p className="paso-nota">{t('activacion.web.apariencia.leyendo')}</p>
        ) : (
          <>
            <p className="notice notice-warning" data-testid="activacion-web-apariencia-fallo">
              {t('activacion.web.apariencia.lecturaFallo', { detalle: lectura.motivo })}
            </p>
            <div>
              <button
                type="button"
                className="btn"
                data-testid="activacion-web-apariencia-reintentar"
                onClick={() => {
                  fijarLectura({ fase: 'leyendo' });
                  fijarLecturas((n) => n + 1);
                }}
              >
                {t('activacion.web.apariencia.reintentar')}
              </button>
            </div>
          </>
        )}
      </section>
    );
  }

  const { base } = lectura;
  const diseno: Diseno = ediciones.diseno ?? diseno_guardado(base.estilos);
  const cambios = cambios_apariencia(base, ediciones);
  const hayCambios = Object.keys(cambios).length > 0;

  /** A text control's value, its edit when touched, else what is stored; and its change. */
  const texto = (clave: 'saludo' | 'nombre') => ({
    value: ediciones[clave] ?? base[clave],
    onChange: (e: ChangeEvent<HTMLInputElement | HTMLTextAreaElement>) => {
      const valor = e.target.value;
      editar((x) => ({ ...x, [clave]: valor }));
    },
  });

  const guardar = async () => {
    if (!hayCambios || guardando) return;
    fijarGuardado({ fase: 'guardando' });
    try {
      const r = await nube.guardarApariencia(cambios);
      if (!montado.current) return;
      if (r.ok) {
        fijarGuardado({ fase: 'guardado' });
        fijarLecturas((n) => n + 1);
      } else {
        fijarGuardado({ fase: 'fallo', motivo: r.motivo });
      }
    } catch (e) {
      if (montado.current) fijarGuardado({ fase: 'fallo', motivo: texto_de_fallo(e) });
    }
  };

  return (
    <section className="nube-apariencia" data-testid="activacion-web-apariencia" data-guardado={guardado.fase}>
      <h3>{t('activacion.web.apariencia.titulo')}</h3>
      <CampoRotulado etiqueta={t('activacion.web.apariencia.saludo.etiqueta')} ayuda={t('activacion.web.apariencia.saludo.ayuda')}>
        <textarea dir="auto" data-testid="activacion-web-apariencia-saludo" rows={2} maxLength={LIMITE_SALUDO} {...texto('saludo')} />
      </CampoRotulado>
      <CampoRotulado etiqueta={t('activacion.web.apariencia.nombre.etiqueta')} ayuda={t('activacion.web.apariencia.nombre.ayuda')}>
        <input
          type="text"
          dir="auto"
          data-testid="activacion-web-apariencia-nombre"
          maxLength={LIMITE_NOMBRE_CHAT}
          spellCheck={false}
          autoComplete="off"
          {...texto('nombre')}
        />
      </CampoRotulado>
      <fieldset className="nube-grupo">
        <legend>{t('activacion.web.apariencia.colores.etiqueta')}</legend>
        <div className="nube-colores">
          {colores_ofrecidos(diseno).map((clave: ClaveColor) => (
            <label key={clave} className="nube-color">
              <input
                type="color"
                data-testid={`activacion-web-apariencia-color-${clave}`}
                value={color_control(ediciones.colores[clave] ?? color_guardado(base.estilos, clave))}
                onChange={(e) => {
                  const valor = e.target.value;
                  editar((x) => ({ ...x, colores: { ...x.colores, [clave]: valor } }));
                }}
              />
              <span>{t(`activacion.web.apariencia.colores.${clave}`)}</span>
            </label>
          ))}
        </div>
        <span className="paso-nota">{t('activacion.web.apariencia.colores.ayuda')}</span>
      </fieldset>
      <div className="nube-grupo" role="group" aria-label={t('activacion.web.apariencia.diseno.etiqueta')}>
        <span className="nube-grupo-titulo">{t('activacion.web.apariencia.diseno.etiqueta')}</span>
        <div className="nube-disenos">
          {([1, 2, 3] as const).map((n) => (
            <button
              key={n}
              type="button"
              className={n === diseno ? 'btn btn-primary' : 'btn'}
              data-testid={`activacion-web-apariencia-diseno-${n}`}
              aria-pressed={n === diseno}
              aria-label={t('activacion.web.apariencia.diseno.opcion', { n })}
              onClick={() => editar((x) => ({ ...x, diseno: n }))}
            >
              {n}
            </button>
          ))}
        </div>
      </div>
      <CampoRotulado etiqueta={t('activacion.web.apariencia.fuente.etiqueta')} clase="nube-campo-corto">
        <input
          type="number"
          data-testid="activacion-web-apariencia-fuente"
          min={FUENTE_MINIMA}
          max={FUENTE_MAXIMA}
          step={1}
          value={fuenteTexto ?? String(ediciones.fuente ?? fuente_guardada(base.estilos))}
          onChange={(e) => {
            const texto = e.target.value;
            const fuente = leer_fuente(texto);
            fijarFuenteTexto(texto);
            editar((x) => {
              const { fuente: _, ...resto } = x;
              return fuente === null ? resto : { ...resto, fuente };
            });
          }}
        />
      </CampoRotulado>
      {guardado.fase === 'guardado' && (
        <p className="notice notice-info" data-testid="activacion-web-apariencia-guardado">
          {t('activacion.web.apariencia.guardado')}
        </p>
      )}
      {guardado.fase === 'fallo' && (
        <p className="notice notice-warning" data-testid="activacion-web-apariencia-guardado-fallo">
          {t('activacion.web.apariencia.guardadoFallo', { detalle: guardado.motivo })}
        </p>
      )}
      <div>
        <button
          type="button"
          className="btn btn-primary"
          data-testid="activacion-web-apariencia-guardar"
          disabled={!hayCambios || guardando}
          onClick={() => void guardar()}
        >
          {t(guardando ? 'activacion.web.apariencia.guardar.guardando' : 'activacion.web.apariencia.guardar.boton')}
        </button>
      </div>
    </section>
  );
}
