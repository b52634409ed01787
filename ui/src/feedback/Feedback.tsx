// The feedback area: a subject and an explanation sent to the maker. A failed send
// keeps both fields as they were and shows why; a sent one shows the thanks.
import { useRef, useState } from 'react';
import { useTranslation } from 'react-i18next';

import { SITIO_FABRICANTE } from '../ajustes';
import { texto_de_fallo } from '../datos';
import { CampoRotulado } from '../shell/CampoRotulado';
import { LIMITE_ASUNTO, LIMITE_DETALLE } from './feedback';
import type { PuertoFeedback } from './puerto';
import './feedback.css';

type Fase = 'formulario' | 'enviando' | 'enviado' | 'error';

export const FALLO_CUENTA = 'No pude leer los datos de tu cuenta en esta computadora, así que no envié el comentario';

export function Feedback({
  puerto,
  sitio = SITIO_FABRICANTE,
  configurado = true,
}: {
  puerto: PuertoFeedback;
  sitio?: string;
  /** False in a build without the maker's API: the area says so instead of the form, and nothing is sent. */
  configurado?: boolean;
}) {
  const { t } = useTranslation();
  const [asunto, fijarAsunto] = useState('');
  const [detalle, fijarDetalle] = useState('');
  const [fase, fijarFase] = useState<Fase>('formulario');
  const [error, fijarError] = useState<string | null>(null);
  const enviando = useRef(false);

  const enviar = async () => {
    if (detalle.trim() === '' || enviando.current) return;
    enviando.current = true;
    fijarFase('enviando');
    fijarError(null);
    try {
      const r = await puerto.enviar({ asunto, detalle });
      if (r.ok) {
        fijarFase('enviado');
        fijarAsunto('');
        fijarDetalle('');
      } else {
        fijarFase('error');
        fijarError(r.motivo);
      }
    } catch (e) {
      // The account could not be read: nothing was sent.
      fijarFase('error');
      fijarError(`${FALLO_CUENTA} (${texto_de_fallo(e)}).`);
    } finally {
      enviando.current = false;
    }
  };

  if (fase === 'enviado') {
    return (
      <section className="card feedback" data-testid="feedback" data-fase={fase}>
        <h2>{t('feedback.gracias.titulo')}</h2>
        <p className="feedback-intro">{t('feedback.gracias.detalle')}</p>
        <div>
          <button type="button" className="btn" data-testid="feedback-otro" onClick={() => fijarFase('formulario')}>
            {t('feedback.gracias.otro')}
          </button>
        </div>
      </section>
    );
  }

  const pie = (
    <p className="feedback-pie" data-testid="feedback-pie">
      {t('feedback.pie')}{' '}
      <button
        type="button"
        className="btn-enlace"
        data-testid="feedback-sitio"
        onClick={() => void puerto.abrirEnNavegador(sitio).catch(() => undefined)}
      >
        {sitio.replace(/^[a-z][a-z0-9+.-]*:\/\//iu, '')}
      </button>
    </p>
  );

  if (!configurado) {
    return (
      <section className="card feedback" data-testid="feedback" data-fase="no_configurado">
        <h2>{t('feedback.titulo')}</h2>
        <p className="notice notice-info" data-testid="feedback-no-configurado">
          {t('feedback.noConfigurado')}
        </p>
        {pie}
      </section>
    );
  }

  const ocupado = fase === 'enviando';
  return (
    <section className="card feedback" data-testid="feedback" data-fase={fase}>
      <h2>{t('feedback.titulo')}</h2>
      <p className="feedback-intro">{t('feedback.intro')}</p>
      <CampoRotulado etiqueta={t('feedback.asunto.etiqueta')}>
        <input
          type="text"
          data-testid="feedback-asunto"
          maxLength={LIMITE_ASUNTO}
          placeholder={t('feedback.asunto.ejemplo')}
          value={asunto}
          disabled={ocupado}
          onChange={(e) => fijarAsunto(e.target.value)}
        />
      </CampoRotulado>
      <CampoRotulado etiqueta={t('feedback.detalle.etiqueta')}>
        <textarea
          data-testid="feedback-detalle"
          rows={7}
          maxLength={LIMITE_DETALLE}
          placeholder={t('feedback.detalle.ejemplo')}
          value={detalle}
          disabled={ocupado}
          onChange={(e) => fijarDetalle(e.target.value)}
        />
      </CampoRotulado>
      {error !== null && (
        <p className="notice notice-warning" role="alert" data-testid="feedback-error">
          {error}
        </p>
      )}
      <div className="feedback-acciones">
        <button
          type="button"
          className="btn btn-primary"
          data-testid="feedback-enviar"
          disabled={detalle.trim() === '' || ocupado}
          onClick={() => void enviar()}
        >
          {t(ocupado ? 'feedback.enviando' : 'feedback.enviar')}
        </button>
      </div>
      {pie}
    </section>
  );
}
