// The channels step of the activation: four tiles (WhatsApp, Instagram, Facebook,
// the web-site chat) with their state, the dialog each opens, and whether at least
// one channel is active, which the step reports to the shell. Measurements are
// numbered: only the latest one's answer is shown, and a new one keeps the old result
// on screen until it arrives.
import { useCallback, useEffect, useRef, useState, type ReactNode } from 'react';
import { useTranslation } from 'react-i18next';

import { ModalWhatsapp } from '../canal/ModalWhatsapp';
import type { PuertoVinculacion } from '../canal/vinculacion';
import { texto_de_fallo } from '../datos';
import type { TextoCatalogo } from '../i18n/texto';
import { baldosas_canales, bloqueo_canales, type BaldosaCanal, type ClaveCanal, type MedidaCanal, type PaginaMeta } from './canales';
import { LogoCanal } from './LogoCanal';

export interface PuertoCanales extends PuertoVinculacion {
  medir(): Promise<MedidaCanal>;
  sitio(): Promise<string>;
  guardarSitio(sitio: string): Promise<boolean>;
}

/** The cloud port's page list, as this step reads it. */
export interface PaginasMeta {
  paginas(): Promise<{ ok: true; paginas: PaginaMeta[] } | { ok: false }>;
}

/** A cloud channel's dialog (web chat, Meta pages): drawn while open; `cerrar` closes it, `alVincular` reports a link. */
export type DialogoCanal = (acciones: { cerrar(): void; alVincular(): void; irACuenta?: () => void }) => ReactNode;

/** The maker's site, opened by the Meta option (and by the Meta tiles without a cloud port). */
export interface SitioFabricante {
  url: string;
  nombre: string;
}

type Estado =
  | { fase: 'leyendo' }
  | { fase: 'fallo'; detalle: string }
  | { fase: 'listo'; medida: MedidaCanal; baldosas: BaldosaCanal[]; listo: boolean; bloqueo: TextoCatalogo | null };

const TEXTO_ESTADO: Record<BaldosaCanal['estado'], string> = {
  activo: 'activacion.canales.estado.activo',
  inactivo: 'activacion.canales.estado.inactivo',
  no_se_sabe: 'activacion.canales.estado.noSeSabe',
  no_disponible: 'activacion.canales.estado.noDisponible',
};

