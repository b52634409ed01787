// The agent's instructions, saved while the user types (800 ms after the last key,
// at once when the field is left or the editor goes away).
import { useState } from 'react';
import { useTranslation } from 'react-i18next';

import { ETIQUETAS_GUARDADO, useAutoguardar } from './autoguardar';

export const RETRASO_INSTRUCCIONES_MS = 800;

export interface PropsEditorInstrucciones {
  inicial: string;
  guardar(texto: string): Promise<void>;
}

export function EditorInstrucciones({ inicial, guardar }: PropsEditorInstrucciones) {
  const { t } = useTranslation();
  const [texto, fijarTexto] = useState(inicial);
  const auto = useAutoguardar(guardar, RETRASO_INSTRUCCIONES_MS);
  return (
    <div className="editor-instrucciones" data-testid="editor-instrucciones">
      <label htmlFor="instrucciones-texto">{t('admin.agente.instrucciones.etiqueta')}</label>
      <textarea
        id="instrucciones-texto"
        className="campo"
        dir="auto"
        data-testid="instrucciones-texto"
        rows={8}
        value={texto}
        onChange={(e) => {
          fijarTexto(e.target.value);
          auto.cambiar(e.target.value);
        }}
        onBlur={() => void auto.vaciar()}
      />
      <div className="editor-pie">
        <span className="estado-guardado" data-testid="instrucciones-estado" data-estado={auto.estado}>
          {ETIQUETAS_GUARDADO[auto.estado] && t(ETIQUETAS_GUARDADO[auto.estado]!)}
        </span>
        <span className="nota">{t('admin.agente.instrucciones.caracteres', { n: texto.length, count: texto.length })}</span>
      </div>
      {auto.estado === 'error' && (
        <p className="notice notice-warning" role="alert" data-testid="instrucciones-error">
          {auto.error}
        </p>
      )}
    </div>
  );
}
