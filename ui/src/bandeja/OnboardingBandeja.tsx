// OnboardingBandeja: the first-run guide in the thread pane while nothing has come in
// yet: the three steps, each with how the application sees it now and, where it
// applies, the limits notice that goes with it.
import { useTranslation } from 'react-i18next';

import type { EstadoOnboarding, EstadoPaso } from './onboarding';
import './onboarding.css';

const CLAVE_MARCA: Record<EstadoPaso, string> = { hecho: 'hecho', pendiente: 'pendiente', no_se_sabe: 'noSeSabe' };

export function OnboardingBandeja({ estado, revisar }: { estado: EstadoOnboarding; revisar(): void }) {
  const { t } = useTranslation();
  if (estado.tipo === 'sin_puerto') return null;
  return (
    <div className="onboarding-bandeja" data-testid="onboarding-bandeja" data-estado={estado.tipo}>
      {estado.tipo === 'leyendo' && <p>{t('inbox.onboarding.leyendo')}</p>}
      {estado.tipo === 'fallo' && (
        <p className="notice notice-warning" data-testid="onboarding-fallo">
          {t('inbox.onboarding.fallo', { detalle: estado.detalle })}
        </p>
      )}
      {estado.tipo === 'listo' && (
        <>
          <h2>{t('inbox.onboarding.titulo')}</h2>
          <p className="onboarding-intro">{t('inbox.onboarding.intro')}</p>
          <ol className="onboarding-pasos">
            {estado.pasos.map((p) => (
              <li key={p.clave} className="onboarding-paso" data-testid={`onboarding-paso-${p.clave}`} data-estado={p.estado}>
                <div className="onboarding-paso-cabecera">
                  <strong>{t(p.titulo.clave, p.titulo.valores)}</strong>
                  <span className="onboarding-marca" data-testid={`onboarding-marca-${p.clave}`}>
                    {t(`inbox.onboarding.estado.${CLAVE_MARCA[p.estado]}`)}
                  </span>
                </div>
                <p>{t(p.detalle.clave, p.detalle.valores)}</p>
                {p.limite && (
                  <p className="onboarding-limite">
                    <strong>{t(p.limite.titulo)}</strong> {t(p.limite.consecuencia)}
                  </p>
                )}
              </li>
            ))}
          </ol>
        </>
      )}
      {estado.tipo !== 'leyendo' && (
        <button type="button" className="btn" data-testid="onboarding-revisar" onClick={revisar}>
          {t('inbox.onboarding.revisar')}
        </button>
      )}
    </div>
  );
}