export function PasoCanales({
  puerto,
  avisarListo,
  abrirEnNavegador,
  meta,
  irACuenta,
  dialogos = {},
  sitio,
}: {
  puerto: PuertoCanales;
  avisarListo?: (listo: boolean) => void;
  abrirEnNavegador?: (url: string) => Promise<unknown> | void;
  meta?: PaginasMeta;
  irACuenta?: () => void;
  dialogos?: Partial<Record<Exclude<ClaveCanal, 'whatsapp'>, DialogoCanal>>;
  sitio: SitioFabricante;
}) {
  const { t } = useTranslation();
  const [estado, fijarEstado] = useState<Estado>({ fase: 'leyendo' });
  const [abierto, fijarAbierto] = useState<ClaveCanal | null>(null);
  const generacion = useRef(0);

  const abre: Record<ClaveCanal, boolean> = {
    whatsapp: true,
    instagram: dialogos.instagram !== undefined || meta !== undefined || abrirEnNavegador !== undefined,
    facebook: dialogos.facebook !== undefined || meta !== undefined || abrirEnNavegador !== undefined,
    web: dialogos.web !== undefined,
  };
  const abreActual = useRef(abre);
  abreActual.current = abre;

  const medir = useCallback(async () => {
    const g = ++generacion.current;
    let medida: MedidaCanal;
    try {
      medida = await puerto.medir();
    } catch (e) {
      if (g === generacion.current) fijarEstado({ fase: 'fallo', detalle: texto_de_fallo(e) });
      return;
    }
    if (g !== generacion.current) return;
    const con = (paginas: PaginaMeta[] | null) => {
      const baldosas = baldosas_canales(medida, paginas, abreActual.current);
      const bloqueo = bloqueo_canales(medida, baldosas);
      fijarEstado({ fase: 'listo', medida, baldosas, listo: bloqueo === null, bloqueo });
    };
    con(null);
    if (!meta) return;
    try {
      const r = await meta.paginas();
      if (r.ok && g === generacion.current) con(r.paginas);
    } catch {
      // Without the pages the Meta tiles stay as they are.
    }
  }, [puerto, meta]);

  useEffect(() => {
    void medir();
  }, [medir]);

  const listo = estado.fase === 'listo' && estado.listo;
  const informado = useRef<boolean | null>(null);
  const avisar = useRef(avisarListo);
  avisar.current = avisarListo;
  useEffect(() => {
    if (informado.current === listo) return;
    informado.current = listo;
    avisar.current?.(listo);
  }, [listo]);

  const abrirSitio = () => {
    try {
      void Promise.resolve(abrirEnNavegador?.(sitio.url)).catch(() => undefined);
    } catch {
      // A browser that does not open changes nothing here.
    }
  };

  const pulsar = (b: BaldosaCanal) => {
    if ((b.clave === 'instagram' || b.clave === 'facebook') && !dialogos[b.clave]) {
      abrirSitio();
      return;
    }
    fijarAbierto(b.clave);
  };

  const cerrar = () => {
    fijarAbierto(null);
    void medir();
  };

  const dialogo = abierto !== null && abierto !== 'whatsapp' ? dialogos[abierto] : undefined;

  return (
    <div className="paso-columna" data-testid="paso-canales">
      <div className="canales-vias" role="radiogroup" aria-label={t('activacion.canales.titulo')}>
        <div className="canales-via" role="radio" aria-checked="true" aria-readonly="true" data-testid="via-api">
          <strong>{t('activacion.canales.vias.api.titulo')}</strong>
          <span className="paso-nota">{t('activacion.canales.vias.api.detalle')}</span>
        </div>
        <button type="button" className="canales-via" role="radio" aria-checked="false" data-testid="via-meta" onClick={abrirSitio}>
          <strong>{t('activacion.canales.vias.meta.titulo')}</strong>
          <span className="paso-nota">
            {t('activacion.canales.vias.meta.antes')} <span className="btn-enlace">{sitio.nombre}</span>
            {t('activacion.canales.vias.meta.despues')}
          </span>
        </button>
      </div>
      <h4 className="paso-subtitulo">{t('activacion.canales.titulo')}</h4>
      {estado.fase === 'leyendo' && <p className="paso-nota">{t('activacion.canales.leyendo')}</p>}
      {estado.fase === 'fallo' && (
        <p className="notice notice-warning" role="alert" data-testid="canales-fallo">
          {t('activacion.canales.fallo', { detalle: estado.detalle })}
        </p>
      )}
      {estado.fase === 'listo' && (
        <>
          <div className="canales-baldosas">
            {estado.baldosas.map((b) => (
              <button
                key={b.clave}
                type="button"
                className="canal-baldosa"
                data-testid={`baldosa-${b.clave}`}
                data-estado={b.estado}
                disabled={!b.abre}
                onClick={() => pulsar(b)}
              >
                <LogoCanal canal={b.clave} />
                <span className="canal-baldosa-nombre">{b.nombre ?? t('activacion.canales.sitioWeb')}</span>
                <span className="canal-insignia" data-estado={b.estado}>
                  {t(
                    b.estado === 'no_disponible' && (b.clave === 'web' || meta !== undefined)
                      ? 'activacion.canales.estado.noConectado'
                      : TEXTO_ESTADO[b.estado],
                  )}
                </span>
              </button>
            ))}
          </div>
          {estado.bloqueo === null ? (
            <p className="notice notice-info" data-testid="canales-listo">
              {t('activacion.canales.listo')}
            </p>
          ) : (
            <p className="paso-nota" data-testid="canales-bloqueo">
              {t(estado.bloqueo.clave, estado.bloqueo.valores)}
            </p>
          )}
          {estado.baldosas
            .filter((b) => b.advertencia !== null)
            .map((b) => (
              <p key={b.clave} className="notice notice-warning" data-testid={`advertencia-${b.clave}`}>
                {t(b.advertencia!.clave, b.advertencia!.valores)}
              </p>
            ))}
        </>
      )}
      {estado.fase !== 'leyendo' && (
        <div>
          <button type="button" className="btn" data-testid="canales-revisar" onClick={() => void medir()}>
            {t('activacion.canales.revisar')}
          </button>
        </div>
      )}
      {abierto === 'whatsapp' && <ModalWhatsapp puerto={puerto} cerrar={cerrar} alVincular={() => void medir()} />}
      {dialogo?.({ cerrar, alVincular: () => void medir(), irACuenta })}
    </div>
  );
}
