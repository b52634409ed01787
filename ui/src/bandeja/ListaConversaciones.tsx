// ListaConversaciones: the left pane of the local inbox, drawn from `EstadoLista`:
// the two tabs with their badges, the search box, the agent and tag filters, the
// refresh button, the rows, "load more" (also when its item scrolls into view) and
// the footer. Clicking a row asks the inbox to open that conversation.
import { useEffect, useRef } from 'react';
import { useTranslation } from 'react-i18next';

import { numero_de_jid, titulo_contacto } from '../contacto/numero';
import { fecha_legible } from '../i18n/fechas';
import { useCargarAlVer } from './cargarAlVer';
import type { EstadoLista } from './estadoLista';
import { FILAS_POR_PAGINA } from './estadoLista';
import type { FilaBandeja, Pestana } from './lista';

/** A tab's badge: nothing at 0, "99+" above 99. */
export function insignia(n: number): string | null {
  if (n <= 0) return null;
  return n > 99 ? '99+' : String(n);
}

function FilaConversacion({
  fila,
  actual,
  alElegir,
  alMarcar,
}: {
  fila: FilaBandeja;
  actual: boolean;
  alElegir(): void;
  alMarcar(): void;
}) {
  const { t, i18n } = useTranslation();
  const numero = numero_de_jid(fila.jid);
  const conNombre = !!fila.nombre?.trim();
  return (
    <li
      className="fila-conversacion"
      data-testid={`conversacion-${fila.id}`}
      aria-current={actual ? 'true' : undefined}
      data-no-leida={fila.seen ? undefined : 'si'}
    >
      <button type="button" className="fila-conversacion-abrir" onClick={alElegir}>
        <span className="fila-conversacion-cabeza">
          <span className="fila-conversacion-titulo">{titulo_contacto(fila.nombre, fila.jid, t('inbox.contacto.sinNumero'))}</span>
          <span className="fila-conversacion-hora">
            {fila.ultimaInteraccion === null
              ? t('inbox.lista.fila.sinActividad')
              : (fecha_legible(fila.ultimaInteraccion, i18n.language) ?? t('inbox.lista.fila.sinActividad'))}
          </span>
        </span>
        {conNombre && numero !== null && <span className="fila-conversacion-jid">{numero}</span>}
        <span className="fila-conversacion-marcas">
          {fila.enEspera && <span className="marca marca-espera">{t('inbox.lista.fila.enEspera')}</span>}
          {!fila.automatic && <span className="marca marca-manual">{t('inbox.lista.fila.manual')}</span>}
          {!fila.seen && (
            <span className="punto-no-leida" role="img" aria-label={t('inbox.lista.fila.noLeida')} title={t('inbox.lista.fila.noLeida')} />
          )}
        </span>
      </button>
      {fila.seen && (
        <button type="button" className="btn-enlace fila-conversacion-marcar" data-testid={`marcar-no-leida-${fila.id}`} onClick={alMarcar}>
          {t('inbox.lista.fila.marcarNoLeida')}
        </button>
      )}
    </li>
  );
}

