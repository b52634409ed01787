// Sections: helpers to reach the loop from any thread; the asset scheme; the bridge's
// message handler; the shell's own facilities; the window and view; the loop.
#include "arranque/shell.h"

#include <cairo.h>
#include <glib-unix.h>
#include <gtk/gtk.h>
#include <unistd.h>
#include <webkit2/webkit2.h>

#include <csignal>
#include <regex>

#include "arranque/protocolo.h"
#include "plataforma/hilo.h"

namespace lib {
namespace {

using Json = nlohmann::json;

// Runs `f` on the default main context's loop (at once when already there).
void en_bucle(std::function<void()> f) {
  // The C callback carries a single pointer, so the function is boxed on the heap; the destroy
  // notify frees the box after the run.
  auto* caja = new std::function<void()>(std::move(f));
  g_main_context_invoke_full(
      nullptr, G_PRIORITY_DEFAULT,
      [](gpointer p) -> gboolean {
        (*static_cast<std::function<void()>*>(p))();
        // One run only: with G_SOURCE_CONTINUE the function would be called again, whether queued
        // or run at once.
        return G_SOURCE_REMOVE;
      },
      caja, [](gpointer p) { delete static_cast<std::function<void()>*>(p); });
}

// Takes the error over and frees it, so the caller must not touch `e` afterwards; null gives the
// generic text.
std::string texto_gerror(GError* e) {
  std::string t = e != nullptr && e->message != nullptr ? e->message : "error desconocido";
  if (e != nullptr) g_error_free(e);
  return t;
}

}  // namespace

// The shell's whole state. Its raw address is handed to GTK and WebKit callbacks as user data, so
// it lives on the heap behind a unique_ptr and must not be moved or copied.
struct Shell::Interno {
  Contexto contexto;
  AjustesShell ajustes;
  Aplicacion app;
  std::unique_ptr<Puente> puente;
  WebKitWebContext* web = nullptr;
  WebKitUserContentManager* contenido = nullptr;
  WebKitSettings* config = nullptr;
  // Not released by the destructor: the window takes the view's floating reference when it is
  // added, and the view goes with the window.
  WebKitWebView* vista = nullptr;
  // Null again once the "destroy" signal has run, whoever closed the window.
  GtkWidget* ventana = nullptr;
  GMainLoop* bucle = nullptr;
  std::vector<guint> fuentes;
  gulong id_destruir = 0;
  guint id_setup = 0;  // the pending setup hook, 0 once it ran
  int codigo = 0;
  bool fin_pedido = false;
  bool reiniciar = false;
  bool vista_entregada = false;
  // Cleared when the shell goes; work queued from other threads checks it first.
  std::shared_ptr<Interno*> vivo = std::make_shared<Interno*>(this);

  // The first call fixes the exit code: after a signal's 0, a failed setup hook's 101 is ignored.
  // Before `ejecutar` has made the loop there is nothing to quit, so the flag alone is left for it
  // to find.
  void terminar(int c) {
    if (fin_pedido) return;
    fin_pedido = true;
    codigo = c;
    if (bucle != nullptr) g_main_loop_quit(bucle);
  }

  // Before any load the view has no address; the empty text then fails the origin test in
  // `al_recibir_mensaje`.
  std::string uri_actual() const {
    const char* u = webkit_web_view_get_uri(vista);
    return u != nullptr ? u : "";
  }

