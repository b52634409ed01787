// PanelDocumentos: the administered agent's documents. The drop zone uploads, the list
// shows each document with its indexing state, and follows the pending ones by
// polling; a failed document can be retried, any can be deleted (after a
// confirmation). Every upload and action is followed by a re-read of the list. A
// failure of a read or an action shows its message in the notice while the panel
// stays usable; a successful action clears it. Answers of an older read are dropped.
import { useCallback, useEffect, useRef, useState, type ReactNode } from 'react';
import { useTranslation } from 'react-i18next';

import { Confirmacion } from '../agentes/Confirmacion';
import type { Avance } from '../datos/contenedores';
import { texto_de_fallo } from '../datos/puente';
import { tamano_legible, type ArchivoSubido, type Documento } from './documentos';
import type { PuertoDocumentos } from './puerto';
import { vigilar_pendientes } from './vigilancia';
import { ZonaCarga } from './ZonaCarga';
import './paneles.css';

export interface PropsPanelDocumentos {
  agenteId: string;
  puerto: PuertoDocumentos;
  /** The agent's documents changed (one was added or deleted): other readers read again. */
  onCambio?(): void;
}

export function PanelDocumentos({ agenteId, puerto, onCambio }: PropsPanelDocumentos) {
  const { t } = useTranslation();
  const [documentos, fijarDocumentos] = useState<Documento[] | null>(null);
  const [aviso, fijarAviso] = useState('');
  const [aBorrar, fijarABorrar] = useState<Documento | null>(null);
  const generacion = useRef(0);

  const releer = useCallback(() => {
    const g = ++generacion.current;
    return puerto.listar(agenteId).then(
      (lista) => {
        if (g === generacion.current) fijarDocumentos(lista);
      },
      (e: unknown) => {
        if (g !== generacion.current) return;
        fijarAviso(texto_de_fallo(e));
        // A first read that failed still shows the zone, with an empty list.
        fijarDocumentos((previos) => previos ?? []);
      },
    );
  }, [agenteId, puerto]);

  useEffect(() => {
    void releer();
  }, [releer]);

  const hayPendientes = documentos?.some((d) => d.embedding_status === 'pending') ?? false;
  const demorado = vigilar_pendientes(hayPendientes, () => void releer());

  const subir = async (archivo: ArchivoSubido, avance?: Avance) => {
    try {
      const r = await puerto.subir(agenteId, archivo, avance);
      if (r === 'creado') onCambio?.();
      return r;
    } finally {
      void releer();
    }
  };

  const actuar = async (accion: () => Promise<void>, cambia: boolean) => {
    try {
      await accion();
      fijarAviso('');
      if (cambia) onCambio?.();
    } catch (e) {
      fijarAviso(texto_de_fallo(e));
    }
    await releer();
  };

  return (
    <section className="card panel-documentos" data-testid="panel-documentos">
      <h2>{t('admin.agente.documentos.titulo')}</h2>
      {aviso !== '' && (
        <p className="notice notice-warning" role="alert" data-testid="documentos-aviso">
          {aviso}
        </p>
      )}
      {documentos === null ? (
        <p className="texto-tenue">{t('admin.agente.leyendo')}</p>
      ) : (
        <>
          <ZonaCarga subir={subir} documentos={documentos} />
          {documentos.length === 0 ? (
            <p className="texto-tenue" data-testid="documentos-vacio">
              {t('docs.vacio')}
            </p>
          ) : (
            <>
              {demorado && (
                <p className="notice notice-warning" data-testid="documentos-demora">
                  {t('docs.demora')}
                </p>
              )}
              <ul className="lista-documentos" data-testid="documentos-lista">
                {documentos.map((d) => (
                  <FilaDocumento
                    key={d.id}
                    documento={d}
                    onReintentar={() => void actuar(() => puerto.reintentar(d.id), false)}
                    onEliminar={() => fijarABorrar(d)}
                  />
                ))}
              </ul>
            </>
          )}
          {aBorrar && (
            <Confirmacion
              mensaje={t('docs.confirmarEliminar', { nombre: aBorrar.name })}
              confirmar={t('docs.eliminar')}
              testid="documento-confirmacion"
              alConfirmar={() => {
                const id = aBorrar.id;
                fijarABorrar(null);
                void actuar(() => puerto.eliminar(id), true);
              }}
              alCancelar={() => fijarABorrar(null)}
            />
          )}
        </>
      )}
    </section>
  );
}

function FilaDocumento({ documento: d, onReintentar, onEliminar }: { documento: Documento; onReintentar(): void; onEliminar(): void }) {
  const { t } = useTranslation();
  const fallido = d.embedding_status === 'failed';
  let insignia: ReactNode;
  if (d.embedding_status === 'indexed') {
    insignia = <span className="etiqueta etiqueta-listo">{t('docs.badge.indexado', { n: d.embedding_chunks ?? 0, count: d.embedding_chunks ?? 0 })}</span>;
  } else if (fallido) {
    insignia = <span className="etiqueta etiqueta-fallo">{t('docs.badge.fallo')}</span>;
  } else {
    insignia = <span className="etiqueta etiqueta-espera">{t('docs.badge.procesando')}</span>;
  }
  return (
    <li className="documento" data-testid={`documento-${d.id}`} data-estado={d.embedding_status}>
      <div className="documento-cabeza">
        <span className="documento-nombre">{d.name}</span>
        <span className="texto-tenue">{tamano_legible(d.size)}</span>
        {insignia}
      </div>
      {fallido && d.embedding_error && (
        <p className="documento-error" data-testid={`documento-error-${d.id}`}>
          {d.embedding_error}
        </p>
      )}
      {d.embedding_attempt_count > 1 && <p className="texto-tenue">{t('docs.intentos', { n: d.embedding_attempt_count, count: d.embedding_attempt_count })}</p>}
      <div className="acciones">
        {fallido && (
          <button type="button" className="btn" onClick={onReintentar} data-testid={`documento-reintentar-${d.id}`}>
            {t('docs.reintentar')}
          </button>
        )}
        <button type="button" className="btn btn-peligro" onClick={onEliminar} data-testid={`documento-eliminar-${d.id}`}>
          {t('docs.eliminar')}
        </button>
      </div>
    </li>
  );
}