export function ListaConversaciones({
  estado,
  activaId,
  alElegir,
}: {
  estado: EstadoLista;
  activaId: string | null;
  alElegir(id: string): void;
}) {
  const { t } = useTranslation();
  const desplazable = useRef<HTMLUListElement>(null);
  const masRef = useRef<HTMLLIElement>(null);
  useCargarAlVer(desplazable, masRef, estado.hasMoreConversations, estado.loadMoreConversations);

  // A new tab, search or filter starts at the top of the list.
  const filtroClave = JSON.stringify([estado.activeTab, estado.searchTerm, estado.selectedAgentIds, estado.selectedTagIds]);
  useEffect(() => {
    if (desplazable.current) desplazable.current.scrollTop = 0;
  }, [filtroClave]);

  const c = estado.inboxCounters;
  const pestanas: { clave: Pestana; texto: string; cuenta: number }[] = [
    { clave: 'todas', texto: t('inbox.lista.tabs.todas'), cuenta: c?.todas ?? 0 },
    { clave: 'en_espera', texto: t('inbox.lista.tabs.enEspera'), cuenta: c?.enEspera ?? 0 },
  ];
  const filtrando =
    estado.searchTerm.trim() !== '' ||
    estado.selectedAgentIds !== null ||
    estado.selectedTagIds !== null ||
    estado.activeTab === 'en_espera';
  const filas = estado.conversations;
  const varios_agentes = estado.agents.length > 1;
  const tagElegido = estado.selectedTagIds?.[0] ?? '';
  const tagPerdido = tagElegido !== '' && !estado.tags.some((x) => x.id === tagElegido);

  return (
    <section className="lista-conversaciones" data-testid="lista-conversaciones">
      <div className="lista-pestanas" role="tablist" aria-label={t('inbox.lista.bandeja')}>
        {pestanas.map((p) => {
          const marca = insignia(p.cuenta);
          return (
            <button
              key={p.clave}
              type="button"
              role="tab"
              className="lista-pestana"
              aria-selected={estado.activeTab === p.clave}
              data-testid={`pestana-${p.clave}`}
              onClick={() => estado.setActiveTab(p.clave)}
            >
              {p.texto}
              {marca && (
                <span className="insignia" data-testid={`insignia-${p.clave}`}>
                  {marca}
                </span>
              )}
            </button>
          );
        })}
      </div>
      <input
        type="search"
        className="lista-buscar"
        data-testid="buscar-conversaciones"
        placeholder={t('inbox.lista.buscarPlaceholder')}
        aria-label={t('inbox.lista.buscarLabel')}
        value={estado.searchTerm}
        onChange={(e) => estado.setSearchTerm(e.target.value)}
      />
      <div className="lista-filtros">
        <select
          aria-label={t('inbox.lista.filtrarAgente')}
          data-testid="filtro-agente"
          value={estado.selectedAgentIds?.[0] ?? ''}
          onChange={(e) => estado.applyFilters(e.target.value === '' ? null : [e.target.value])}
        >
          <option value="">{t('inbox.lista.todosAgentes')}</option>
          {estado.agents.map((a) => (
            <option key={a.id} value={a.id}>
              {a.name}
            </option>
          ))}
        </select>
        {(estado.tags.length > 0 || estado.selectedTagIds !== null) && (
          <select
            aria-label={t('inbox.lista.filtrarEtiqueta')}
            data-testid="filtro-etiqueta"
            value={tagElegido}
            onChange={(e) => estado.filtrarPorTag(e.target.value === '' ? null : [e.target.value])}
          >
            <option value="">{t('inbox.lista.todasEtiquetas')}</option>
            {tagPerdido && <option value={tagElegido}>{t('inbox.lista.etiquetaIlegible')}</option>}
            {estado.tags.map((x) => (
              <option key={x.id} value={x.id}>
                {varios_agentes ? `${x.nombre} · ${x.agente ?? x.agenteId}` : x.nombre}
              </option>
            ))}
          </select>
        )}
        <button type="button" className="btn" data-testid="lista-actualizar" onClick={estado.refreshConversations}>
          {t('inbox.lista.actualizar')}
        </button>
      </div>
      {estado.error !== null && (
        <p className="notice notice-warning" data-testid="lista-error">
          {t('inbox.lista.errorLeer', { detalle: estado.error })}
        </p>
      )}
      {filas.length === 0 && estado.loadingConversations && <p className="lista-nota">{t('inbox.lista.leyendo')}</p>}
      {filas.length === 0 && !estado.loadingConversations && estado.error === null && (
        <p className="lista-nota" data-testid="lista-vacia">
          {filtrando ? t('inbox.lista.sinCoincidencias') : t('inbox.lista.sinConversaciones')}
        </p>
      )}
      <ul className="lista-filas" ref={desplazable}>
        {filas.map((f) => (
          <FilaConversacion
            key={f.id}
            fila={f}
            actual={f.id === activaId}
            alElegir={() => alElegir(f.id)}
            alMarcar={() => estado.markAsUnread(f.id)}
          />
        ))}
        {estado.hasMoreConversations && (
          <li className="lista-mas" ref={masRef}>
            <button
              type="button"
              className="btn"
              data-testid="cargar-mas"
              disabled={estado.loadingMoreConversations}
              onClick={estado.loadMoreConversations}
            >
              {estado.loadingMoreConversations ? t('inbox.lista.cargando') : t('inbox.lista.cargarMas', { n: FILAS_POR_PAGINA })}
            </button>
          </li>
        )}
      </ul>
      <p className="lista-pie" data-testid="lista-pie">
        {t('inbox.lista.pie', { visibles: filas.length, total: estado.totalConversations ?? '—' })}
        {!estado.hasMoreConversations && ` · ${t('inbox.lista.noHayMas')}`}
      </p>
    </section>
  );
}
