// The agent's persona: an ordered list of short blocks, each of a kind (an
// instruction, a frequently asked question, a note on tone or any word the user types)
// and a text. Blocks are added at the end, moved one place up or down and switched on
// and off; they are not edited or deleted here.
//
// Kinds are stored under their code names ("instruction" when none is given), which
// the reply side reads ("item_to_remember" is a fact to remember, every other kind an
// instruction). A person reads and types the known kinds by their names in the chosen
// language; a known name (or code) typed in the kind field is stored as its code, any
// other word as typed. Every action goes through the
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

/** The kinds with a name of their own in the catalogue (`admin.agente.persona.tipos`). */
export const TIPOS_PERSONA = ['instruction', 'faq', 'tono', 'item_to_remember'] as const;

/** The kind to store for what was typed: the code of a known kind named or coded so, else the text. */
export function tipo_a_guardar(escrito: string, nombre: (tipo: string) => string): string {
  const limpio = escrito.trim().toLocaleLowerCase();
  const conocido = TIPOS_PERSONA.find((k) => k === limpio || nombre(k).trim().toLocaleLowerCase() === limpio);
  return conocido ?? escrito;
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
  const p = 'admin.agente.persona';
  const nombre_tipo = (k: string) => t(`${p}.tipos.${k}`);
  /** What the kind field holds; null until the person types: the default kind. */
  const [escrito, fijarEscrito] = useState<string | null>(null);
  const tipo = escrito ?? nombre_tipo('instruction');
  const [texto, fijarTexto] = useState('');
  const mostrar_tipo = (kind: string) => ((TIPOS_PERSONA as readonly string[]).includes(kind) ? nombre_tipo(kind) : kind);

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
    const guardado = escrito === null ? 'instruction' : tipo_a_guardar(escrito, nombre_tipo);
    void ejecutar(() => agregar(guardado, contenido));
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
              <span className="insignia" data-tipo={b.kind}>
                {mostrar_tipo(b.kind)}
              </span>
              <span className="bloque-texto" dir="auto">
                {b.content}
              </span>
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
          list="tipos-bloque"
          value={tipo}
          onChange={(e) => fijarEscrito(e.target.value)}
        />
        <datalist id="tipos-bloque">
          {TIPOS_PERSONA.map((k) => (
            <option key={k} value={nombre_tipo(k)} />
          ))}
        </datalist>
        <textarea
          className="campo"
          rows={3}
          dir="auto"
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