  // ---- the asset scheme ----
  static void al_pedir_activo(WebKitURISchemeRequest* req, gpointer datos) {
    auto* i = static_cast<Interno*>(datos);
    const char* ruta = webkit_uri_scheme_request_get_path(req);
    std::string uri = webkit_uri_scheme_request_get_uri(req);
    // The added slash closes the origin: without it an address whose host merely begins with the
    // same text would match too.
    auto r = uri.starts_with(std::string(kOrigenPagina) + "/")
                 ? servir_activo(i->contexto.activos, i->contexto.politica, ruta ? ruta : "")
                 : plataforma::Resultado<RespuestaActivo>(plataforma::fallo("origen ajeno: " + uri));
    if (!r) {
      // The literal form takes the message as it is; a "%" from the requested path would otherwise
      // be read as a format.
      GError* e = g_error_new_literal(G_IO_ERROR, G_IO_ERROR_NOT_FOUND, r.error().c_str());
      webkit_uri_scheme_request_finish_error(req, e);
      g_error_free(e);
      return;
    }
    // Copies the body, because WebKit may read the stream after this function has returned and `r`
    // is gone.
    GBytes* bytes = g_bytes_new(r->cuerpo.data(), r->cuerpo.size());
    GInputStream* flujo = g_memory_input_stream_new_from_bytes(bytes);
    WebKitURISchemeResponse* resp =
        webkit_uri_scheme_response_new(flujo, static_cast<gint64>(r->cuerpo.size()));
    webkit_uri_scheme_response_set_status(resp, 200, nullptr);
    webkit_uri_scheme_response_set_content_type(resp, r->tipo.c_str());
    SoupMessageHeaders* h = soup_message_headers_new(SOUP_MESSAGE_HEADERS_RESPONSE);
    // Without Content-Type among the headers too, the page's fetch sees none.
    soup_message_headers_replace(h, "Content-Type", r->tipo.c_str());
    if (r->politica) soup_message_headers_replace(h, "Content-Security-Policy", r->politica->c_str());
    soup_message_headers_replace(h, "Access-Control-Allow-Origin", kOrigenPagina);
    webkit_uri_scheme_response_set_http_headers(resp, h);  // takes h
    webkit_uri_scheme_request_finish_with_response(req, resp);
    // These drop the local references only; the request keeps what it still needs to send.
    g_object_unref(resp);
    g_object_unref(flujo);
    g_bytes_unref(bytes);
  }

  // ---- the bridge ----
  static gboolean al_recibir_mensaje(WebKitUserContentManager*, JSCValue* valor,
                                     WebKitScriptMessageReply* respuesta, gpointer datos) {
    auto* i = static_cast<Interno*>(datos);
    JSCValue* cmd = jsc_value_is_object(valor) ? jsc_value_object_get_property(valor, "cmd") : nullptr;
    JSCValue* args = jsc_value_is_object(valor) ? jsc_value_object_get_property(valor, "args") : nullptr;
    // Both fields have to be strings: `args` is JSON text that the bridge parses later, not a
    // script object. A missing property comes back as an undefined value, which fails the string
    // test.
    bool valido = cmd != nullptr && args != nullptr && jsc_value_is_string(cmd) && jsc_value_is_string(args);
    Peticion p;
    if (valido) {
      char* c = jsc_value_to_string(cmd);
      char* a = jsc_value_to_string(args);
      p.nombre = c;
      p.argumentos = a;
      g_free(c);
      g_free(a);
    }
    if (cmd != nullptr) g_object_unref(cmd);
    if (args != nullptr) g_object_unref(args);
    if (!valido) {
      webkit_script_message_reply_return_error_message(respuesta, "mensaje del puente no válido");
      return TRUE;
    }
    // There is one window, so the label is fixed; it is what the permission set is asked about.
    p.ventana = "main";
    p.desde_local = i->uri_actual().starts_with(std::string(kOrigenPagina) + "/");

    // The context is borrowed from `valor`, and an answer may come long after this handler
    // returns. One reference on it and one on the reply keep both alive until the lambda below
    // drops them. That balance rests on `Respuesta` delivering exactly once: a second delivery
    // would release them twice, and none would leak them.
    JSCContext* js = jsc_value_get_context(valor);
    g_object_ref(js);
    webkit_script_message_reply_ref(respuesta);
    Respuesta r(p.nombre, [js, respuesta](plataforma::Resultado<std::string> res) {
      // The answer may be given on any thread, while the script context and the reply are touched
      // on the loop alone.
      en_bucle([js, respuesta, res = std::move(res)] {
        if (res) {
          JSCValue* v = jsc_value_new_string(js, res->c_str());
          webkit_script_message_reply_return_value(respuesta, v);
          g_object_unref(v);
        } else {
          webkit_script_message_reply_return_error_message(respuesta, res.error().c_str());
        }
        webkit_script_message_reply_unref(respuesta);
        g_object_unref(js);
      });
    });
    i->puente->recibir(std::move(p), std::move(r));
    // TRUE tells WebKit that the reply is taken care of, even when the answer is still to come.
    return TRUE;
  }

