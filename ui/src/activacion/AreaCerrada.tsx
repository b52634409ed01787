// What a closed area shows in place of its content: the way to the activation.
import { useTranslation } from 'react-i18next';

export function AreaCerrada({ irAAgentes }: { irAAgentes: () => void }) {
  const { t } = useTranslation();
  return (
    <section className="card" data-testid="area-cerrada">
      <p className="notice notice-info">
        {t('areaCerrada.rotulo.antes')}{' '}
        <button type="button" className="btn-enlace" data-testid="area-cerrada-enlace" onClick={irAAgentes}>
          {t('areaCerrada.rotulo.enlace')}
        </button>
        {t('areaCerrada.rotulo.despues')}
      </p>
      <p>{t('areaCerrada.nota')}</p>
    </section>
  );
}
