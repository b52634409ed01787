// PanelFicha: the right pane of the local inbox for one open conversation: the
// contact card, the tags and the automatic switch, each on its own port. Made anew
// for each conversation, so nothing of one conversation's blocks reaches another.
import { EditorEtiquetas } from './EditorEtiquetas';
import { FichaContacto, type MensajeVisto } from './FichaContacto';
import { InterruptorAutomatico } from './InterruptorAutomatico';
import type { CancelarMotor, PuertoAutomatico, PuertoFicha, PuertoTags } from './puertos';
import './contacto.css';

export interface PropsPanelFicha {
  conversacionId: string;
  puertoFicha: PuertoFicha;
  puertoTags: PuertoTags;
  puertoAutomatico: PuertoAutomatico;
  cancelarMotor: CancelarMotor;
  /** Reads the conversation list again. */
  refrescarLista(): void;
  /** Re-reads the open conversation's record (its title after a rename). */
  refrescarActiva(): void;
  /** The last message the inbox saw come in or go out: the card reads its counts again, the switch its state. */
  ultimoMensaje?: MensajeVisto | null;
}

export function PanelFicha(p: PropsPanelFicha) {
  return (
    <div className="panel-ficha" data-testid="panel-ficha">
      <FichaContacto
        conversacionId={p.conversacionId}
        puerto={p.puertoFicha}
        refrescarLista={p.refrescarLista}
        refrescarActiva={p.refrescarActiva}
        ultimoMensaje={p.ultimoMensaje ?? null}
      />
      <EditorEtiquetas conversacionId={p.conversacionId} puerto={p.puertoTags} refrescarLista={p.refrescarLista} />
      <InterruptorAutomatico
        conversacionId={p.conversacionId}
        puerto={p.puertoAutomatico}
        cancelarMotor={p.cancelarMotor}
        refrescarLista={p.refrescarLista}
        ultimoMensaje={p.ultimoMensaje ?? null}
      />
    </div>
  );
}