  // Calls the page with the values as named script arguments rather than pasted into the source,
  // so quotes or line breaks in `carga` cannot alter the script. Numbers go as doubles, the
  // script's own number type, exact up to 2^53. No callback is given, so a failure in the page
  // goes unreported.
  void entregar_evento(std::int64_t handler, const std::string& evento, std::int64_t id,
                       const std::string& carga) {
    GVariantDict d;
    g_variant_dict_init(&d, nullptr);
    g_variant_dict_insert_value(&d, "handler", g_variant_new_double(static_cast<double>(handler)));
    g_variant_dict_insert_value(&d, "evento", g_variant_new_string(evento.c_str()));
    g_variant_dict_insert_value(&d, "id", g_variant_new_double(static_cast<double>(id)));
    g_variant_dict_insert_value(&d, "carga", g_variant_new_string(carga.c_str()));
    webkit_web_view_call_async_javascript_function(
        vista, "if (window.__TL__) window.__TL__.entregar(handler, evento, id, carga);", -1,
        g_variant_dict_end(&d), nullptr, nullptr, nullptr, nullptr, nullptr);
  }

  // Messages of a channel (download progress) to one page function.
  void entregar_a_funcion(std::int64_t funcion, const std::string& carga) {
    // Addressed by function id alone, so it passes by the bridge's listener table and
    // `olvidar_oyentes` has no effect on it.
    GVariantDict d;
    g_variant_dict_init(&d, nullptr);
    g_variant_dict_insert_value(&d, "funcion", g_variant_new_double(static_cast<double>(funcion)));
    g_variant_dict_insert_value(&d, "carga", g_variant_new_string(carga.c_str()));
    webkit_web_view_call_async_javascript_function(
        vista, "if (window.__TL__) window.__TL__.canal(funcion, carga);", -1,
        g_variant_dict_end(&d), nullptr, nullptr, nullptr, nullptr, nullptr);
  }

  // ---- the shell's own facilities ----
  void registrar_complementos() {
    // The handlers below capture `this`; they are stored in the bridge, which this object owns, so
    // they do not outlive it.
    auto& pu = *puente;
    pu.registrar("plugin:shell|open", [this](const Json& a, const EntradaPermitida&, Respuesta r) {
      if (!a.contains("path") || !a["path"].is_string()) {
        return r.error("plugin:shell|open: falta el argumento path");
      }
      std::string dir = a["path"];
      // Tested ahead of both ways of opening, so an injected opener gets matching addresses only.
      if (!direccion_abrible(dir)) return r.error("no se puede abrir la dirección " + dir);
      if (ajustes.abrir_direccion) {
        auto hecho = ajustes.abrir_direccion(dir);
        return hecho ? r.ok("null") : r.error(hecho.error());
      }
      GError* e = nullptr;
      if (!g_app_info_launch_default_for_uri(dir.c_str(), nullptr, &e)) {
        return r.error("no se pudo abrir " + dir + ": " + texto_gerror(e));
      }
      r.ok("null");
    });
    pu.registrar("plugin:process|restart", [this](const Json&, const EntradaPermitida&, Respuesta r) {
      // Answered first, because the restart ends the loop that delivers replies.
      r.ok("null");
      app.reiniciar();
    });
    // Registers a fixed answer, turned into JSON once: the text 1.2.0 is stored with its quotes as
    // "1.2.0". The handlers keep the value, not the reference to the bridge.
    auto texto = [&pu](std::string clave, std::string valor) {
      pu.registrar(std::move(clave), [valor = Json(valor).dump()](const Json&, const EntradaPermitida&,
                                                                  Respuesta r) { r.ok(valor); });
    };
    texto("plugin:app|name", contexto.identidad.nombre_producto);
    texto("plugin:app|version", contexto.identidad.version);
    texto("plugin:app|identifier", contexto.identidad.identificador);
    texto("plugin:app|shell_version", std::to_string(webkit_get_major_version()) + "." +
                                          std::to_string(webkit_get_minor_version()) + "." +
                                          std::to_string(webkit_get_micro_version()));
    pu.registrar("plugin:window|title", [this](const Json&, const EntradaPermitida&, Respuesta r) {
      r.ok(Json(gtk_window_get_title(GTK_WINDOW(ventana))).dump());
    });
    pu.registrar("plugin:window|inner_size", [this](const Json&, const EntradaPermitida&, Respuesta r) {
      int an = 0, al = 0;
      gtk_window_get_size(GTK_WINDOW(ventana), &an, &al);
      // GTK measures in logical pixels and the page is told physical ones: 800 x 600 at scale 2 is
      // answered as 1600 x 1200.
      int escala = gtk_widget_get_scale_factor(ventana);
      r.ok(Json{{"width", an * escala}, {"height", al * escala}}.dump());
    });
    pu.registrar("plugin:window|scale_factor", [this](const Json&, const EntradaPermitida&, Respuesta r) {
      r.ok(std::to_string(gtk_widget_get_scale_factor(ventana)));
    });
    pu.registrar("plugin:window|is_maximized", [this](const Json&, const EntradaPermitida&, Respuesta r) {
      r.ok(gtk_window_is_maximized(GTK_WINDOW(ventana)) ? "true" : "false");
    });
  }

