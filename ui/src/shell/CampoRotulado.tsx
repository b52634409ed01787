// A labelled field of a form: the title over the control, and a help line under it when
// there is one. Its look is campo_rotulado.css; the feedback form and the cloud dialogs
// use it.
import type { ReactNode } from 'react';

import './campo_rotulado.css';

export function CampoRotulado({
  etiqueta,
  ayuda,
  clase,
  children,
}: {
  etiqueta: string;
  ayuda?: string;
  /** A further class of the field's own (a width, say). */
  clase?: string;
  children: ReactNode;
}) {
  return (
    <label className={clase === undefined ? 'campo-rotulado' : `campo-rotulado ${clase}`}>
      <span>{etiqueta}</span>
      {children}
      {ayuda !== undefined && <span className="paso-nota">{ayuda}</span>}
    </label>
  );
}
