// EditorEtiquetas: the tags of the conversation's agent, applied to the conversation.
// Read when the pane opens; every operation takes a new generation, marks what is
// being saved and clears the last rejection. Any outcome but "ausente" refreshes the
// conversation list (whose filter shows the tags too).
import { useState, type ReactNode } from 'react';
import { useTranslation } from 'react-i18next';

import { texto_de_fallo } from '../datos';
import { fecha_legible } from '../i18n/fechas';
import {
  LARGO_MAXIMO_ETIQUETA,
  PALETA,
  type ColorEtiqueta,
  type EtiquetaCatalogo,
  type EtiquetasConversacion,
  type ResultadoEtiquetas,
} from './etiquetas';
import { usar_lectura } from './lectura';
import type { PuertoTags } from './puertos';

export interface PropsEtiquetas {
  conversacionId: string;
  puerto: PuertoTags;
  refrescarLista(): void;
}

type Formulario = { modo: 'nueva' } | { modo: 'editar'; tag: EtiquetaCatalogo };

export function Chip({ color, children, titulo }: { color: ColorEtiqueta | null; children: ReactNode; titulo?: string }) {
  return (
    <span className="chip-etiqueta" data-color={color ?? 'ninguno'} title={titulo}>
      {children}
    </span>
  );
}

function FormularioEtiqueta({
  inicial,
  guardando,
  textoGuardar,
  guardar,
  cancelar,
}: {
  inicial: { nombre: string; color: ColorEtiqueta | null };
  guardando: boolean;
  textoGuardar: string;
  guardar(nombre: string, color: ColorEtiqueta | null): void;
  cancelar(): void;
}) {
  const { t } = useTranslation();
  const [nombre, fijarNombre] = useState(inicial.nombre);
  const [color, fijarColor] = useState<ColorEtiqueta | null>(inicial.color);
  return (
    <div className="etiqueta-formulario" data-testid="etiqueta-formulario">
      <label>
        {t('inbox.tags.editor.nombre')}
        <input
          type="text"
          dir="auto"
          data-testid="etiqueta-nombre"
          maxLength={LARGO_MAXIMO_ETIQUETA}
          value={nombre}
          onChange={(e) => fijarNombre(e.target.value)}
        />
      </label>
      <div className="etiqueta-muestras" role="radiogroup" aria-label={t('inbox.tags.editor.color')}>
        {([null, ...PALETA] as const).map((c) => (
          <button
            key={c ?? 'ninguno'}
            type="button"
            role="radio"
            aria-checked={color === c}
            className="etiqueta-muestra boton-chip"
            data-color={c ?? 'ninguno'}
            data-testid={`etiqueta-color-${c ?? 'ninguno'}`}
            onClick={() => fijarColor(c)}
          >
            <Chip color={c}>{c === null ? t('inbox.tags.editor.sinColor') : t(`inbox.tags.editor.colores.${c}`)}</Chip>
          </button>
        ))}
      </div>
      <div className="ficha-acciones">
        <button
          type="button"
          className="btn btn-primary"
          data-testid="etiqueta-guardar"
          disabled={guardando || nombre.trim() === ''}
          onClick={() => guardar(nombre, color)}
        >
          {guardando ? t('inbox.tags.editor.guardando') : textoGuardar}
        </button>
        <button type="button" className="btn" onClick={cancelar}>
          {t('inbox.tags.editor.cancelar')}
        </button>
      </div>
    </div>
  );
}

