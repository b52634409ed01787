// PuertoFeedback: sends the feedback form with the local account's identity when the
// person asked to be answered, tells the form which e-mail an answer would go to, and
// opens addresses in the system browser (the shell's open facility, loaded on first use).
import { leer_cuenta } from '../cuenta/cuenta';
import { abrir_base, type ManejadorSentencias } from '../datos';
import { abrir } from '../shell/complementos/abrir';
import { AJUSTES_FEEDBACK, enviar_feedback, type AjustesFeedback, type FormularioFeedback, type ResultadoFeedback } from './feedback';

export interface PuertoFeedback {
  enviar(formulario: FormularioFeedback): Promise<ResultadoFeedback>;
  /** The local account's e-mail, where an answer would go; null without one. */
  correo(): Promise<string | null>;
  abrirEnNavegador(url: string): Promise<void>;
}

export function crear_puerto_feedback(
  ajustes: AjustesFeedback = AJUSTES_FEEDBACK,
  base: () => Promise<ManejadorSentencias> = abrir_base,
  abrirEnNavegador: (url: string) => Promise<void> = abrir,
): PuertoFeedback {
  return {
    enviar: async (formulario) => {
      const cuenta = await leer_cuenta(await base());
      return enviar_feedback(formulario, cuenta?.remotoId ?? null, { nombre: cuenta?.nombre ?? null, email: cuenta?.email ?? null }, ajustes);
    },
    correo: async () => {
      const email = (await leer_cuenta(await base()))?.email ?? null;
      return email !== null && email.trim() !== '' ? email : null;
    },
    abrirEnNavegador,
  };
}
