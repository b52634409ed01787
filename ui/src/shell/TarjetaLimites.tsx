// The limits card of the administration area: both limits notices of this version.
import { useTranslation } from 'react-i18next';

import { AVISOS_LIMITE } from './limites';

export function TarjetaLimites() {
  const { t } = useTranslation();
  return (
    <section className="card" data-testid="tarjeta-limites">
      <h2>{t('limites.tituloTarjeta')}</h2>
      {AVISOS_LIMITE.map((aviso, i) => (
        <p
          key={aviso.clave}
          className={i === 0 ? 'notice notice-warning' : 'notice notice-info notice-spaced'}
          data-testid={`limite-${aviso.clave}`}
          data-decision={aviso.decision}
        >
          <strong>{t(aviso.titulo)}</strong> {t(aviso.consecuencia)}
        </p>
      ))}
    </section>
  );
}
