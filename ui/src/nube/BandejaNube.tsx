// The cloud inbox: the conversations of the cloud channels, kept by the maker's
// chat-service host (nothing of them is stored here). It lists the latest page,
// opens a conversation's messages, answers as a person, and folds in what the event
// stream pushes. Without a provisioning there is only a notice and no request.
//
// List and thread answers are numbered: only the answer of the latest request of each
// counts. The event handler reads the state through refs kept in step with every
// change, so an event that arrives between two renders sees the latest rows.
import { useCallback, useEffect, useRef, useState, type KeyboardEvent } from 'react';
import { useTranslation } from 'react-i18next';

import { LogoCanal } from '../activacion/LogoCanal';
import {
  al_frente,
  con_mensaje,
  etiqueta_canal,
  familia_canal,
  fila_con_mensaje,
  hora_nube,
  mensaje_entrante,
  mensaje_local,
} from './estado_nube';
import type { EventoNube, FilaNube, MensajeNube, PuertoNube } from './puerto_nube';
import '../bandeja/bandeja.css';
import './nube.css';

type Institucion = { fase: 'leyendo' } | { fase: 'sin' } | { fase: 'listo'; id: string };
type Lista = { fase: 'leyendo' } | { fase: 'listo'; filas: FilaNube[] } | { fase: 'fallo'; detalle: string };
type Hilo = { fase: 'nada' } | { fase: 'leyendo' } | { fase: 'listo'; mensajes: MensajeNube[] } | { fase: 'fallo'; detalle: string };

/** A state whose latest value is readable at once, also before the next render. */
function useEstadoAlDia<T>(inicial: T): [T, (cambio: T | ((antes: T) => T)) => void, { readonly current: T }] {
  const [valor, fijar] = useState(inicial);
  const ref = useRef(inicial);
  const cambiar = useCallback((cambio: T | ((antes: T) => T)) => {
    ref.current = typeof cambio === 'function' ? (cambio as (antes: T) => T)(ref.current) : cambio;
    fijar(ref.current);
  }, []);
  return [valor, cambiar, ref];
}

/**
 * The cloud inbox; in a build without the maker's cloud (`configurada` false) only the
 * notice that says so, and nothing is asked of the chat-service host.
 */
export function BandejaNube({
  puerto,
  reloj = Date.now,
  configurada = true,
}: {
  puerto: PuertoNube;
  reloj?: () => number;
  configurada?: boolean;
}) {
  const { t } = useTranslation();
  if (!configurada) {
    return (
      <p className="notice notice-info" data-testid="nube-no-configurada">
        {t('inbox.nube.noConfigurada')}
      </p>
    );
  }
  return <BandejaConfigurada puerto={puerto} reloj={reloj} />;
}

