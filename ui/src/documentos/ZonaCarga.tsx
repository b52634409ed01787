// ZonaCarga: the drop zone and file picker of documents, shared by the agent's
// documents section and the documents step of the activation.
//
// A batch (the files of one drop or one choice) is handled one file at a time, in
// order: a file the check refuses by its name or its reported size gets its notice
// and is not read; any other is read (`leer_archivo`, a slice at a time) and handed
// to `subir`. When the batch ends its notices replace the ones shown. Drops are taken
// while a batch runs (a second batch runs beside the first; the notices of the one
// that ends last stay); only the picker button waits. While a file is uploaded the
// zone shows how much of it has gone to the back end, and then that the back end is
// saving it sealed. A file's "queued for indexing" notice stays only while its
// document, in the list the screen last read, is still waiting: once the list shows
// it indexed or failed (with its reason), the notice would say something no longer
// true.
import { useRef, useState, type DragEvent } from 'react';
import { useTranslation } from 'react-i18next';

import type { Avance } from '../datos/contenedores';
import { texto_de_fallo } from '../datos/puente';
import {
  comprobar_archivo,
  EXTENSIONES_ACEPTADAS,
  sha256_hex,
  TIPO_DESCONOCIDO,
  type ArchivoSubido,
  type Documento,
  type ResultadoSubida,
} from './documentos';
import { leer_archivo } from './leer_archivo';
import './paneles.css';

export interface PropsZonaCarga {
  subir(archivo: ArchivoSubido, avance?: Avance): Promise<ResultadoSubida>;
  /** The documents the screen last read, whose states the notices follow. */
  documentos?: readonly Pick<Documento, 'content_sha256' | 'embedding_status'>[];
}

/** A file on its way: bytes handed to the back end, of its size. */
interface EnCurso {
  clave: number;
  nombre: string;
  hechos: number;
  total: number;
}

interface Aviso {
  clase: 'ok' | 'fallo';
  texto: string;
  /** The content digest of a file now queued for indexing. */
  encolado?: string;
}

export function ZonaCarga({ subir, documentos = [] }: PropsZonaCarga) {
  const { t } = useTranslation();
  const [avisos, fijarAvisos] = useState<Aviso[]>([]);
  const [lotes, fijarLotes] = useState(0);
  const [arrastrando, fijarArrastrando] = useState(false);
  const [enCurso, fijarEnCurso] = useState<EnCurso[]>([]);
  const siguiente = useRef(0);
  const selector = useRef<HTMLInputElement>(null);

  const cargar = async (archivos: readonly File[]) => {
    if (archivos.length === 0) return;
    fijarLotes((n) => n + 1);
    const nuevos: Aviso[] = [];
    try {
      for (const archivo of archivos) {
        const nombre = archivo.name;
        const rechazo = comprobar_archivo(nombre, archivo.size);
        if (rechazo === 'tipo') {
          nuevos.push({ clase: 'fallo', texto: t('docs.avisos.tipo', { nombre, extensiones: EXTENSIONES_ACEPTADAS.join(', ') }) });
          continue;
        }
        if (rechazo === 'tamano') {
          nuevos.push({ clase: 'fallo', texto: t('docs.avisos.tamano', { nombre }) });
          continue;
        }
        const clave = siguiente.current++;
        const seguir = (hechos: number, total: number) =>
          fijarEnCurso((lista) => lista.map((c) => (c.clave === clave ? { ...c, hechos, total } : c)));
        fijarEnCurso((lista) => [...lista, { clave, nombre, hechos: 0, total: archivo.size }]);
        try {
          const bytes = await leer_archivo(archivo);
          const r = await subir({ name: nombre, mimeType: archivo.type || TIPO_DESCONOCIDO, bytes }, seguir);
          nuevos.push(
            r === 'duplicado'
              ? { clase: 'ok', texto: t('docs.avisos.duplicado', { nombre }) }
              : { clase: 'ok', texto: t('docs.avisos.creado', { nombre }), encolado: await sha256_hex(bytes) },
          );
        } catch (e) {
          nuevos.push({ clase: 'fallo', texto: t('docs.avisos.fallo', { nombre, detalle: texto_de_fallo(e) }) });
        } finally {
          fijarEnCurso((lista) => lista.filter((c) => c.clave !== clave));
        }
      }
    } finally {
      fijarAvisos(nuevos);
      fijarLotes((n) => n - 1);
    }
  };

  const vigentes = avisos.filter(
    (a) => a.encolado === undefined || !documentos.some((d) => d.content_sha256 === a.encolado && d.embedding_status !== 'pending'),
  );

  const soltar = (e: DragEvent<HTMLDivElement>) => {
    e.preventDefault();
    fijarArrastrando(false);
    void cargar(Array.from(e.dataTransfer?.files ?? []));
  };

  return (
    <div className="zona-carga-bloque">
      <div
        className="zona-carga"
        data-testid="zona-carga"
        data-arrastrando={arrastrando}
        onDragOver={(e) => {
          e.preventDefault();
          fijarArrastrando(true);
        }}
        onDragLeave={() => fijarArrastrando(false)}
        onDrop={soltar}
      >
        <p>{t('docs.soltar.invitacion')}</p>
        <p className="texto-tenue">{t('docs.soltar.formatos', { extensiones: EXTENSIONES_ACEPTADAS.join(' · ') })}</p>
        <button
          type="button"
          className="btn btn-primary"
          disabled={lotes > 0}
          onClick={() => selector.current?.click()}
          data-testid="zona-carga-elegir"
        >
          {t(lotes > 0 ? 'docs.soltar.cargando' : 'docs.soltar.elegir')}
        </button>
        <input
          ref={selector}
          type="file"
          multiple
          hidden
          accept={EXTENSIONES_ACEPTADAS.join(',')}
          data-testid="zona-carga-archivos"
          onChange={(e) => {
            const elegidos = Array.from(e.target.files ?? []);
            // Reset, so the same file can be picked again.
            e.target.value = '';
            void cargar(elegidos);
          }}
        />
      </div>
      {enCurso.length > 0 && (
        <ul className="progreso-carga" data-testid="zona-carga-progreso">
          {enCurso.map((c) => (
            <li key={c.clave}>
              {c.hechos < c.total ? (
                <>
                  <span>{t('docs.progreso.enviando', { nombre: c.nombre, porcentaje: Math.floor((c.hechos * 100) / c.total) })}</span>
                  <progress max={c.total} value={c.hechos} />
                </>
              ) : (
                <>
                  <span>{t('docs.progreso.guardando', { nombre: c.nombre })}</span>
                  <progress />
                </>
              )}
            </li>
          ))}
        </ul>
      )}
      {vigentes.length > 0 && (
        <ul className="avisos-carga" data-testid="zona-carga-avisos">
          {vigentes.map((a, i) => (
            <li key={i} className={a.clase === 'fallo' ? 'notice notice-warning' : 'notice notice-info'}>
              {a.texto}
            </li>
          ))}
        </ul>
      )}
    </div>
  );
}
