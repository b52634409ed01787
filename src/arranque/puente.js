// The page script the desktop shell injects into every page at document start: the
// command bridge `window.__TL__` over the script-message handler "tl", and links
// with target "_blank" opened outside the window. The build embeds this file as
// `lib::kGuionPagina` (generar_activos --texto).
(() => {
  if (window.__TL__ || !window.webkit || !window.webkit.messageHandlers ||
      !window.webkit.messageHandlers.tl) return;
  const manejador = window.webkit.messageHandlers.tl;
  const funciones = new Map();
  let siguiente = 1;
  async function invocar(cmd, args) {
    // Arguments and replies cross as JSON text: the bridge keeps key order that way.
    const texto = JSON.stringify(args === undefined ? {} : args);
    let respuesta;
    try {
      respuesta = await manejador.postMessage({ cmd: String(cmd), args: texto });
    } catch (e) {
      throw (e && typeof e.message === 'string') ? e.message : String(e);
    }
    return (respuesta === undefined || respuesta === null) ? null : JSON.parse(respuesta);
  }
  function registrarFuncion(fn) {
    const id = siguiente++;
    funciones.set(id, fn);
    return id;
  }
  async function escuchar(evento, fn) {
    const handler = registrarFuncion(fn);
    const eventId = await invocar('plugin:event|listen',
                                  { event: evento, target: { kind: 'Any' }, handler });
    return () => {
      funciones.delete(handler);
      return invocar('plugin:event|unlisten', { event: evento, eventId });
    };
  }
  function entregar(handler, evento, id, carga) {
    const fn = funciones.get(handler);
    if (fn) fn({ event: evento, id, payload: JSON.parse(carga) });
  }
  function canal(funcion, carga) {
    const fn = funciones.get(funcion);
    if (fn) fn(JSON.parse(carga));
  }
  Object.defineProperty(window, '__TL__', {
    value: Object.freeze({ invocar, escuchar, registrarFuncion,
                           olvidarFuncion: (id) => funciones.delete(id), entregar, canal }),
    writable: false, configurable: false, enumerable: false,
  });
  document.addEventListener('click', (e) => {
    const a = e.target && e.target.closest ? e.target.closest('a') : null;
    if (!a || a.target !== '_blank') return;
    const url = a.href || '';
    if (/^(https?:\/\/|mailto:|tel:)/.test(url)) {
      e.preventDefault();
      invocar('plugin:shell|open', { path: url }).catch(() => {});
    }
  });
})();
