// The agent's persona: an ordered list of short blocks, each of a kind (an
// instruction, a frequently asked question, a note on tone or any word the user types)
// and a text. Blocks are added at the end, moved one place up or down and switched on
// and off; they are not edited or deleted here. Every action goes through the
// section's runner, which shows a failure and reads the list again, so the list shown
// is always the stored order.
import { useState } from 'react';
import { useTranslation } from 'react-i18next';

import type { EjecutarAccion } from './PestanaGeneral';
import type { BloquePersona } from './puerto_agente';

export interface PropsEditorPersona {
  bloques: readonly BloquePersona[];
  ejecutar: EjecutarAccion;
  agregar(tipo: string, contenido: string): Promise<void>;
  reordenar(ids: readonly string[]): Promise<void>;
  activar(id: string, activo: boolean): Promise<void>;
}

/** The ids in display order with the block at `i` swapped with its neighbour `i + paso`. */
export function mover_bloque(ids: readonly string[], i: number, paso: -1 | 1): string[] {
  const r = [...ids];
  const j = i + paso;
  if (i < 0 || i >= r.length || j < 0 || j >= r.length) return r;
  [r[i], r[j]] = [r[j], r[i]];
  return r;
}

export function EditorPersona({ bloques, ejecutar, agregar, reordenar, activar }: PropsEditorPersona) {
  const { t } = useTranslation();
  const [tipo, fijarTipo] = useState('instruction');
  const [texto, fijarTexto] = useState('');
  const p = 'admin.agente.persona';

  const mover = (i: number, paso: -1 | 1) => {
    const ids = mover_bloque(
      bloques.map((b) => b.id),
      i,
      paso,
    );
    void ejecutar(() => reordenar(ids));
  };

  const agregarBloque = () => {
    const contenido = texto;
    fijarTexto('');
    void ejecutar(() => agregar(tipo, contenido));
  };

  return (
    <div className="editor-persona" data-testid="editor-persona">
      <h4>{t(`${p}.titulo`)}</h4>
      {bloques.length === 0 ? (
        <p className="nota">{t(`${p}.vacio`)}</p>
      ) : (
        <ol className="bloques">
          {bloques.map((b, i) => (
            <li key={b.id} className="bloque" data-testid={`bloque-${b.id}`} data-activo={b.is_active === 1 ? 'si' : 'no'}>
              <span className="insignia">{b.kind}</span>
              <span className="bloque-texto">{b.content}</span>
              <span className="bloque-acciones">
                <button
                  type="button"
                  className="btn btn-chico"
                  aria-label={t(`${p}.subir`)}
                  data-testid={`bloque-subir-${b.id}`}
                  disabled={i === 0}
                  onClick={() => mover(i, -1)}
                >
                  ↑
                </button>
                <button
                  type="button"
                  className="btn btn-chico"
                  aria-label={t(`${p}.bajar`)}
                  data-testid={`bloque-bajar-${b.id}`}
                  disabled={i === bloques.length - 1}
                  onClick={() => mover(i, 1)}
                >
                  ↓
                </button>
                <button
                  type="button"
                  className="btn btn-chico"
                  data-testid={`bloque-activar-${b.id}`}
                  onClick={() => void ejecutar(() => activar(b.id, b.is_active !== 1))}
                >
                  {t(b.is_active === 1 ? `${p}.desactivar` : `${p}.activar`)}
                </button>
              </span>
            </li>
          ))}
        </ol>
      )}
      <div className="bloque-nuevo">
        <input
          className="campo"
          data-testid="bloque-tipo"
          aria-label={t(`${p}.tipo`)}
          placeholder={t(`${p}.tipo`)}
          value={tipo}
          onChange={(e) => fijarTipo(e.target.value)}
        />
        <textarea
          className="campo"
          rows={3}
          data-testid="bloque-texto"
          aria-label={t(`${p}.texto`)}
          placeholder={t(`${p}.texto`)}
          value={texto}
          onChange={(e) => fijarTexto(e.target.value)}
        />
        <button
          type="button"
          className="btn btn-primary"
          data-testid="bloque-agregar"
          disabled={tipo.trim() === '' || texto.trim() === ''}
          onClick={agregarBloque}
        >
          {t(`${p}.agregar`)}
        </button>
      </div>
    </div>
  );
}
