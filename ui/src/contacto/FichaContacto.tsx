// FichaContacto: the contact card of the open conversation, with a rename and a
// free-text observation. The card is read when the pane opens; each save takes a new
// generation, and only the latest one's answer is shown. A saved change refreshes the
// conversation list and re-reads the open conversation. A message the inbox sees come
// in or go out in this conversation has the card read again quietly, so its message
// count and last interaction stay those of the conversation beside it.
import { useState, type ReactNode } from 'react';
import { useTranslation } from 'react-i18next';

import { texto_de_fallo } from '../datos';
import { fecha_legible } from '../i18n/fechas';
import type { CampoFicha, DatosFicha } from './ficha';
import { usar_lectura, usar_relectura, type MensajeVisto } from './lectura';
import { numero_de_jid } from './numero';
import type { PuertoFicha } from './puertos';

export const LARGO_MAXIMO_NOMBRE = 120;
const SIN_DETALLE = 'sin detalle';

export type { MensajeVisto };

export interface PropsFicha {
  conversacionId: string;
  puerto: PuertoFicha;
  refrescarLista(): void;
  refrescarActiva(): void;
  ultimoMensaje?: MensajeVisto | null;
}

/** The first character of the trimmed name (the JID without one), upper-cased; "?" when there is none. */
export function inicial(nombre: string | null, jid: string): string {
  const base = nombre?.trim() || jid.trim();
  const primero = [...base][0];
  return primero ? primero.toUpperCase() : '?';
}

const detalle_de = (e: unknown) => texto_de_fallo(e) || SIN_DETALLE;

