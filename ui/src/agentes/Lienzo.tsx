// The agent's flow canvas: blocks dropped from a palette onto a board, joined by
// arrows, each with a label (and minutes for a delay block), saved 1.5 s after the last
// change and when the editor goes away.
//
// Drawn with plain elements and one vector layer for the arrows. After every change of
// nodes or edges the centre of each handle is measured relative to the board, and each
// edge is a straight line from its source's output handle (for its branch) to its
// target's input handle; an edge whose handles are not there is not drawn. A link
// starts on an output handle (pressing or clicking it) and ends on another node's
// input handle (releasing on it or clicking it); anywhere else, or leaving the board,
// drops it. Nodes are not moved or deleted here and edges are not deleted.
import { useLayoutEffect, useRef, useState, type DragEvent, type PointerEvent } from 'react';
import { useTranslation } from 'react-i18next';

import { ETIQUETAS_GUARDADO, useAutoguardar } from './autoguardar';
import {
  con_arista,
  con_dato,
  es_tipo_bloque,
  id_entrada,
  id_salida,
  minutos_de_espera,
  nuevo_nodo,
  salidas,
  TIPO_ARRASTRE,
  TIPOS_BLOQUE,
  ZOOM_MAX,
  ZOOM_MIN,
  ZOOM_PASO,
} from './lienzo';
import type { DatosLienzo } from './puerto_agente';

export const RETRASO_LIENZO_MS = 1500;

export interface PropsLienzo {
  inicial: DatosLienzo;
  guardar(lienzo: DatosLienzo): Promise<void>;
  nuevoId(): string;
}

interface Punto {
  x: number;
  y: number;
}

