// The Meta pages dialog of the channels step: it makes sure the installation has its
// cloud space, opens Meta's authorization in the system browser through the
// chat-service host's login page, and then reads the linked pages every 3 s until one
// is active, giving up after 40 reads (the person can ask for 40 more).
//
// One generation number guards every asynchronous step: starting (or retrying) raises
// it, and an answer of an older generation changes nothing. Linking and waiting again
// keep it, so a read started before them still folds into the state of the moment.
import { useEffect, useRef, useState } from 'react';
import { useTranslation } from 'react-i18next';

import { texto_de_fallo } from '../datos';
import { direccion_login_meta, type PaginaMeta, type Plataforma } from './api';
import { AvisoSinSesion, Dialogo } from './Dialogo';
import type { PuertoMeta } from './puertos';

export const INTERVALO_SONDEO_MS = 3000;
export const MAXIMO_SONDEOS = 40;
const SEGUNDOS_DEMORA = (MAXIMO_SONDEOS * INTERVALO_SONDEO_MS) / 1000;

interface Ids {
  institutionId: string;
  userId: string;
  paginas: PaginaMeta[];
}

export type EstadoMeta =
  | { tipo: 'preparando' }
  | { tipo: 'sin_cuenta' }
  | { tipo: 'sin_sesion' }
  | { tipo: 'fallo'; motivo: string }
  | ({ tipo: 'lista' } & Ids)
  | ({ tipo: 'esperando'; ticks: number; demorado: boolean } & Ids)
  | ({ tipo: 'vinculada' } & Ids);

const CLAVE_TITULO: Record<EstadoMeta['tipo'], string> = {
  preparando: 'preparando',
  sin_cuenta: 'sinCuenta',
  sin_sesion: 'sinSesion',
  fallo: 'fallo',
  lista: 'lista',
  esperando: 'esperando',
  vinculada: 'vinculada',
};

const hay_activa = (paginas: PaginaMeta[]) => paginas.some((p) => p.activa);
const otra: Record<Plataforma, Plataforma> = { facebook: 'instagram', instagram: 'facebook' };

