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

/** One entry of a filter list; `ajena` when its text is a name the business wrote. */
export interface OpcionFiltro {
  valor: string;
  texto: string;
  ajena: boolean;
}

/** The agent filter's entries: all agents (the value ''), then each agent by its name. */
export function opciones_agentes(agentes: { id: string; name: string }[], todos: string): OpcionFiltro[] {
  return [{ valor: '', texto: todos, ajena: false }, ...agentes.map((a) => ({ valor: a.id, texto: a.name, ajena: true }))];
}

/**
 * The tag filter's entries: all tags (the value ''), a chosen tag no longer among
 * `tags` as the unreadable one, then each tag by its name, followed by its agent's
 * name (or id) when there is more than one agent.
 */
export function opciones_etiquetas(
  tags: { id: string; nombre: string; agente: string | null; agenteId: string }[],
  variosAgentes: boolean,
  elegida: string,
  textos: { todas: string; ilegible: string },
): OpcionFiltro[] {
  const opciones: OpcionFiltro[] = [{ valor: '', texto: textos.todas, ajena: false }];
  if (elegida !== '' && !tags.some((x) => x.id === elegida)) opciones.push({ valor: elegida, texto: textos.ilegible, ajena: false });
  for (const x of tags) {
    opciones.push({ valor: x.id, texto: variosAgentes ? `${x.nombre} · ${x.agente ?? x.agenteId}` : x.nombre, ajena: true });
  }
  return opciones;
}

// A filter list. It is as wide as its longest entry (the stylesheet wraps the row
// before it narrows one); an entry wider than the whole pane is cut with an ellipsis,
// and the list's tooltip gives the chosen entry whole. Names keep their own writing
// direction.
function Filtro({
  rotulo,
  testid,
  opciones,
  valor,
  alElegir,
}: {
  rotulo: string;
  testid: string;
  opciones: OpcionFiltro[];
  valor: string;
  alElegir(valor: string): void;
}) {
  const elegida = opciones.find((o) => o.valor === valor) ?? opciones[0];
  return (
    <select aria-label={rotulo} title={elegida?.texto} data-testid={testid} value={valor} onChange={(e) => alElegir(e.target.value)}>
      {opciones.map((o) => (
        <option key={o.valor} value={o.valor} dir={o.ajena ? 'auto' : undefined}>
          {o.texto}
        </option>
      ))}
    </select>
  );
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
  const titulo = titulo_contacto(fila.nombre, fila.jid, t('inbox.contacto.sinNumero'));
  return (
    <li
      className="fila-conversacion"
      data-testid={`conversacion-${fila.id}`}
      aria-current={actual ? 'true' : undefined}
      data-no-leida={fila.seen ? undefined : 'si'}
    >
      <button type="button" className="fila-conversacion-abrir" onClick={alElegir}>
        <span className="fila-conversacion-cabeza">
          {/* A name longer than the row ends in an ellipsis; its tooltip gives it whole. */}
          <span className="fila-conversacion-titulo" dir="auto" title={titulo}>
            {titulo}
          </span>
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
        <Filtro
          rotulo={t('inbox.lista.filtrarAgente')}
          testid="filtro-agente"
          opciones={opciones_agentes(estado.agents, t('inbox.lista.todosAgentes'))}
          valor={estado.selectedAgentIds?.[0] ?? ''}
          alElegir={(v) => estado.applyFilters(v === '' ? null : [v])}
        />
        {(estado.tags.length > 0 || estado.selectedTagIds !== null) && (
          <Filtro
            rotulo={t('inbox.lista.filtrarEtiqueta')}
            testid="filtro-etiqueta"
            opciones={opciones_etiquetas(estado.tags, varios_agentes, tagElegido, {
              todas: t('inbox.lista.todasEtiquetas'),
              ilegible: t('inbox.lista.etiquetaIlegible'),
            })}
            valor={tagElegido}
            alElegir={(v) => estado.filtrarPorTag(v === '' ? null : [v])}
          />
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