export function FichaContacto({ conversacionId, puerto, refrescarLista, refrescarActiva, ultimoMensaje = null }: PropsFicha) {
  const { t, i18n } = useTranslation();
  const { lectura, fijarLectura, generacion, releer } = usar_lectura<DatosFicha>(conversacionId, puerto.leer, detalle_de);
  usar_relectura(ultimoMensaje, conversacionId, releer);
  const [guardando, fijarGuardando] = useState<CampoFicha | null>(null);
  const [errorGuardar, fijarErrorGuardar] = useState<string | null>(null);
  const [editando, fijarEditando] = useState<CampoFicha | null>(null);
  const [borrador, fijarBorrador] = useState('');

  const guardar = async (campo: CampoFicha) => {
    const g = ++generacion.current;
    fijarGuardando(campo);
    fijarErrorGuardar(null);
    try {
      const f = await (campo === 'nombre' ? puerto.renombrar : puerto.observar)(conversacionId, borrador);
      if (g !== generacion.current) return;
      if (f === null) {
        fijarLectura({ tipo: 'ausente' });
      } else {
        fijarLectura({ tipo: 'lista', valor: f });
        fijarEditando(null);
        refrescarLista();
        refrescarActiva();
      }
    } catch (e) {
      if (g === generacion.current) fijarErrorGuardar(detalle_de(e));
    } finally {
      if (g === generacion.current) fijarGuardando(null);
    }
  };

  if (lectura.tipo === 'leyendo') return <p className="ficha-bloque" data-testid="ficha-cargando">{t('inbox.ficha.cargando')}</p>;
  if (lectura.tipo === 'ausente') return <p className="ficha-bloque" data-testid="ficha-ausente">{t('inbox.ficha.ausente')}</p>;
  if (lectura.tipo === 'fallo') {
    return (
      <p className="ficha-bloque notice notice-error" data-testid="ficha-error">
        {t('inbox.ficha.errorLeer', { detalle: lectura.detalle })}
      </p>
    );
  }
  const f = lectura.valor;
  const dato = (v: string | null) => (v === null || v.trim() === '' ? t('inbox.ficha.sinDato') : v);
  /** A stored time as this computer's date and hour, in the chosen language. */
  const momento = (v: string | null) => fecha_legible(v, i18n.language);
  const abrir = (campo: CampoFicha) => {
    fijarEditando(campo);
    fijarBorrador((campo === 'nombre' ? f.nombre : f.observacion) ?? '');
  };
  const botones = (campo: CampoFicha) => (
    <div className="ficha-acciones">
      <button type="button" className="btn btn-primary" data-testid={`ficha-guardar-${campo}`} disabled={guardando !== null} onClick={() => void guardar(campo)}>
        {guardando === campo ? t('inbox.ficha.guardando') : t('inbox.ficha.guardar')}
      </button>
      <button type="button" className="btn" disabled={guardando !== null} onClick={() => fijarEditando(null)}>
        {t('inbox.ficha.cancelar')}
      </button>
    </div>
  );
  const fila = (etiqueta: string, valor: ReactNode, testid?: string) => (
    <div className="kv-fila">
      <dt>{etiqueta}</dt>
      <dd data-testid={testid}>{valor}</dd>
    </div>
  );

  return (
    <section className="ficha-bloque ficha-contacto" data-testid="ficha-contacto">
      {errorGuardar !== null && (
        <p className="notice notice-error" role="alert" data-testid="ficha-error-guardar">
          {t('inbox.ficha.errorGuardar', { detalle: errorGuardar })}
        </p>
      )}
      <div className="ficha-cabecera">
        <span className="ficha-inicial" aria-hidden="true">
          {inicial(f.nombre, f.jid)}
        </span>
        <div className="ficha-identidad">
          <strong data-testid="ficha-nombre" dir="auto">
            {dato(f.nombre)}
          </strong>
          <span className="ficha-jid" data-testid="ficha-numero">
            {numero_de_jid(f.jid) ?? t('inbox.contacto.sinNumero')}
          </span>
        </div>
      </div>
      {editando === 'nombre' ? (
        <div className="ficha-editor">
          <label>
            {t('inbox.ficha.nombreCampo')}
            <input
              type="text"
              dir="auto"
              data-testid="ficha-campo-nombre"
              maxLength={LARGO_MAXIMO_NOMBRE}
              value={borrador}
              onChange={(e) => fijarBorrador(e.target.value)}
            />
          </label>
          <p className="ficha-nota">{t('inbox.ficha.vaciarNombre')}</p>
          {botones('nombre')}
        </div>
      ) : (
        <button type="button" className="btn-enlace" data-testid="ficha-renombrar" onClick={() => abrir('nombre')}>
          {t('inbox.ficha.renombrarContacto')}
        </button>
      )}

      <h3>{t('inbox.ficha.contacto')}</h3>
      <dl className="kv ficha-kv">
        {fila(t('inbox.ficha.telefono'), dato(f.telefono))}
        {fila(t('inbox.ficha.whatsapp'), dato(f.whatsapp))}
        {fila(t('inbox.ficha.email'), dato(f.email))}
        {fila(t('inbox.ficha.canal'), f.canal === null || f.canal.trim() === '' ? dato(null) : t(`inbox.ficha.canales.${f.canal.trim()}`, { defaultValue: f.canal }))}
      </dl>

      <h3>{t('inbox.ficha.conversacion')}</h3>
      <dl className="kv ficha-kv">
        {fila(t('inbox.ficha.agente'), <bdi>{f.agente ?? f.agenteId}</bdi>, 'ficha-agente')}
        {fila(t('inbox.ficha.mensajes'), f.mensajes, 'ficha-mensajes')}
        {fila(t('inbox.ficha.ultimaInteraccion'), dato(momento(f.ultimaInteraccion)), 'ficha-ultima')}
        {fila(t('inbox.ficha.contactoDesde'), dato(momento(f.contactoDesde)), 'ficha-desde')}
      </dl>

      <h3>{t('inbox.ficha.observacion')}</h3>
      {editando === 'observacion' ? (
        <div className="ficha-editor">
          <label>
            {t('inbox.ficha.observacionCampo')}
            <textarea
              rows={4}
              dir="auto"
              data-testid="ficha-campo-observacion"
              value={borrador}
              onChange={(e) => fijarBorrador(e.target.value)}
            />
          </label>
          {botones('observacion')}
        </div>
      ) : (
        <>
          <p data-testid="ficha-observacion" dir={f.observacion === null ? undefined : 'auto'}>
            {f.observacion ?? t('inbox.ficha.sinObservacion')}
          </p>
          <p className="ficha-nota">{t('inbox.ficha.actualizada', { fecha: momento(f.fichaActualizada) ?? t('inbox.ficha.sinDato') })}</p>
          <button type="button" className="btn-enlace" data-testid="ficha-observar" onClick={() => abrir('observacion')}>
            {f.observacion === null ? t('inbox.ficha.escribirObservacion') : t('inbox.ficha.editarObservacion')}
          </button>
        </>
      )}
      <p className="ficha-nota">{t('inbox.ficha.limites')}</p>
    </section>
  );
}
