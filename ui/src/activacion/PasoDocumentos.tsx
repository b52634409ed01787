// The documents step of the activation: the wizard's agent's first documents, their
// progress until they can be searched, and their removal. Files come in through the
// documents panel's drop zone; an upload with no agent yet makes the wizard's agent
// first ("Servicio al cliente"), once however many files ask at the same time.
import { useCallback, useEffect, useRef, useState } from 'react';
import { useTranslation } from 'react-i18next';

import { texto_de_fallo, type Avance } from '../datos';
import { tamano_legible, type ArchivoSubido, type Documento } from '../documentos/documentos';
import { vigilar_pendientes } from '../documentos/vigilancia';
import { ZonaCarga } from '../documentos/ZonaCarga';
import type { AgenteActivacion, PuertoActivacion } from './puerto';

type Estado = { fase: 'leyendo' } | { fase: 'listo'; documentos: Documento[] } | { fase: 'error' };

export function PasoDocumentos({
  puerto,
  agenteId,
  asegurar,
  continuar,
  alCambiar,
}: {
  puerto: PuertoActivacion;
  agenteId: string | null;
  asegurar(nombre?: string): Promise<AgenteActivacion>;
  continuar(): void;
  alCambiar(): void;
}) {
  const { t } = useTranslation();
  const [estado, fijarEstado] = useState<Estado>(agenteId === null ? { fase: 'listo', documentos: [] } : { fase: 'leyendo' });
  const [error, fijarError] = useState<string | null>(null);
  const [quitando, fijarQuitando] = useState<string | null>(null);
  const lectura = useRef(0);

  const leer = useCallback(async (id: string | null = agenteId) => {
    if (id === null) {
      fijarEstado({ fase: 'listo', documentos: [] });
      return;
    }
    const g = ++lectura.current;
    try {
      const documentos = await puerto.documentos(id);
      if (g !== lectura.current) return;
      fijarEstado({ fase: 'listo', documentos });
    } catch (e) {
      if (g !== lectura.current) return;
      fijarError(texto_de_fallo(e));
      fijarEstado((s) => (s.fase === 'listo' ? s : { fase: 'error' }));
    }
  }, [puerto, agenteId]);

  useEffect(() => {
    void leer();
  }, [leer]);


  const documentos = estado.fase === 'listo' ? estado.documentos : [];
  const hayPendientes = documentos.some((d) => d.embedding_status === 'pending');
  const demorado = vigilar_pendientes(hayPendientes, () => void leer());

  // After every upload the list is read again, also after the one that made the
  // agent: the list read when the agent appeared may have come before its document.
  const subir = useCallback(
    async (archivo: ArchivoSubido, avance?: Avance) => {
      let id = agenteId;
      try {
        id ??= (await asegurar(t('activacion.agente.nombrePorDefecto'))).id;
        return await puerto.subirDocumento(id, archivo, avance);
      } finally {
        alCambiar();
        if (id !== null) void leer(id);
      }
    },
    [puerto, agenteId, asegurar, alCambiar, leer, t],
  );

  const quitar = async (id: string) => {
    if (quitando !== null) return;
    fijarQuitando(id);
    try {
      await puerto.eliminarDocumento(id);
      fijarError(null);
    } catch (e) {
      fijarError(texto_de_fallo(e));
    } finally {
      fijarQuitando(null);
      await leer();
      alCambiar();
    }
  };

  return (
    <div className="paso-columna" data-testid="paso-documentos">
      <p>{t('activacion.documentos.intro')}</p>
      <ul className="activacion-ejemplos">
        {(['catalogo', 'horarios', 'politicas', 'preguntas'] as const).map((c) => (
          <li key={c}>{t(`activacion.documentos.ejemplos.${c}`)}</li>
        ))}
      </ul>
      <ZonaCarga subir={subir} documentos={documentos} />
      {error !== null && (
        <p className="notice notice-warning" role="alert" data-testid="documentos-error">
          {error}
        </p>
      )}
      {demorado && (
        <p className="notice notice-info" data-testid="documentos-demora">
          {t('docs.demora')}
        </p>
      )}
      {estado.fase === 'leyendo' && <p className="paso-nota">{t('activacion.documentos.leyendo')}</p>}
      {estado.fase === 'listo' && documentos.length === 0 && (
        <p className="paso-nota" data-testid="documentos-vacio">
          {t('activacion.documentos.vacio')}
        </p>
      )}
      {documentos.length > 0 && (
        <ul className="activacion-documentos" data-testid="documentos-lista">
          {documentos.map((d) => (
            <li key={d.id} className="activacion-documento" data-testid={`documento-${d.id}`} data-estado={d.embedding_status}>
              <span className="activacion-documento-nombre" title={d.name}>
                {d.name}
              </span>
              <span className="paso-nota">{tamano_legible(Number(d.size))}</span>
              <span className="activacion-documento-estado">
                {d.embedding_status === 'indexed'
                  ? t('activacion.documentos.estado.indexado', { fragmentos: Number(d.embedding_chunks), count: Number(d.embedding_chunks) })
                  : d.embedding_status === 'failed'
                    ? t('activacion.documentos.estado.fallo')
                    : t('activacion.documentos.estado.preparando')}
              </span>
              <button
                type="button"
                className="btn activacion-quitar"
                data-testid={`documento-quitar-${d.id}`}
                title={t('activacion.documentos.quitar.titulo', { nombre: d.name })}
                aria-label={t('activacion.documentos.quitar.etiqueta', { nombre: d.name })}
                disabled={quitando !== null}
                onClick={() => void quitar(d.id)}
              >
                {quitando === d.id ? '…' : '×'}
              </button>
            </li>
          ))}
        </ul>
      )}
      {documentos
        .filter((d) => d.embedding_status === 'failed' && d.embedding_error)
        .map((d) => (
          <p key={d.id} className="paso-nota">
            {t('activacion.documentos.motivo', { nombre: d.name, detalle: d.embedding_error })}
          </p>
        ))}
      {hayPendientes && <p className="notice notice-info">{t('activacion.documentos.avisoIndexado')}</p>}
      <div className="paso-acciones">
        <button type="button" className="btn btn-primary" data-testid="documentos-continuar" onClick={continuar}>
          {t(documentos.length === 0 ? 'activacion.documentos.continuarSinDocumentos' : 'activacion.documentos.continuar')}
        </button>
        <span className="paso-nota">{t('activacion.documentos.nota')}</span>
      </div>
    </div>
  );
}
