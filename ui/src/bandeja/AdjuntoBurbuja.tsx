// AdjuntoBurbuja: the image of a message, read from the sealed "medios" container and
// checked against its digest before it is drawn from an in-memory object. The object
// is released when the bubble goes, when the attachment changes, or at once when a
// result comes too late; a file that is gone, changed or unreadable shows a warning.
import { useEffect, useRef, useState } from 'react';
import { useTranslation } from 'react-i18next';

import type { AdjuntoMensaje, LecturaAdjunto } from './mensajes';

export interface PuertoAdjuntos {
  leer(adjunto: AdjuntoMensaje): Promise<LecturaAdjunto>;
}

type Vista = { tipo: 'cargando' } | { tipo: 'lista'; url: string } | { tipo: 'fallo'; fallo: 'ausente' | 'ilegible' | 'corrupto' };

const AVISOS = {
  ausente: 'inbox.transcripto.adjuntoAusente',
  corrupto: 'inbox.transcripto.adjuntoCorrupto',
  ilegible: 'inbox.transcripto.adjuntoIlegible',
} as const;

export function AdjuntoBurbuja({ adjunto, alt, puerto }: { adjunto: AdjuntoMensaje; alt: string; puerto: PuertoAdjuntos }) {
  const { t } = useTranslation();
  const [vista, fijarVista] = useState<Vista>({ tipo: 'cargando' });
  const generacion = useRef(0);
  const { mediaPath, mediaMime, mediaSize, mediaSha256 } = adjunto;

  useEffect(() => {
    const g = ++generacion.current;
    let url: string | null = null;
    fijarVista({ tipo: 'cargando' });
    puerto.leer({ mediaPath, mediaMime, mediaSize, mediaSha256 }).then(
      (r) => {
        if (r.ok) {
          const hecha = URL.createObjectURL(new Blob([r.bytes as BlobPart], { type: r.mime }));
          if (g !== generacion.current) {
            URL.revokeObjectURL(hecha);
            return;
          }
          url = hecha;
          fijarVista({ tipo: 'lista', url: hecha });
        } else if (g === generacion.current) {
          fijarVista({ tipo: 'fallo', fallo: r.fallo });
        }
      },
      () => {
        if (g === generacion.current) fijarVista({ tipo: 'fallo', fallo: 'ilegible' });
      },
    );
    return () => {
      generacion.current += 1;
      if (url) URL.revokeObjectURL(url);
    };
  }, [puerto, mediaPath, mediaMime, mediaSize, mediaSha256]);

  if (vista.tipo === 'cargando') return <p className="adjunto-nota">{t('inbox.transcripto.adjuntoCargando')}</p>;
  if (vista.tipo === 'fallo') {
    return (
      <p className="adjunto-aviso" data-testid="adjunto-aviso">
        {t(AVISOS[vista.fallo])}
      </p>
    );
  }
  return <img className="adjunto-imagen" src={vista.url} alt={alt} />;
}
