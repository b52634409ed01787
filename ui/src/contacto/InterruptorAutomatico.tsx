// InterruptorAutomatico: whether the AI agent answers this conversation. Switching it
// off also asks the back end to cancel the reply being prepared (and it asks even when
// the conversation was already off: a reply may still be under way); the answer of
// that request is not used and its failure is ignored. A message the inbox sees come in
// or go out in this conversation has the state read again quietly: the agent's
// hand-over to a person switches it off, and its notice to the customer is such a
// message.
import { useState } from 'react';
import { useTranslation } from 'react-i18next';

import type { AutomaticoConversacion } from './automatico';
import { usar_lectura, usar_relectura, type MensajeVisto } from './lectura';
import type { CancelarMotor, PuertoAutomatico } from './puertos';

export interface PropsAutomatico {
  conversacionId: string;
  puerto: PuertoAutomatico;
  cancelarMotor: CancelarMotor;
  refrescarLista(): void;
  ultimoMensaje?: MensajeVisto | null;
}

export function InterruptorAutomatico({
  conversacionId,
  puerto,
  cancelarMotor,
  refrescarLista,
  ultimoMensaje = null,
}: PropsAutomatico) {
  const { t } = useTranslation();
  const { lectura, fijarLectura, generacion, releer } = usar_lectura<AutomaticoConversacion>(conversacionId, puerto.leer);
  usar_relectura(ultimoMensaje, conversacionId, releer);
  const [cambiando, fijarCambiando] = useState<boolean | null>(null);
  const [error, fijarError] = useState<string | null>(null);

  const cambiar = async (valor: boolean) => {
    const g = ++generacion.current;
    fijarCambiando(valor);
    const r = await puerto.cambiar(conversacionId, valor);
    if (r.estado === 'ok') {
      refrescarLista();
      if (!r.valor.automatic) {
        try {
          await cancelarMotor(conversacionId, r.valor.seq);
        } catch {
          // Nothing to show: the switch is off either way, and the back end's barrier
          // (the raised sequence) keeps a late reply from going out.
        }
      }
    }
    if (g !== generacion.current) return;
    fijarCambiando(null);
    if (r.estado === 'ausente') fijarLectura({ tipo: 'ausente' });
    else if (r.estado === 'error') fijarError(r.mensaje);
    else {
      fijarError(null);
      fijarLectura({ tipo: 'lista', valor: r.valor });
    }
  };

  if (lectura.tipo === 'leyendo') return <p className="ficha-bloque" data-testid="automatico-cargando">{t('inbox.automatico.cargando')}</p>;
  if (lectura.tipo === 'ausente') return null;
  if (lectura.tipo === 'fallo') {
    return (
      <section className="ficha-bloque" data-testid="automatico">
        <h3>{t('inbox.automatico.titulo')}</h3>
        <p className="notice notice-error">{t('inbox.automatico.errorLeer', { detalle: lectura.detalle })}</p>
      </section>
    );
  }
  const encendida = lectura.valor.automatic;
  let texto = encendida ? t('inbox.automatico.apagar') : t('inbox.automatico.encender');
  if (cambiando !== null) texto = cambiando ? t('inbox.automatico.encendiendo') : t('inbox.automatico.apagando');

  return (
    <section className="ficha-bloque" data-testid="automatico" data-automatico={encendida ? 'si' : 'no'}>
      <h3>{t('inbox.automatico.titulo')}</h3>
      <p data-testid="automatico-estado">{encendida ? t('inbox.automatico.contestando') : t('inbox.automatico.noContesta')}</p>
      <button
        type="button"
        className={encendida ? 'btn' : 'btn btn-primary'}
        data-testid="automatico-cambiar"
        disabled={cambiando !== null}
        onClick={() => void cambiar(!encendida)}
      >
        {texto}
      </button>
      {error !== null && (
        <p className="notice notice-error" role="alert" data-testid="automatico-error">
          {t('inbox.automatico.errorCambiar', { detalle: error })}
        </p>
      )}
      <p className="ficha-nota">{t('inbox.automatico.limites')}</p>
    </section>
  );
}
