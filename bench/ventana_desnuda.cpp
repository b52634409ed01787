// The bare window bench_arranque measures the program's launch against: GTK and
// WebKitGTK alone, loading the program's own built page from the same embedded asset
// table under the same scheme, with the same window size and software drawing, and
// none of the program's start (no probes, no key, no database, no pump). The page's
// bridge is a stand-in that answers runtime_info with a fixed record and ui_ready by
// writing the ready file; every other command fails at once, as with no back end.
//
//   ventana_desnuda READY_FILE DATA_FOLDER
//
// It runs until it is killed (SIGTERM ends its loop), like the program.
#include <glib-unix.h>
#include <gtk/gtk.h>
#include <webkit2/webkit2.h>

#include <csignal>
#include <cstdio>
#include <fstream>
#include <string>

#include "arranque/activos_embebidos.h"
#include "arranque/protocolo.h"

namespace {

struct Estado {
  lib::TablaActivos activos{lib::descriptor_activos()};
  std::string listo;
};

// The stand-in bridge, as the shell's page script offers its own.
constexpr const char* kPuente = R"JS(
window.__TL__ = {
  invocar: async (cmd) => {
    if (cmd === 'runtime_info') return { exe: '/ventana', path_env: '', launched_from_gui: false, ppid: -1,
      arch: 'x86_64', pid: 1, codesign_flags: '', node_jit: null, node_by_name: null, node_daemon_pid: null,
      heartbeat_path: '', report_path: '', run_nonce: '1-1', python_probe: null, embeddings_probe: null,
      embeddings_stage: '', cli_native: null, cli_shebang_gui_path: null, cli_shebang_con_node: null };
    if (cmd === 'ui_ready') { window.webkit.messageHandlers.listo.postMessage('listo'); return '/listo'; }
    throw new Error('sin programa: ' + cmd);
  },
  escuchar: async () => () => {},
};
)JS";

void servir(WebKitURISchemeRequest* req, gpointer datos) {
  auto* e = static_cast<Estado*>(datos);
  const char* ruta = webkit_uri_scheme_request_get_path(req);
  auto r = lib::servir_activo(e->activos, "", ruta != nullptr ? ruta : "");
  if (!r) {
    GError* error = g_error_new_literal(G_IO_ERROR, G_IO_ERROR_NOT_FOUND, r.error().c_str());
    webkit_uri_scheme_request_finish_error(req, error);
    g_error_free(error);
    return;
  }
  GBytes* bytes = g_bytes_new(r->cuerpo.data(), r->cuerpo.size());
  GInputStream* flujo = g_memory_input_stream_new_from_bytes(bytes);
  WebKitURISchemeResponse* resp = webkit_uri_scheme_response_new(flujo, static_cast<gint64>(r->cuerpo.size()));
  webkit_uri_scheme_response_set_content_type(resp, r->tipo.c_str());
  SoupMessageHeaders* h = soup_message_headers_new(SOUP_MESSAGE_HEADERS_RESPONSE);
  soup_message_headers_replace(h, "Content-Type", r->tipo.c_str());
  webkit_uri_scheme_response_set_http_headers(resp, h);  // takes h
  webkit_uri_scheme_request_finish_with_response(req, resp);
  g_object_unref(resp);
  g_object_unref(flujo);
  g_bytes_unref(bytes);
}

void al_listo(WebKitUserContentManager*, WebKitJavascriptResult*, gpointer datos) {
  auto* e = static_cast<Estado*>(datos);
  std::ofstream(e->listo) << "{\"ui_rendered\":true}\n";
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 3) {
    std::fprintf(stderr, "uso: ventana_desnuda ARCHIVO_LISTO CARPETA_DATOS\n");
    return 2;
  }
  gtk_init(nullptr, nullptr);
  Estado e;
  e.listo = argv[1];
  const std::string datos = std::string(argv[2]) + "/datos";
  const std::string cache = std::string(argv[2]) + "/cache";
  WebKitWebsiteDataManager* dm = webkit_website_data_manager_new("base-data-directory", datos.c_str(),
                                                                 "base-cache-directory", cache.c_str(), nullptr);
  WebKitWebContext* contexto = webkit_web_context_new_with_website_data_manager(dm);
  g_object_unref(dm);
  webkit_web_context_register_uri_scheme(contexto, "tovik", servir, &e, nullptr);

  WebKitUserContentManager* contenido = webkit_user_content_manager_new();
  webkit_user_content_manager_register_script_message_handler(contenido, "listo");
  g_signal_connect(contenido, "script-message-received::listo", G_CALLBACK(al_listo), &e);
  WebKitUserScript* guion = webkit_user_script_new(kPuente, WEBKIT_USER_CONTENT_INJECT_TOP_FRAME,
                                                   WEBKIT_USER_SCRIPT_INJECT_AT_DOCUMENT_START, nullptr, nullptr);
  webkit_user_content_manager_add_script(contenido, guion);
  webkit_user_script_unref(guion);

  WebKitSettings* ajustes = webkit_settings_new();
  webkit_settings_set_hardware_acceleration_policy(ajustes, WEBKIT_HARDWARE_ACCELERATION_POLICY_NEVER);
  GtkWidget* vista = GTK_WIDGET(g_object_new(WEBKIT_TYPE_WEB_VIEW, "web-context", contexto, "user-content-manager",
                                             contenido, "settings", ajustes, nullptr));
  GtkWidget* ventana = gtk_window_new(GTK_WINDOW_TOPLEVEL);
  gtk_window_set_default_size(GTK_WINDOW(ventana), 1200, 800);
  gtk_container_add(GTK_CONTAINER(ventana), vista);
  g_signal_connect(ventana, "destroy", G_CALLBACK(gtk_main_quit), nullptr);
  g_unix_signal_add(SIGTERM, [](gpointer) -> gboolean { gtk_main_quit(); return G_SOURCE_REMOVE; }, nullptr);
  webkit_web_view_load_uri(WEBKIT_WEB_VIEW(vista), "tovik://localhost/index.html");
  gtk_widget_show_all(ventana);
  gtk_main();
  return 0;
}