  // ---- WebDriver ----
  static void al_empezar_automatizacion(WebKitWebContext*, WebKitAutomationSession* sesion,
                                        gpointer datos) {
    // The driver matches the browser name and version a client asks for against this information,
    // so it is set as soon as the session starts.
    auto* i = static_cast<Interno*>(datos);
    WebKitApplicationInfo* info = webkit_application_info_new();
    webkit_application_info_set_name(info, i->contexto.identidad.nombre_producto.c_str());
    auto v = i->contexto.paquete.version;
    webkit_application_info_set_version(info, static_cast<guint64>(v.mayor),
                                        static_cast<guint64>(v.menor),
                                        static_cast<guint64>(v.parche));
    webkit_automation_session_set_application_info(sesion, info);
    webkit_application_info_unref(info);
    g_signal_connect(sesion, "create-web-view",
                     G_CALLBACK(+[](WebKitAutomationSession*, gpointer d) -> WebKitWebView* {
                       auto* in = static_cast<Interno*>(d);
                       // A session may ask for a view more than once; the first request gets the
                       // existing view and later ones get none.
                       if (in->vista_entregada) return nullptr;  // one window only
                       in->vista_entregada = true;
                       return in->vista;
                     }),
                     i);
  }

  static void al_cambiar_carga(WebKitWebView*, WebKitLoadEvent e, gpointer datos) {
    auto* i = static_cast<Interno*>(datos);
    if (e == WEBKIT_LOAD_COMMITTED) {
      // The old document is gone: its listeners and its open transaction with it.
      i->puente->olvidar_oyentes();
      // The first page commits as well, so the hook has to cope with there being nothing to undo.
      if (i->ajustes.al_cargar_pagina) i->ajustes.al_cargar_pagina(i->app);
    } else if (e == WEBKIT_LOAD_FINISHED) {
      if (i->ajustes.al_terminar_carga) i->ajustes.al_terminar_carga();
    }
  }