export function ModalMeta({
  puerto,
  plataforma,
  alVincular,
  cerrar,
  irACuenta,
}: {
  puerto: PuertoMeta;
  plataforma: Plataforma;
  alVincular?: () => void;
  cerrar: () => void;
  irACuenta?: () => void;
}) {
  const { t } = useTranslation();
  const [estado, fijarEstadoVisible] = useState<EstadoMeta>({ tipo: 'preparando' });
  const estadoRef = useRef<EstadoMeta>(estado);
  const generacion = useRef(0);
  const abierto = useRef(true);
  const vinculoAvisado = useRef(false);
  const avisar = useRef(alVincular);
  avisar.current = alVincular;

  const fijar = (nuevo: EstadoMeta) => {
    if (!abierto.current) return;
    estadoRef.current = nuevo;
    fijarEstadoVisible(nuevo);
    if (nuevo.tipo === 'vinculada' && !vinculoAvisado.current) {
      vinculoAvisado.current = true;
      avisar.current?.();
    }
  };

  const empezar = async () => {
    const g = ++generacion.current;
    fijar({ tipo: 'preparando' });
    try {
      const usuario = await puerto.usuario();
      if (g !== generacion.current) return;
      if (usuario === null || usuario.trim() === '') return fijar({ tipo: 'sin_cuenta' });
      const p = await puerto.provisionar();
      if (g !== generacion.current) return;
      if (!p.ok) return fijar(p.clase === 'sin_sesion' ? { tipo: 'sin_sesion' } : { tipo: 'fallo', motivo: p.motivo });
      const r = await puerto.paginas();
      if (g !== generacion.current) return;
      const paginas = r.ok ? r.paginas : [];
      const ids = { institutionId: p.institutionId, userId: usuario, paginas };
      fijar(hay_activa(paginas) ? { tipo: 'vinculada', ...ids } : { tipo: 'lista', ...ids });
    } catch (e) {
      if (g === generacion.current) fijar({ tipo: 'fallo', motivo: texto_de_fallo(e) });
    }
  };

  useEffect(() => {
    abierto.current = true;
    void empezar();
    return () => {
      abierto.current = false;
    };
    // Started once per opening; a retry starts again from its button.
  }, []);

  const vincular = (destino: Plataforma) => {
    const s = estadoRef.current;
    if (s.tipo !== 'lista' && s.tipo !== 'esperando' && s.tipo !== 'vinculada') return;
    const g = generacion.current;
    let apertura: Promise<void>;
    try {
      apertura = Promise.resolve(puerto.abrirEnNavegador(direccion_login_meta(destino, s.institutionId, s.userId)));
    } catch (e) {
      apertura = Promise.reject(e);
    }
    fijar({ tipo: 'esperando', institutionId: s.institutionId, userId: s.userId, paginas: s.paginas, ticks: 0, demorado: false });
    apertura.catch((e: unknown) => {
      if (g === generacion.current) {
        fijar({ tipo: 'fallo', motivo: `No se pudo abrir el navegador para la autorización de Meta (${texto_de_fallo(e)}).` });
      }
    });
  };

  // One read of the pages folded into the state of the moment it answers.
  const sondear = async () => {
    const g = generacion.current;
    let r: Awaited<ReturnType<PuertoMeta['paginas']>>;
    try {
      r = await puerto.paginas();
    } catch (e) {
      if (g === generacion.current && estadoRef.current.tipo === 'esperando') fijar({ tipo: 'fallo', motivo: texto_de_fallo(e) });
      return;
    }
    const s = estadoRef.current;
    if (g !== generacion.current || s.tipo !== 'esperando') return;
    const ids = { institutionId: s.institutionId, userId: s.userId };
    const tick = (paginas: PaginaMeta[]) =>
      fijar({ tipo: 'esperando', ...ids, paginas, ticks: s.ticks + 1, demorado: s.ticks + 1 >= MAXIMO_SONDEOS });
    if (r.ok) {
      if (hay_activa(r.paginas)) fijar({ tipo: 'vinculada', ...ids, paginas: r.paginas });
      else tick(r.paginas);
    } else if (r.clase === 'sin_red' || r.clase === 'servidor') {
      tick(s.paginas);
    } else if (r.clase === 'sin_sesion') {
      fijar({ tipo: 'sin_sesion' });
    } else {
      fijar({ tipo: 'fallo', motivo: r.motivo });
    }
  };
  const sondearRef = useRef(sondear);
  sondearRef.current = sondear;

  useEffect(() => {
    if (estado.tipo !== 'esperando' || estado.demorado) return;
    const reloj = setTimeout(() => void sondearRef.current(), INTERVALO_SONDEO_MS);
    return () => clearTimeout(reloj);
  }, [estado]);

  const seguirEsperando = () => {
    const s = estadoRef.current;
    if (s.tipo === 'esperando' && s.demorado) fijar({ ...s, ticks: 0, demorado: false });
  };

  const conPaginas = estado.tipo === 'lista' || estado.tipo === 'esperando' || estado.tipo === 'vinculada' ? estado.paginas : null;
  const conectables = estado.tipo === 'lista' || estado.tipo === 'esperando' || estado.tipo === 'vinculada';
  const conPie = conectables || estado.tipo === 'fallo' || estado.tipo === 'sin_sesion';

  return (
    <Dialogo
      testid="activacion-modal-meta"
      titulo={t('activacion.meta.titulo')}
      cerrarTexto={t('activacion.meta.cerrar')}
      cerrar={cerrar}
      datos={{ estado: estado.tipo, sondeos: estado.tipo === 'esperando' ? estado.ticks : undefined }}
      pie={
        conPie && (
          <>
            {conectables && (
              <>
                <button
                  type="button"
                  className="btn"
                  data-testid={`activacion-meta-conectar-${otra[plataforma]}`}
                  onClick={() => vincular(otra[plataforma])}
                >
                  {t(`activacion.meta.conectar.${otra[plataforma]}`)}
                </button>
                <button
                  type="button"
                  className={estado.tipo === 'vinculada' ? 'btn' : 'btn btn-primary'}
                  data-testid={`activacion-meta-conectar-${plataforma}`}
                  onClick={() => vincular(plataforma)}
                >
                  {t(`activacion.meta.conectar.${plataforma}`)}
                </button>
              </>
            )}
            {estado.tipo === 'esperando' && estado.demorado && (
              <button type="button" className="btn" data-testid="activacion-meta-comprobar" onClick={seguirEsperando}>
                {t('activacion.meta.comprobar')}
              </button>
            )}
            {(estado.tipo === 'fallo' || estado.tipo === 'sin_sesion') && (
              <button type="button" className="btn btn-primary" data-testid="activacion-meta-reintentar" onClick={() => void empezar()}>
                {t('activacion.meta.reintentar')}
              </button>
            )}
            {estado.tipo === 'vinculada' && (
              <button type="button" className="btn btn-primary" data-testid="activacion-meta-listo" onClick={cerrar}>
                {t('activacion.meta.listoCerrar')}
              </button>
            )}
          </>
        )
      }
    >
      <p data-testid="activacion-meta-intro">{t('activacion.meta.intro')}</p>
      <p className="modal-subtitulo" data-testid="activacion-meta-titulo-estado">
        {t(`activacion.meta.estado.${CLAVE_TITULO[estado.tipo]}`)}
      </p>
      {estado.tipo === 'preparando' && <p data-testid="activacion-meta-preparando">{t('activacion.meta.preparando')}</p>}
      {estado.tipo === 'sin_cuenta' && (
        <p className="notice notice-warning" data-testid="activacion-meta-sin-cuenta">
          {t('activacion.meta.sinCuenta')}
        </p>
      )}
      {estado.tipo === 'sin_sesion' && (
        <AvisoSinSesion
          testid="activacion-meta-sin-sesion"
          testidBoton="activacion-meta-ir-cuenta"
          texto={t('activacion.meta.sinSesion')}
          etiqueta={t('activacion.meta.irCuenta')}
          cerrar={cerrar}
          irACuenta={irACuenta}
        />
      )}
      {estado.tipo === 'fallo' && (
        <p className="notice notice-warning" data-testid="activacion-meta-fallo">
          {t('activacion.meta.fallo', { motivo: estado.motivo })}
        </p>
      )}
      {estado.tipo === 'lista' && <p data-testid="activacion-meta-instruccion">{t('activacion.meta.instruccion')}</p>}
      {estado.tipo === 'esperando' && !estado.demorado && (
        <p className="notice notice-info" data-testid="activacion-meta-esperando">
          {t('activacion.meta.esperando', { segundos: INTERVALO_SONDEO_MS / 1000 })}
        </p>
      )}
      {estado.tipo === 'esperando' && estado.demorado && (
        <p className="notice notice-warning" data-testid="activacion-meta-demorado">
          {t('activacion.meta.demorado', { segundos: SEGUNDOS_DEMORA })}
        </p>
      )}
      {estado.tipo === 'vinculada' && (
        <p className="notice notice-info" data-testid="activacion-meta-vinculada">
          {t('activacion.meta.vinculada')}
        </p>
      )}
      {conPaginas !== null && conPaginas.length > 0 && (
        <section className="nube-bloque" data-testid="activacion-meta-paginas">
          <strong>{t('activacion.meta.paginas.titulo')}</strong>
          <ul className="nube-paginas">
            {conPaginas.map((p) => (
              <li key={p.pageId} data-testid={`activacion-meta-pagina-${p.pageId}`} data-activa={p.activa ? 'si' : 'no'}>
                <strong>{p.pageName !== '' ? p.pageName : p.pageId}</strong>
                {' · '}
                {p.plataforma ? t(`activacion.meta.paginas.plataforma.${p.plataforma}`) : t('activacion.meta.paginas.plataformaDesconocida')}
                {' · '}
                {t(p.activa ? 'activacion.meta.paginas.activa' : 'activacion.meta.paginas.inactiva')}
                {p.salud !== '' && (
                  <>
                    {' · '}
                    {t('activacion.meta.paginas.salud', { salud: p.salud })}
                  </>
                )}
              </li>
            ))}
          </ul>
          {conPaginas.some((p) => p.reconectar) && (
            <p className="notice notice-warning" data-testid="activacion-meta-reconectar">
              {t('activacion.meta.paginas.reconectar')}
            </p>
          )}
        </section>
      )}
    </Dialogo>
  );
}