export function EditorEtiquetas({ conversacionId, puerto, refrescarLista }: PropsEtiquetas) {
  const { t, i18n } = useTranslation();
  const { lectura, fijarLectura, generacion } = usar_lectura<EtiquetasConversacion>(conversacionId, puerto.leer);
  const [guardando, fijarGuardando] = useState<string | null>(null);
  const [rechazo, fijarRechazo] = useState<string | null>(null);
  const [error, fijarError] = useState<string | null>(null);
  const [panel, fijarPanel] = useState(false);
  const [formulario, fijarFormulario] = useState<Formulario | null>(null);
  const [confirmar, fijarConfirmar] = useState<EtiquetaCatalogo | null>(null);

  const operar = async (marca: string, operacion: () => Promise<ResultadoEtiquetas>, al_ok?: () => void) => {
    const g = ++generacion.current;
    fijarGuardando(marca);
    fijarRechazo(null);
    fijarError(null);
    try {
      const r = await operacion();
      if (g !== generacion.current) return;
      if (r.estado !== 'ausente') refrescarLista();
      if (r.estado === 'ausente') fijarLectura({ tipo: 'ausente' });
      else {
        fijarLectura({ tipo: 'lista', valor: r.tags });
        if (r.estado === 'rechazado') fijarRechazo(r.motivo);
        else al_ok?.();
      }
    } catch (e) {
      if (g === generacion.current) fijarError(texto_de_fallo(e));
    } finally {
      if (g === generacion.current) fijarGuardando(null);
    }
  };

  if (lectura.tipo === 'leyendo') return <p className="ficha-bloque" data-testid="etiquetas-cargando">{t('inbox.tags.cargando')}</p>;
  if (lectura.tipo === 'ausente') return null;
  if (lectura.tipo === 'fallo') {
    return (
      <section className="ficha-bloque" data-testid="etiquetas">
        <h3>{t('inbox.tags.titulo')}</h3>
        <p className="notice notice-error">{t('inbox.tags.errorLeer', { detalle: lectura.detalle })}</p>
      </section>
    );
  }
  const tags = lectura.valor;
  const aplicada = (id: string) => tags.aplicados.some((a) => a.id === id);
  const usos = (n: number) => (n === 1 ? t('inbox.tags.usosUno') : t('inbox.tags.usosVarios', { n }));
  const alternarPanel = () => {
    fijarPanel(!panel);
    fijarFormulario(null);
    fijarConfirmar(null);
  };

  return (
    <section className="ficha-bloque etiquetas" data-testid="etiquetas">
      <h3>{t('inbox.tags.titulo')}</h3>
      {error !== null && (
        <p className="notice notice-error" role="alert" data-testid="etiquetas-error">
          {t('inbox.tags.errorGuardar', { detalle: error })}
        </p>
      )}
      {rechazo !== null && (
        <p className="notice notice-warning" role="alert" data-testid="etiquetas-rechazo">
          {rechazo}
        </p>
      )}
      {tags.aplicados.length === 0 ? (
        <p className="ficha-nota">{t('inbox.tags.sinEtiquetas')}</p>
      ) : (
        <ul className="etiquetas-aplicadas" data-testid="etiquetas-aplicadas">
          {tags.aplicados.map((a) => (
            <li key={a.id}>
              <Chip color={a.color} titulo={t('inbox.tags.etiquetadaEl', { fecha: fecha_legible(a.aplicadoEl, i18n.language) ?? a.aplicadoEl })}>
                <bdi>{a.nombre}</bdi>
                <button
                  type="button"
                  className="chip-quitar"
                  aria-label={t('inbox.tags.quitarEtiqueta', { nombre: a.nombre })}
                  disabled={guardando !== null}
                  onClick={() => void operar(a.id, () => puerto.quitar(conversacionId, a.id))}
                >
                  ×
                </button>
              </Chip>
            </li>
          ))}
        </ul>
      )}
      <button type="button" className="btn" data-testid="etiquetas-etiquetar" aria-expanded={panel} onClick={alternarPanel}>
        {panel ? t('inbox.tags.listo') : t('inbox.tags.etiquetar')}
      </button>
      {panel && (
        <div className="etiquetas-panel" data-testid="etiquetas-panel">
          {tags.catalogo.length === 0 && <p className="ficha-nota">{t('inbox.tags.catalogoVacio')}</p>}
          <ul className="etiquetas-catalogo">
            {tags.catalogo.map((c) => (
              <li key={c.id} data-testid={`etiqueta-${c.id}`}>
                {formulario?.modo === 'editar' && formulario.tag.id === c.id ? (
                  <FormularioEtiqueta
                    inicial={{ nombre: c.nombre, color: c.color }}
                    guardando={guardando === c.id}
                    textoGuardar={t('inbox.tags.editor.guardar')}
                    guardar={(nombre, color) =>
                      void operar(c.id, () => puerto.editar(conversacionId, c.id, nombre, color), () => fijarFormulario(null))
                    }
                    cancelar={() => fijarFormulario(null)}
                  />
                ) : (
                  <div className="etiqueta-fila">
                    <button
                      type="button"
                      className="boton-chip chip-alternar"
                      data-color={c.color ?? 'ninguno'}
                      aria-pressed={aplicada(c.id)}
                      disabled={guardando !== null}
                      data-testid={`etiqueta-alternar-${c.id}`}
                      onClick={() =>
                        void operar(c.id, () =>
                          aplicada(c.id) ? puerto.quitar(conversacionId, c.id) : puerto.aplicar(conversacionId, c.id),
                        )
                      }
                    >
                      <Chip color={c.color}>
                        <bdi>{c.nombre}</bdi>
                      </Chip>
                    </button>
                    <span className="ficha-nota" data-testid={`etiqueta-usos-${c.id}`}>
                      {usos(c.usos)}
                    </span>
                    <button type="button" className="btn-enlace" onClick={() => fijarFormulario({ modo: 'editar', tag: c })}>
                      {t('inbox.tags.renombrar')}
                    </button>
                    <button type="button" className="btn-enlace" data-testid={`etiqueta-borrar-${c.id}`} onClick={() => fijarConfirmar(c)}>
                      {t('inbox.tags.borrar')}
                    </button>
                  </div>
                )}
                {confirmar?.id === c.id && (
                  <div className="etiqueta-confirmacion" role="alertdialog" data-testid="etiqueta-confirmacion">
                    <p>{t('inbox.tags.confirmarBorrar', { nombre: c.nombre, usos: usos(c.usos) })}</p>
                    <div className="ficha-acciones">
                      <button
                        type="button"
                        className="btn btn-primary"
                        data-testid="etiqueta-confirmar-borrar"
                        disabled={guardando !== null}
                        onClick={() =>
                          void operar(c.id, () => puerto.borrar(conversacionId, c.id)).finally(() => fijarConfirmar(null))
                        }
                      >
                        {guardando === c.id ? t('inbox.tags.borrando') : t('inbox.tags.siBorrar')}
                      </button>
                      <button type="button" className="btn" onClick={() => fijarConfirmar(null)}>
                        {t('inbox.tags.no')}
                      </button>
                    </div>
                  </div>
                )}
              </li>
            ))}
          </ul>
          {formulario?.modo === 'nueva' ? (
            <FormularioEtiqueta
              inicial={{ nombre: '', color: null }}
              guardando={guardando === 'nueva'}
              textoGuardar={t('inbox.tags.editor.crear')}
              guardar={(nombre, color) =>
                void operar('nueva', () => puerto.crear(conversacionId, nombre, color), () => fijarFormulario(null))
              }
              cancelar={() => fijarFormulario(null)}
            />
          ) : (
            <button type="button" className="btn" data-testid="etiquetas-nueva" onClick={() => fijarFormulario({ modo: 'nueva' })}>
              {t('inbox.tags.nuevaEtiqueta')}
            </button>
          )}
        </div>
      )}
      <p className="ficha-nota">{t('inbox.tags.limites')}</p>
    </section>
  );
}