  // Called from the loop, not inside the signal handler, so ordinary code may run here. Keeping
  // the source leaves its id valid for the destructor, and a second signal during the exit steps
  // still lands here instead of killing the process.
  static gboolean al_recibir_senal(gpointer datos) {
    static_cast<Interno*>(datos)->terminar(0);
    return G_SOURCE_CONTINUE;
  }
};

bool direccion_abrible(std::string_view direccion) {
  static const std::regex kPatron(R"(^((mailto:\w+)|(tel:\w+)|(https?://\w+)).+)");
  return std::regex_search(direccion.begin(), direccion.end(), kPatron);
}

Shell::Shell(std::unique_ptr<Interno> i) : i_(std::move(i)) {}

// Fails only on the checks at the top; from then on it builds in order of need: signals, bridge,
// web context, page script, view, window, and last the load. The callbacks keep `i`, which stays
// valid because moving `in` into the shell moves the pointer and not the object.
plataforma::Resultado<std::unique_ptr<Shell>> Shell::construir(Contexto contexto,
                                                               AjustesShell ajustes) {
  // The plain `gtk_init` would end the process when no display opens; this form lets the caller
  // report it.
  if (!gtk_init_check(nullptr, nullptr)) {
    const char* d = g_getenv("DISPLAY");
    return plataforma::fallo(std::string("no hay pantalla: no se pudo abrir ") +
                             (d != nullptr ? d : "(DISPLAY vacío)"));
  }
  if (contexto.ventanas.empty()) return plataforma::fallo("el contexto no tiene ventana");
  if (ajustes.directorio_datos.empty()) return plataforma::fallo("falta la carpeta de datos de la vista");
  auto in = std::make_unique<Interno>();
  Interno* i = in.get();
  // Moved in before the bridge is made, since the bridge keeps a reference to `contexto.permisos`;
  // the context must stay in place from then on.
  i->contexto = std::move(contexto);
  i->ajustes = std::move(ajustes);
  // Stop requests from here on end the loop, and so run the exit steps; one that
  // arrives before the loop runs waits for it. One noted earlier, during the start
  // (see plataforma::aplazar_parada), ends it before it turns.
  i->fuentes.push_back(g_unix_signal_add(SIGINT, &Interno::al_recibir_senal, i));
  i->fuentes.push_back(g_unix_signal_add(SIGTERM, &Interno::al_recibir_senal, i));
  // There is no loop yet, so this just leaves `fin_pedido` set and `ejecutar` skips the run.
  if (plataforma::tomar_parada_aplazada()) i->terminar(0);
  const AjustesVentana& av = i->contexto.ventanas.front();

  i->puente = std::make_unique<Puente>(
      i->contexto.permisos, i->ajustes.despachador, i->app,
      [i](std::int64_t h, const std::string& ev, std::int64_t id, const std::string& c) {
        i->entregar_evento(h, ev, id, c);
      });
  i->registrar_complementos();
  std::weak_ptr<Interno*> vivo = i->vivo;
  // Wraps work that other threads may ask for at any time. The life test is made on the loop when
  // the work runs, not when it is queued: the lock fails once the state is gone, and the inner
  // pointer is null from the start of the destructor.
  auto con_vivo = [vivo](auto f) {
    en_bucle([vivo, f = std::move(f)] {
      if (auto v = vivo.lock(); v && *v) f(**v);
    });
  };
  // Settings given by the caller win over those derived from the context.
  registrar_actualizador(
      *i->puente, i->ajustes.actualizador.value_or(ajustes_actualizador_de(i->contexto)),
      [con_vivo](std::int64_t funcion, std::string carga) {
        con_vivo([funcion, carga = std::move(carga)](Interno& s) { s.entregar_a_funcion(funcion, carga); });
      });
  i->app.enlazar(Aplicacion::Enlaces{
      [con_vivo](std::string ev, std::string carga) {
        con_vivo([ev = std::move(ev), carga = std::move(carga)](Interno& s) { s.puente->emitir(ev, carga); });
      },
      [con_vivo](int c) { con_vivo([c](Interno& s) { s.terminar(c); }); },
      [con_vivo] {
        // The flag goes up before the loop is told to quit; `ejecutar` reads it after the exit
        // hook, so a restart goes through the same exit steps as a plain stop.
        con_vivo([](Interno& s) {
          s.reiniciar = true;
          s.terminar(0);
        });
      },
  });

  // The web context: its storage under the given folder (never the program name's
  // default folder), the asset scheme, and WebDriver when asked for.
  std::string datos = i->ajustes.directorio_datos + "/datos";
  std::string cache = i->ajustes.directorio_datos + "/cache";
  WebKitWebsiteDataManager* dm = webkit_website_data_manager_new(
      "base-data-directory", datos.c_str(), "base-cache-directory", cache.c_str(), nullptr);
  i->web = webkit_web_context_new_with_website_data_manager(dm);
  g_object_unref(dm);
  // No destroy notify is given, because `i` belongs to the shell and not to the web context.
  webkit_web_context_register_uri_scheme(i->web, kEsquema, &Interno::al_pedir_activo, i, nullptr);
  if (i->ajustes.automatizacion) {
    webkit_web_context_set_automation_allowed(i->web, TRUE);
    g_signal_connect(i->web, "automation-started", G_CALLBACK(&Interno::al_empezar_automatizacion), i);
  }

  i->contenido = webkit_user_content_manager_new();
  // The name has to match the "::tl" detail of the signal below, or the handler is never called.
  webkit_user_content_manager_register_script_message_handler_with_reply(i->contenido, "tl", nullptr);
  g_signal_connect(i->contenido, "script-message-with-reply-received::tl",
                   G_CALLBACK(&Interno::al_recibir_mensaje), i);
  WebKitUserScript* guion = webkit_user_script_new(
      kGuionPagina, WEBKIT_USER_CONTENT_INJECT_TOP_FRAME, WEBKIT_USER_SCRIPT_INJECT_AT_DOCUMENT_START,
      nullptr, nullptr);
  webkit_user_content_manager_add_script(i->contenido, guion);
  webkit_user_script_unref(guion);

  i->config = webkit_settings_new();
  webkit_settings_set_hardware_acceleration_policy(i->config, WEBKIT_HARDWARE_ACCELERATION_POLICY_NEVER);
  webkit_settings_set_enable_javascript(i->config, !av.script_desactivado);

  // Made through `g_object_new` because the context, the content manager and the automation flag
  // can be set only at construction.
  i->vista = WEBKIT_WEB_VIEW(g_object_new(WEBKIT_TYPE_WEB_VIEW, "web-context", i->web,
                                          "user-content-manager", i->contenido, "settings",
                                          i->config, "is-controlled-by-automation",
                                          i->ajustes.automatizacion ? TRUE : FALSE, nullptr));
  // Connected before the load starts, so the first page's commit is seen too.
  g_signal_connect(i->vista, "load-changed", G_CALLBACK(&Interno::al_cambiar_carga), i);

  i->ventana = gtk_window_new(GTK_WINDOW_TOPLEVEL);
  GtkWindow* w = GTK_WINDOW(i->ventana);
  gtk_window_set_title(w, av.titulo.c_str());
  gtk_window_set_default_size(w, av.ancho, av.alto);
  GdkGeometry geo{};
  geo.min_width = av.ancho_minimo;
  geo.min_height = av.alto_minimo;
  // Only the minimum is flagged, so the other fields of `geo` are ignored.
  gtk_window_set_geometry_hints(w, nullptr, &geo, GDK_HINT_MIN_SIZE);
  gtk_window_set_resizable(w, av.redimensionable);
  gtk_window_set_deletable(w, av.cerrable);
  gtk_window_set_decorated(w, av.decoraciones);
  gtk_window_set_keep_above(w, av.siempre_encima);
  gtk_window_set_keep_below(w, av.siempre_debajo);
  // Negated, because the setting says "shown in the taskbar" and the hint says "skip it".
  gtk_window_set_skip_taskbar_hint(w, !av.en_barra_de_tareas);
  gtk_window_set_accept_focus(w, av.enfocable);
  gtk_window_set_focus_on_map(w, av.foco);
  // Raw RGBA at 32 x 32 with 4 bytes a pixel, so 4096 bytes in rows of 128. Any other size, empty
  // included, leaves the window without this icon.
  if (i->contexto.icono_ventana.size() == 32 * 32 * 4) {
    GBytes* b = g_bytes_new(i->contexto.icono_ventana.data(), i->contexto.icono_ventana.size());
    GdkPixbuf* icono = gdk_pixbuf_new_from_bytes(b, GDK_COLORSPACE_RGB, TRUE, 8, 32, 32, 32 * 4);
    gtk_window_set_icon(w, icono);
    g_object_unref(icono);
    g_bytes_unref(b);
  }
  gtk_container_add(GTK_CONTAINER(i->ventana), GTK_WIDGET(i->vista));
  // The id is kept so that the destructor can disconnect the handler. It clears `ventana` first,
  // as the widget is on its way out, and then ends the loop with code 0.
  i->id_destruir = g_signal_connect(i->ventana, "destroy",
                                    G_CALLBACK(+[](GtkWidget*, gpointer d) {
                                      auto* s = static_cast<Interno*>(d);
                                      s->ventana = nullptr;
                                      s->terminar(0);
                                    }),
                                    i);

  std::string pagina = std::string(kOrigenPagina) + "/" + av.pagina;
  webkit_web_view_load_uri(i->vista, pagina.c_str());
  // An invisible window still loads its page.
  if (av.visible) gtk_widget_show_all(i->ventana);
  return std::unique_ptr<Shell>(new Shell(std::move(in)));
}

// The order keeps callbacks out of a half-gone shell: queued work is cut off first, then the
// signal sources go, then the window, with its handler disconnected so that destroying it does not
// call `terminar`. The view goes with the window, before the references it was built from are
// dropped.
Shell::~Shell() {
  *i_->vivo = nullptr;
  for (guint f : i_->fuentes) g_source_remove(f);
  if (i_->ventana != nullptr) {
    g_signal_handler_disconnect(i_->ventana, i_->id_destruir);
    gtk_widget_destroy(i_->ventana);
  }
  if (i_->contenido != nullptr) g_object_unref(i_->contenido);
  if (i_->config != nullptr) g_object_unref(i_->config);
  if (i_->web != nullptr) g_object_unref(i_->web);
  if (i_->bucle != nullptr) g_main_loop_unref(i_->bucle);
}

// Runs the loop to its end, then the exit hook, then the restart if one was asked for. The hook
// has to come before the restart, since a successful `execv` replaces the process and no
// destructor runs.
int Shell::ejecutar() {
  Interno* i = i_.get();
  i->bucle = g_main_loop_new(nullptr, FALSE);
  // The setup hook runs once the loop turns.
  i->id_setup = g_idle_add_full(
      G_PRIORITY_HIGH,
      [](gpointer d) -> gboolean {
        auto* s = static_cast<Interno*>(d);
        // Returning G_SOURCE_REMOVE drops the source, so the id is cleared to keep the code after
        // the loop from removing it again.
        s->id_setup = 0;
        if (s->ajustes.gancho_setup) {
          auto r = s->ajustes.gancho_setup(s->app);
          if (!r) {
            plataforma::informar_fallo("main", "el gancho de arranque falló: " + r.error());
            s->terminar(101);
          }
        }
        return G_SOURCE_REMOVE;
      },
      i, nullptr);
  // A quit asked for before the run would be lost, as `g_main_loop_run` starts the loop afresh;
  // hence the test.
  if (!i->fin_pedido) g_main_loop_run(i->bucle);
  // The loop may end before it ever turned (a signal first): the hook then never runs.
  if (i->id_setup != 0) g_source_remove(i->id_setup);
  i->id_setup = 0;
  if (i->ajustes.al_salir) i->ajustes.al_salir(i->app, i->codigo);
  if (i->reiniciar) {
    if (i->ajustes.antes_de_reiniciar) i->ajustes.antes_de_reiniciar();
    // The pointers lead into the stored strings, which must not change before the call. Two
    // arguments give three entries with the closing null; an empty list gives one, and the restart
    // is then skipped and reported as failed.
    std::vector<char*> argv;
    for (auto& a : i->ajustes.argumentos) argv.push_back(a.data());
    argv.push_back(nullptr);
    // Names the running binary whatever the working directory or the first argument; it returns
    // only on failure.
    if (argv.size() > 1) ::execv("/proc/self/exe", argv.data());
    plataforma::informar_fallo("main", "no se pudo reiniciar el programa");
  }
  return i->codigo;
}

// Does nothing once the window has been destroyed.
void Shell::presentar() {
  if (i_->ventana != nullptr) gtk_window_present(GTK_WINDOW(i_->ventana));
}

Aplicacion& Shell::aplicacion() { return i_->app; }
Puente& Shell::puente() { return *i_->puente; }
const Contexto& Shell::contexto() const { return i_->contexto; }

// Runs `cuerpo` as the body of an async function, so it needs a `return` to yield a value. `cb` is
// called later on the loop, with the value as JSON text or the error.
void Shell::evaluar(std::string cuerpo, std::function<void(plataforma::Resultado<std::string>)> cb) {
  auto* caja = new std::function<void(plataforma::Resultado<std::string>)>(std::move(cb));
  webkit_web_view_call_async_javascript_function(
      i_->vista, cuerpo.c_str(), -1, nullptr, nullptr, nullptr, nullptr,
      +[](GObject* o, GAsyncResult* res, gpointer d) {
        // Owns the box from here, so it is freed on the early return as well.
        std::unique_ptr<std::function<void(plataforma::Resultado<std::string>)>> f(
            static_cast<std::function<void(plataforma::Resultado<std::string>)>*>(d));
        GError* e = nullptr;
        JSCValue* v = webkit_web_view_call_async_javascript_function_finish(WEBKIT_WEB_VIEW(o), res, &e);
        if (v == nullptr) return (*f)(plataforma::fallo(texto_gerror(e)));
        char* json = jsc_value_to_json(v, 0);
        // A value with no JSON form, such as undefined, gives a null pointer and is answered as
        // "null".
        std::string t = json != nullptr ? json : "null";
        g_free(json);
        g_object_unref(v);
        (*f)(t);
      },
      caja);
}

// Takes the visible part of the page and writes the PNG on the loop, so `cb` runs after the file
// is written or has failed.
void Shell::capturar(std::string ruta_png, std::function<void(plataforma::Vacio)> cb) {
  struct Datos {
    std::string ruta;
    std::function<void(plataforma::Vacio)> cb;
  };
  auto* d = new Datos{std::move(ruta_png), std::move(cb)};
  webkit_web_view_get_snapshot(
      i_->vista, WEBKIT_SNAPSHOT_REGION_VISIBLE, WEBKIT_SNAPSHOT_OPTIONS_NONE, nullptr,
      +[](GObject* o, GAsyncResult* res, gpointer p) {
        std::unique_ptr<Datos> datos(static_cast<Datos*>(p));
        GError* e = nullptr;
        cairo_surface_t* s = webkit_web_view_get_snapshot_finish(WEBKIT_WEB_VIEW(o), res, &e);
        if (s == nullptr) return datos->cb(plataforma::fallo("captura: " + texto_gerror(e)));
        cairo_status_t st = cairo_surface_write_to_png(s, datos->ruta.c_str());
        // Released before the status is looked at, so both outcomes free it.
        cairo_surface_destroy(s);
        if (st != CAIRO_STATUS_SUCCESS) {
          return datos->cb(plataforma::fallo("captura: no se pudo escribir " + datos->ruta + ": " +
                                             cairo_status_to_string(st)));
        }
        datos->cb({});
      },
      d);
}

void Shell::tamano_ventana(int& ancho, int& alto) const {
  // Logical pixels, unlike "plugin:window|inner_size", which multiplies by the scale factor.
  gtk_window_get_size(GTK_WINDOW(i_->ventana), &ancho, &alto);
}

void Shell::redimensionar(int ancho, int alto) { gtk_window_resize(GTK_WINDOW(i_->ventana), ancho, alto); }

std::string Shell::titulo() const { return gtk_window_get_title(GTK_WINDOW(i_->ventana)); }

std::string Shell::direccion() const { return i_->uri_actual(); }

}  // namespace lib