export function Lienzo({ inicial, guardar, nuevoId }: PropsLienzo) {
  const { t } = useTranslation();
  const [lienzo, fijarLienzo] = useState<DatosLienzo>(inicial);
  const [elegido, fijarElegido] = useState<string | null>(null);
  const [enlace, fijarEnlace] = useState<{ origen: string; rama: string | null } | null>(null);
  const [extremo, fijarExtremo] = useState<Punto | null>(null);
  const [centros, fijarCentros] = useState<Map<string, Punto>>(new Map());
  const tablero = useRef<HTMLDivElement>(null);
  const auto = useAutoguardar(guardar, RETRASO_LIENZO_MS);

  const cambiar = (nuevo: DatosLienzo) => {
    fijarLienzo(nuevo);
    auto.cambiar(nuevo);
  };

  const relativo = (x: number, y: number): Punto => {
    const r = tablero.current!.getBoundingClientRect();
    return { x: x - r.left, y: y - r.top };
  };

  useLayoutEffect(() => {
    const t0 = tablero.current;
    if (!t0) return;
    const r = t0.getBoundingClientRect();
    const m = new Map<string, Punto>();
    for (const el of t0.querySelectorAll<HTMLElement>('[data-asa]')) {
      const c = el.getBoundingClientRect();
      m.set(el.dataset.asa!, { x: c.left + c.width / 2 - r.left, y: c.top + c.height / 2 - r.top });
    }
    fijarCentros(m);
  }, [lienzo.nodes, lienzo.edges]);

  const soltar = (e: DragEvent<HTMLDivElement>) => {
    e.preventDefault();
    const tipo = e.dataTransfer?.getData(TIPO_ARRASTRE) ?? '';
    if (!es_tipo_bloque(tipo)) return;
    const p = relativo(e.clientX, e.clientY);
    cambiar({ ...lienzo, nodes: [...lienzo.nodes, nuevo_nodo(nuevoId(), tipo, p.x, p.y)] });
  };

  const empezar = (origen: string, rama: string | null, x: number, y: number) => {
    fijarEnlace({ origen, rama });
    fijarExtremo(relativo(x, y));
  };

  const terminar = () => {
    fijarEnlace(null);
    fijarExtremo(null);
  };

  const unir = (destino: string) => {
    if (!enlace) return;
    if (destino !== enlace.origen) {
      const arista = { id: nuevoId(), source: enlace.origen, target: destino, sourceHandle: enlace.rama };
      cambiar({ ...lienzo, edges: con_arista(lienzo.edges, lienzo.nodes, arista) });
    }
    terminar();
  };

  const alSoltarPuntero = (e: PointerEvent<HTMLDivElement>) => {
    if (!enlace) return;
    const entrada = (e.target as Element).closest<HTMLElement>('[data-entrada]');
    if (entrada) unir(entrada.dataset.entrada!);
    else if (!(e.target as Element).closest(`[data-asa="${id_salida(enlace.origen, enlace.rama)}"]`)) terminar();
  };

  const nodo = lienzo.nodes.find((n) => n.id === elegido) ?? null;
  const l = 'admin.agente.lienzo';
  // The kinds and branches are stored under their code names; a person reads them in
  // the chosen language (a kind this palette does not know keeps its stored name).
  const nombre_tipo = (tipo: string) => (es_tipo_bloque(tipo) ? t(`${l}.bloques.${tipo}`) : tipo);
  const nombre_rama = (rama: string | null) => (rama === null ? '→' : t(`${l}.ramas.${rama}`, { defaultValue: rama }));
  const desde = enlace ? centros.get(id_salida(enlace.origen, enlace.rama)) : undefined;

  return (
    <div className="lienzo" data-testid="lienzo">
      <h4>{t(`${l}.titulo`)}</h4>
      <div className="lienzo-paleta" role="toolbar" aria-label={t(`${l}.paleta`)}>
        {TIPOS_BLOQUE.map(([tipo]) => (
          <button
            key={tipo}
            type="button"
            className="btn btn-chico lienzo-pieza"
            draggable
            data-testid={`paleta-${tipo}`}
            onDragStart={(e) => {
              e.dataTransfer.setData(TIPO_ARRASTRE, tipo);
              e.dataTransfer.effectAllowed = 'move';
            }}
          >
            {nombre_tipo(tipo)}
          </button>
        ))}
      </div>

      <div
        ref={tablero}
        className="lienzo-tablero"
        data-testid="lienzo-tablero"
        data-enlazando={enlace ? 'si' : undefined}
        onDragOver={(e) => {
          e.preventDefault();
          e.dataTransfer.dropEffect = 'move';
        }}
        onDrop={soltar}
        onPointerMove={(e) => enlace && fijarExtremo(relativo(e.clientX, e.clientY))}
        onPointerUp={alSoltarPuntero}
        onPointerLeave={() => enlace && terminar()}
      >
        <svg className="lienzo-flechas" aria-hidden="true">
          <defs>
            <marker id="lienzo-punta" viewBox="0 0 10 10" refX="9" refY="5" markerWidth="7" markerHeight="7" orient="auto-start-reverse">
              <path d="M0,0 L10,5 L0,10 z" />
            </marker>
          </defs>
          {lienzo.edges.map((a) => {
            const p = centros.get(id_salida(a.source, a.sourceHandle));
            const q = centros.get(id_entrada(a.target));
            if (!p || !q) return null;
            return <line key={a.id} data-arista={a.id} x1={p.x} y1={p.y} x2={q.x} y2={q.y} markerEnd="url(#lienzo-punta)" />;
          })}
          {desde && extremo && <line className="lienzo-pendiente" x1={desde.x} y1={desde.y} x2={extremo.x} y2={extremo.y} />}
        </svg>

        {lienzo.nodes.map((n) => (
          <div
            key={n.id}
            className="lienzo-nodo"
            data-testid={`nodo-${n.id}`}
            data-elegido={elegido === n.id ? 'si' : undefined}
            style={{ left: n.position.x, top: n.position.y }}
            onClick={() => fijarElegido(n.id)}
          >
            <button
              type="button"
              className="lienzo-asa lienzo-entrada"
              data-asa={id_entrada(n.id)}
              data-entrada={n.id}
              data-testid={`entrada-${n.id}`}
              onClick={(e) => {
                e.stopPropagation();
                unir(n.id);
              }}
            >
              ←
            </button>
            <span className="lienzo-nodo-cuerpo">
              <strong>{nombre_tipo(n.type)}</strong>
              {typeof n.data.formData.label === 'string' && n.data.formData.label !== '' && (
                <span className="lienzo-nodo-etiqueta">{n.data.formData.label}</span>
              )}
            </span>
            <span className="lienzo-salidas">
              {salidas(n.type).map((rama) => (
                <button
                  key={rama ?? ''}
                  type="button"
                  className="lienzo-asa lienzo-salida"
                  data-asa={id_salida(n.id, rama)}
                  data-testid={`salida-${n.id}-${rama ?? ''}`}
                  onPointerDown={(e) => empezar(n.id, rama, e.clientX, e.clientY)}
                  onClick={(e) => {
                    e.stopPropagation();
                    if (!enlace) {
                      const c = e.currentTarget.getBoundingClientRect();
                      empezar(n.id, rama, c.left + c.width / 2, c.top + c.height / 2);
                    }
                  }}
                >
                  {nombre_rama(rama)}
                </button>
              ))}
            </span>
          </div>
        ))}
      </div>

      {nodo && (
        <div className="lienzo-config" data-testid="lienzo-config">
          <h5>{t(`${l}.configDe`, { tipo: nombre_tipo(nodo.type) })}</h5>
          <label>
            {t(`${l}.etiqueta`)}
            <input
              className="campo"
              dir="auto"
              data-testid="lienzo-etiqueta"
              value={typeof nodo.data.formData.label === 'string' ? nodo.data.formData.label : ''}
              onChange={(e) => cambiar(con_dato(lienzo, nodo.id, 'label', e.target.value))}
            />
          </label>
          {nodo.type === 'DelayBlock' && (
            <label>
              {t(`${l}.minutos`)}
              <input
                type="number"
                min={1}
                className="campo"
                data-testid="lienzo-minutos"
                value={String(nodo.data.formData.delayMinutes ?? 1)}
                onChange={(e) => cambiar(con_dato(lienzo, nodo.id, 'delayMinutes', minutos_de_espera(e.target.value)))}
              />
            </label>
          )}
        </div>
      )}

      <div className="lienzo-pie">
        <label className="lienzo-zoom">
          {t(`${l}.zoom`)}
          <input
            type="range"
            min={ZOOM_MIN}
            max={ZOOM_MAX}
            step={ZOOM_PASO}
            data-testid="lienzo-zoom"
            value={lienzo.viewport.zoom}
            onChange={(e) => cambiar({ ...lienzo, viewport: { ...lienzo.viewport, zoom: Number(e.target.value) } })}
          />
          <span className="nota">{lienzo.viewport.zoom}</span>
        </label>
        <span className="estado-guardado" data-testid="lienzo-estado" data-estado={auto.estado}>
          {ETIQUETAS_GUARDADO[auto.estado] && t(ETIQUETAS_GUARDADO[auto.estado]!)}
        </span>
      </div>
    </div>
  );
}