function BandejaConfigurada({ puerto, reloj }: { puerto: PuertoNube; reloj: () => number }) {
  const { t } = useTranslation();
  const [institucion, fijarInstitucion] = useState<Institucion>({ fase: 'leyendo' });
  const [lista, fijarLista, listaRef] = useEstadoAlDia<Lista>({ fase: 'leyendo' });
  const [abierta, fijarAbierta, abiertaRef] = useEstadoAlDia<string | null>(null);
  // The row as it was opened, for the title while the list no longer holds it.
  const [filaAbierta0, fijarFilaAbierta0] = useState<FilaNube | null>(null);
  const [hilo, fijarHilo] = useEstadoAlDia<Hilo>({ fase: 'nada' });
  const [texto, fijarTexto] = useState('');
  const [enviando, fijarEnviando, enviandoRef] = useEstadoAlDia(false);
  const [errorEnvio, fijarErrorEnvio] = useState<string | null>(null);
  const [vivo, fijarVivo] = useState(false);
  const [recargas, fijarRecargas] = useState(0);
  const generacionLista = useRef(0);
  const generacionHilo = useRef(0);
  const transcripto = useRef<HTMLDivElement>(null);
  const montada = useRef(true);

  useEffect(() => {
    montada.current = true;
    const id = puerto.institucion();
    fijarInstitucion(id === null || id === '' ? { fase: 'sin' } : { fase: 'listo', id });
    return () => {
      montada.current = false;
    };
  }, [puerto]);

  const inst = institucion.fase === 'listo' ? institucion.id : null;

  const leerLista = useCallback(async () => {
    if (inst === null) return;
    const g = ++generacionLista.current;
    if (listaRef.current.fase !== 'listo') fijarLista({ fase: 'leyendo' });
    const r = await puerto.listar(inst, { pagina: 0 });
    if (!montada.current || g !== generacionLista.current) return;
    fijarLista(r.error ? { fase: 'fallo', detalle: r.message } : { fase: 'listo', filas: r.data.items });
  }, [inst, puerto, fijarLista, listaRef]);

  useEffect(() => {
    void leerLista();
  }, [leerLista, recargas]);

  const recargar = useCallback(() => fijarRecargas((n) => n + 1), []);

  const marcarFila = useCallback(
    (id: string, cambio: (f: FilaNube) => FilaNube) =>
      fijarLista((l) => (l.fase === 'listo' ? { fase: 'listo', filas: l.filas.map((f) => (f.id === id ? cambio(f) : f)) } : l)),
    [fijarLista],
  );

  const alEvento = useRef<(e: EventoNube) => void>(() => undefined);
  alEvento.current = (e: EventoNube) => {
    if (inst === null) return;
    if (e.type === 'new_conversation') {
      recargar();
      return;
    }
    if (e.type !== 'new_message') return;
    const m = mensaje_entrante(e.data, inst);
    if (!m) return;
    const esAbierta = abiertaRef.current === m.id;
    if (esAbierta) {
      fijarHilo((h) => (h.fase === 'listo' ? { fase: 'listo', mensajes: con_mensaje(h.mensajes, m) } : h));
      void puerto.marcarVista(inst, m.id, true).catch(() => undefined);
    }
    const l = listaRef.current;
    if (l.fase !== 'listo' || !l.filas.some((f) => f.id === m.id)) {
      recargar();
      return;
    }
    fijarLista({ fase: 'listo', filas: al_frente(l.filas, m.id, (f) => fila_con_mensaje(f, m, esAbierta)) });
  };

  useEffect(() => {
    if (inst === null) return;
    const terminar = puerto.suscribir(
      inst,
      (e) => alEvento.current(e),
      (v) => {
        if (montada.current) fijarVivo(v);
      },
    );
    return () => {
      terminar();
    };
  }, [inst, puerto]);

  useEffect(() => {
    const el = transcripto.current;
    if (el) el.scrollTop = el.scrollHeight;
  }, [hilo]);

  const abrir = async (fila: FilaNube) => {
    if (inst === null || listaRef.current.fase !== 'listo') return;
    fijarAbierta(fila.id);
    fijarFilaAbierta0(fila);
    fijarErrorEnvio(null);
    fijarHilo({ fase: 'leyendo' });
    const g = ++generacionHilo.current;
    void puerto.marcarVista(inst, fila.id, true).then(
      (r) => {
        if (montada.current && !r.error) marcarFila(fila.id, (f) => ({ ...f, seen: true, unread_count: 0 }));
      },
      () => undefined,
    );
    const r = await puerto.mensajes(inst, fila.id, 0);
    if (!montada.current || g !== generacionHilo.current) return;
    fijarHilo(r.error ? { fase: 'fallo', detalle: r.message } : { fase: 'listo', mensajes: r.data.messages });
  };

  const cerrar = () => {
    generacionHilo.current += 1;
    fijarAbierta(null);
    fijarHilo({ fase: 'nada' });
    fijarErrorEnvio(null);
  };

  const enviar = async () => {
    const contenido = texto.trim();
    const conversacion = abiertaRef.current;
    if (inst === null || contenido === '' || conversacion === null || enviandoRef.current) return;
    fijarEnviando(true);
    fijarErrorEnvio(null);
    const r = await puerto.responder(inst, conversacion, contenido);
    if (!montada.current) return;
    fijarEnviando(false);
    if (r.error) {
      fijarErrorEnvio(r.message);
      return;
    }
    fijarTexto('');
    const local = mensaje_local(r.data.id, contenido, inst, reloj());
    if (abiertaRef.current === conversacion) {
      fijarHilo((h) => (h.fase === 'listo' ? { fase: 'listo', mensajes: con_mensaje(h.mensajes, local) } : h));
    }
    fijarLista((l) =>
      l.fase === 'listo'
        ? {
            fase: 'listo',
            filas: al_frente(l.filas, conversacion, (f) => ({
              ...f,
              last_message_preview: contenido,
              date_time: local.date_time,
              unix_epoch: local.unix_epoch as number,
              awaiting_human_reply: false,
              seen: true,
            })),
          }
        : l,
    );
  };

  const tecla = (e: KeyboardEvent<HTMLTextAreaElement>) => {
    if (e.key !== 'Enter' || e.shiftKey || e.nativeEvent.isComposing) return;
    e.preventDefault();
    void enviar();
  };

  const etiqueta = (canal: unknown) => {
    const e = etiqueta_canal(canal);
    return 'clave' in e ? t(e.clave) : e.texto;
  };
  const nombre = (f: FilaNube) => (typeof f.name === 'string' && f.name.trim() !== '' ? f.name : etiqueta(f.channel));

  if (institucion.fase === 'leyendo') {
    return (
      <p className="bandeja-nota" data-testid="nube-comprobando">
        {t('inbox.nube.comprobando')}
      </p>
    );
  }
  if (institucion.fase === 'sin') {
    return (
      <p className="notice notice-info" data-testid="nube-sin-provision">
        {t('inbox.nube.sinProvision')}
      </p>
    );
  }

  const filas = lista.fase === 'listo' ? lista.filas : [];
  const filaAbierta = abierta === null ? null : (filas.find((f) => f.id === abierta) ?? filaAbierta0);

  return (
    <div className="marco-bandeja bandeja-nube" data-testid="nube" data-en-vivo={vivo ? 'true' : 'false'}>
      <section className="bandeja-lista" data-testid="nube-lista">
        <div className="lista-conversaciones">
          <div className="nube-lista-cabeza">
            <button type="button" className="btn" data-testid="nube-actualizar" onClick={recargar}>
              {t('inbox.lista.actualizar')}
            </button>
          </div>
          {!vivo && lista.fase === 'listo' && (
            <p className="notice notice-warning" data-testid="nube-sin-vivo">
              {t('inbox.nube.sinVivo')}
            </p>
          )}
          {lista.fase === 'leyendo' && (
            <p className="lista-nota" data-testid="nube-leyendo">
              {t('inbox.nube.leyendo')}
            </p>
          )}
          {lista.fase === 'fallo' && (
            <div className="nube-fallo">
              <p className="notice notice-warning" role="alert" data-testid="nube-error">
                {t('inbox.nube.errorLeer', { detalle: lista.detalle })}
              </p>
              <button type="button" className="btn" data-testid="nube-reintentar" onClick={recargar}>
                {t('inbox.transcripto.reintentar')}
              </button>
            </div>
          )}
          {lista.fase === 'listo' && filas.length === 0 && (
            <p className="lista-nota" data-testid="nube-vacia">
              {t('inbox.nube.sinConversaciones')}
            </p>
          )}
          {lista.fase === 'listo' && filas.length > 0 && (
            <ul className="lista-filas" data-testid="nube-filas">
              {filas.map((f) => {
                const activa = f.id === abierta;
                const preview = f.last_message_preview;
                return (
                  <li
                    key={f.id}
                    className="fila-conversacion"
                    data-testid={`nube-fila-${f.id}`}
                    data-activa={activa ? 'si' : 'no'}
                    data-canal={typeof f.channel === 'string' ? f.channel : ''}
                    data-no-leida={f.seen === false ? 'si' : 'no'}
                    aria-current={activa ? 'true' : undefined}
                  >
                    <button
                      type="button"
                      className="fila-conversacion-abrir"
                      data-testid={`nube-fila-abrir-${f.id}`}
                      aria-current={activa ? 'true' : undefined}
                      onClick={() => void abrir(f)}
                    >
                      <span className="fila-conversacion-cabeza">
                        <span className="fila-conversacion-titulo nube-fila-titulo">
                          <LogoCanal canal={familia_canal(f.channel)} lado={18} />
                          <bdi>{nombre(f)}</bdi>
                        </span>
                        <span className="fila-conversacion-hora" data-testid={`nube-fila-cuando-${f.id}`}>
                          {typeof f.date_time === 'string' && f.date_time !== '' ? hora_nube(f.date_time) : t('inbox.lista.fila.sinActividad')}
                        </span>
                      </span>
                      {typeof preview === 'string' && preview !== '' && (
                        <span className="fila-conversacion-jid nube-fila-preview" dir="auto" data-testid={`nube-fila-preview-${f.id}`}>
                          {preview}
                        </span>
                      )}
                      <span className="fila-conversacion-marcas">
                        {f.awaiting_human_reply === true && (
                          <span className="marca marca-espera" data-testid={`nube-fila-espera-${f.id}`}>
                            {t('inbox.lista.fila.enEspera')}
                          </span>
                        )}
                        {f.automatic !== true && (
                          <span className="marca marca-manual" data-testid={`nube-fila-manual-${f.id}`}>
                            {t('inbox.lista.fila.manual')}
                          </span>
                        )}
                        {f.seen === false && (
                          <span className="punto-no-leida" role="img" aria-label={t('inbox.lista.fila.noLeida')} data-testid={`nube-fila-nueva-${f.id}`} />
                        )}
                      </span>
                    </button>
                  </li>
                );
              })}
            </ul>
          )}
        </div>
      </section>
      <section className="bandeja-hilo" data-testid="nube-hilo">
        {abierta === null ? (
          <p className="bandeja-nota" data-testid="nube-hilo-vacio">
            {t('inbox.shell.vacio')}
          </p>
        ) : (
          <>
            <header className="hilo-cabecera">
              <div>
                <h2 className="hilo-titulo" dir="auto" data-testid="nube-titulo">
                  {filaAbierta ? nombre(filaAbierta) : ''}
                </h2>
                <span className="hilo-jid" data-testid="nube-canal">
                  {filaAbierta ? etiqueta(filaAbierta.channel) : ''}
                </span>
              </div>
              <button type="button" className="btn" data-testid="nube-cerrar" onClick={cerrar}>
                {t('inbox.shell.cerrar')}
              </button>
            </header>
            <div className="transcripto" data-testid="nube-transcripto">
              {hilo.fase === 'leyendo' && (
                <p className="transcripto-nota" data-testid="nube-hilo-leyendo">
                  {t('inbox.transcripto.leyendo')}
                </p>
              )}
              {hilo.fase === 'fallo' && (
                <p className="notice notice-warning" role="alert" data-testid="nube-hilo-error">
                  {t('inbox.transcripto.errorLeer', { detalle: hilo.detalle })}
                </p>
              )}
              {hilo.fase === 'listo' && hilo.mensajes.length === 0 && (
                <p className="transcripto-nota" data-testid="nube-hilo-sin-mensajes">
                  {t('inbox.transcripto.vacio')}
                </p>
              )}
              {hilo.fase === 'listo' && hilo.mensajes.length > 0 && (
                <div className="transcripto-hilo" data-testid="nube-mensajes" ref={transcripto}>
                  {hilo.mensajes.map((m) => {
                    const rol = typeof m.role === 'string' ? m.role : '';
                    return (
                      <div
                        key={m._id}
                        className={`burbuja ${rol === 'user' ? 'burbuja-inbound' : 'burbuja-outbound'}`}
                        data-testid={`nube-mensaje-${m._id}`}
                        data-role={rol}
                      >
                        <span className="burbuja-autor">
                          {t(
                            rol === 'user'
                              ? 'inbox.transcripto.autor.contacto'
                              : rol === 'agent'
                                ? 'inbox.transcripto.autor.agenteIa'
                                : 'inbox.transcripto.autor.operador',
                          )}
                        </span>
                        <p className="burbuja-texto" dir="auto">
                          {typeof m.content === 'string' ? m.content : ''}
                        </p>
                        <div className="burbuja-pie">{hora_nube(m.date_time)}</div>
                      </div>
                    );
                  })}
                </div>
              )}
            </div>
            <form
              className="composer"
              data-testid="nube-composer"
              data-enviando={enviando ? 'true' : 'false'}
              onSubmit={(e) => {
                e.preventDefault();
                void enviar();
              }}
            >
              {errorEnvio !== null && (
                <p className="notice notice-warning" role="alert" data-testid="nube-composer-error">
                  {t('inbox.nube.errorEnviar', { detalle: errorEnvio })}
                </p>
              )}
              <div className="composer-fila">
                <textarea
                  dir="auto"
                  data-testid="nube-composer-texto"
                  rows={2}
                  aria-label={t('inbox.composer.mensajeLabel')}
                  value={texto}
                  disabled={enviando}
                  onChange={(e) => fijarTexto(e.target.value)}
                  onKeyDown={tecla}
                />
                <button type="submit" className="btn btn-primary" data-testid="nube-composer-enviar" title={t('inbox.composer.enviarTitulo')}>
                  {t(enviando ? 'inbox.nube.enviando' : 'inbox.composer.enviar')}
                </button>
              </div>
            </form>
          </>
        )}
      </section>
    </div>
  );
}
