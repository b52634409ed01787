/*
 * Builds the table of shell commands the window "main" may call, and checks calls against it.
 * `generar` loads the known groups, expands a short list of granted permissions into (group,
 * command) pairs and files each pair under the key the page uses. `comprobar` then only looks keys
 * up, so whatever was not granted is refused without a rule of its own. The groups must be loaded
 * before the expansion, because the pairs point into them.
 */
#include "arranque/permisos.h"

#include <fnmatch.h>

#include <algorithm>

namespace lib {
namespace {

using Lista = std::vector<std::string>;

// Takes `a` by value, so the constant lists stay as they are. Duplicates are kept: a command in
// both lists would appear twice among the defined permissions.
Lista unir(Lista a, const Lista& b) {
  a.insert(a.end(), b.begin(), b.end());
  std::sort(a.begin(), a.end());
  return a;
}

// The commands of the groups whose default set is not all of them: granted first,
// then the rest.
const Lista kAppPorDefecto = {"bundle_type",    "identifier",      "name",
                              "register_listener", "remove_listener", "supports_multiple_windows",
                              "version",        "shell_version"};
// Defined but outside the default set, so "core:default" does not grant them.
const Lista kAppResto = {"app_hide",          "app_show",         "default_window_icon",
                         "fetch_data_store_identifiers", "remove_data_store", "set_app_theme",
                         "set_dock_visibility"};

const Lista kWebviewPorDefecto = {"get_all_webviews", "internal_toggle_devtools",
                                  "webview_position", "webview_size"};
const Lista kWebviewResto = {
    "clear_all_browsing_data", "create_webview",        "create_webview_window",
    "print",                   "reparent",              "set_webview_auto_resize",
    "set_webview_background_color", "set_webview_focus", "set_webview_position",
    "set_webview_size",        "set_webview_zoom",      "webview_close",
    "webview_hide",            "webview_show"};

const Lista kWindowPorDefecto = {
    "activity_name",   "available_monitors", "current_monitor", "cursor_position",
    "get_all_windows", "inner_position",     "inner_size",      "internal_toggle_maximize",
    "is_always_on_top", "is_closable",       "is_decorated",    "is_enabled",
    "is_focused",      "is_fullscreen",      "is_maximizable",  "is_maximized",
    "is_minimizable",  "is_minimized",       "is_resizable",    "is_visible",
    "monitor_from_point", "outer_position",  "outer_size",      "primary_monitor",
    "scale_factor",    "scene_identifier",   "theme",           "title"};
// Granting one of these takes an entry of its own in `concesiones`:
// "core:window:allow-start-dragging" would resolve to the group "core:window" and the command
// `start_dragging`.
const Lista kWindowResto = {
    "center",           "close",                "create",
    "destroy",          "hide",                 "maximize",
    "minimize",         "request_user_attention", "set_always_on_bottom",
    "set_always_on_top", "set_background_color", "set_badge_count",
    "set_badge_label",  "set_closable",         "set_content_protected",
    "set_cursor_grab",  "set_cursor_icon",      "set_cursor_position",
    "set_cursor_visible", "set_decorations",    "set_effects",
    "set_enabled",      "set_focus",            "set_focusable",
    "set_fullscreen",   "set_icon",             "set_ignore_cursor_events",
    "set_max_size",     "set_maximizable",      "set_min_size",
    "set_minimizable",  "set_overlay_icon",     "set_position",
    "set_progress_bar", "set_resizable",        "set_shadow",
    "set_simple_fullscreen", "set_size",        "set_size_constraints",
    "set_skip_taskbar", "set_theme",            "set_title",
    "set_title_bar_style", "set_visible_on_all_workspaces", "show",
    "start_dragging",   "start_resize_dragging", "toggle_maximize",
    "unmaximize",       "unminimize"};

// Groups whose default set is every command they define.
GrupoPermisos completo(std::string nombre, Lista comandos) {
  // Copied before `comandos` is moved from below; afterwards there would be nothing left to copy.
  Lista por_defecto = comandos;
  return {std::move(nombre), std::move(comandos), std::move(por_defecto)};
}

// Reads the constant lists above, which are built during static initialisation, so it must not be
// called from another file's static initialiser.
std::vector<GrupoPermisos> grupos_conocidos() {
  std::vector<GrupoPermisos> g;
  // This group has no commands of its own. Its default set names other sets, which `resolver`
  // follows; none of them names a set in turn, so the recursion ends after one level.
  g.push_back({"core",
               {},
               {"core:path:default", "core:event:default", "core:window:default",
                "core:webview:default", "core:app:default", "core:image:default",
                "core:resources:default", "core:menu:default", "core:tray:default"}});
  g.push_back({"core:app", unir(kAppPorDefecto, kAppResto), kAppPorDefecto});
  g.push_back(completo("core:event", {"emit", "emit_to", "listen", "unlisten"}));
  g.push_back(completo("core:image", {"from_bytes", "from_path", "new", "rgba", "size"}));
  g.push_back(completo(
      "core:menu",
      {"append", "create_default", "get", "insert", "is_checked", "is_enabled", "items", "new",
       "popup", "prepend", "remove", "remove_at", "set_accelerator", "set_as_app_menu",
       "set_as_help_menu_for_nsapp", "set_as_window_menu", "set_as_windows_menu_for_nsapp",
       "set_checked", "set_enabled", "set_icon", "set_text", "text"}));
  g.push_back(completo("core:path", {"basename", "dirname", "extname", "is_absolute", "join",
                                     "normalize", "resolve", "resolve_directory"}));
  g.push_back(completo("core:resources", {"close"}));
  g.push_back(completo(
      "core:tray",
      {"get_by_id", "new", "remove_by_id", "set_icon", "set_icon_as_template",
       "set_icon_with_as_template", "set_menu", "set_show_menu_on_left_click",
       "set_temp_dir_path", "set_title", "set_tooltip", "set_visible"}));
  g.push_back({"core:webview", unir(kWebviewPorDefecto, kWebviewResto), kWebviewPorDefecto});
  g.push_back({"core:window", unir(kWindowPorDefecto, kWindowResto), kWindowPorDefecto});
  g.push_back(completo("process", {"exit", "restart"}));
  // The default set holds `open` alone; the commands that start or feed processes would have to be
  // granted by name.
  g.push_back({"shell", {"execute", "kill", "open", "spawn", "stdin_write"}, {"open"}});
  g.push_back(completo("updater", {"check", "download", "download_and_install", "install"}));
  return g;
}

// The pointer aims into `grupos` and holds only while that vector is neither changed nor
// destroyed.
const GrupoPermisos* buscar_grupo(const std::vector<GrupoPermisos>& grupos, std::string_view n) {
  for (const auto& g : grupos) {
    if (g.nombre == n) return &g;
  }
  return nullptr;
}

// "core:window" gives "window", and "process", with no colon, stays whole. The page's keys carry
// only this word, so two groups ending in the same word would share keys.
std::string ultima_palabra(std::string_view grupo) {
  std::size_t dos_puntos = grupo.rfind(':');
  return std::string(dos_puntos == std::string_view::npos ? grupo : grupo.substr(dos_puntos + 1));
}

// Resolves one permission ("group:default", "group:allow-x") into (group, command)
// pairs. Unknown names resolve to nothing.
void resolver(const std::vector<GrupoPermisos>& grupos, std::string_view permiso,
              std::vector<std::pair<const GrupoPermisos*, std::string>>& salida) {
  // Cut at the last colon, since group names may hold one: "core:window:default" splits into
  // "core:window" and "default".
  std::size_t corte = permiso.rfind(':');
  if (corte == std::string_view::npos) return;
  const GrupoPermisos* g = buscar_grupo(grupos, permiso.substr(0, corte));
  if (g == nullptr) return;
  std::string_view nombre = permiso.substr(corte + 1);
  if (nombre == "default") {
    for (const auto& item : g->por_defecto) {
      // A colon marks the name of another set; command names have none.
      if (item.find(':') != std::string::npos) {
        resolver(grupos, item, salida);
      } else {
        salida.emplace_back(g, item);
      }
    }
    return;
  }
  for (const auto& c : g->comandos) {
    // The command is put into its dashed form for the comparison, not the permission back into
    // underscores. Only "allow-" names can match, so a "deny-" permission resolves to nothing and
    // takes no grant away.
    if (nombre_permiso("allow-", c) == nombre) salida.emplace_back(g, c);
  }
}

}  // namespace

std::string nombre_permiso(std::string_view prefijo, std::string_view comando) {
  std::string r(prefijo);
  for (char c : comando) r += c == '_' ? '-' : c;
  return r;
}

std::string texto_no_permitido(std::string_view clave) {
  return "Command " + std::string(clave) + " not allowed by ACL";
}

ConjuntoPermisos ConjuntoPermisos::generar(const SitiosAlcance& sitios) {
  ConjuntoPermisos c;
  // Stays untouched while the loop below runs, because `pares` holds pointers to its elements.
  c.grupos_ = grupos_conocidos();

  Alcance alcance_abrir;
  alcance_abrir.permitir.push_back({{"url", sitios.inicio_www}});
  // Without a chat-service host in this build, none of its pages can be opened.
  if (!sitios.chat.empty()) alcance_abrir.permitir.push_back({{"url", sitios.chat + "/*"}});
  alcance_abrir.permitir.push_back({{"url", sitios.sitio + "/*"}});

  struct Concesion {
    std::string permiso;
    std::optional<Alcance> alcance;
  };
  // The scope belongs to its own line: of these, only `open` carries one. `process` is granted
  // `restart` but not `exit`.
  const Concesion concesiones[] = {
      {"core:default", std::nullopt},
      {"process:allow-restart", std::nullopt},
      {"shell:allow-open", alcance_abrir},
      {"updater:default", std::nullopt},
  };
  for (const auto& con : concesiones) {
    // A fresh list for each grant, so the scope of one does not reach the commands of another.
    std::vector<std::pair<const GrupoPermisos*, std::string>> pares;
    resolver(c.grupos_, con.permiso, pares);
    for (const auto& [g, comando] : pares) {
      // "shell:allow-open" ends up as "plugin:shell|open", and "updater:default" as four keys,
      // from "plugin:updater|check" to "plugin:updater|install".
      std::string clave = "plugin:" + ultima_palabra(g->nombre) + "|" + comando;
      // Appended, not assigned: a command granted twice keeps both entries, and `comprobar`
      // returns the first that fits.
      c.permitidas_[clave].push_back(EntradaPermitida{true, "main", con.alcance});
    }
  }
  return c;
}

// The pointer returned aims into this set and lives as long as it does. The scope is not judged
// here; it goes to the caller within the entry.
plataforma::Resultado<const EntradaPermitida*> ConjuntoPermisos::comprobar(
    std::string_view clave, std::string_view ventana, bool desde_local) const {
  auto it = permitidas_.find(clave);
  if (it != permitidas_.end()) {
    // `fnmatch` needs a terminated string, which a view does not promise.
    std::string etiqueta(ventana);
    for (const auto& e : it->second) {
      // `generar` marks its entries as local only, so a call from a remote address is refused
      // whatever its window.
      if (e.solo_local && !desde_local) continue;
      // "main" has no wildcard, so it matches that label alone.
      if (fnmatch(e.ventanas.c_str(), etiqueta.c_str(), 0) == 0) return &e;
    }
  }
  // Unknown command, wrong window and remote caller get the same text, so the page cannot tell
  // them apart.
  return plataforma::fallo(texto_no_permitido(clave));
}

// Lists what the groups define, not what is granted: `app_hide` appears as
// "core:app:allow-app-hide" and "core:app:deny-app-hide". The group "core" adds nothing, having no
// commands.
std::vector<std::string> ConjuntoPermisos::permisos_definidos() const {
  std::vector<std::string> r;
  for (const auto& g : grupos_) {
    for (const auto& c : g.comandos) {
      r.push_back(g.nombre + ":" + nombre_permiso("allow-", c));
      r.push_back(g.nombre + ":" + nombre_permiso("deny-", c));
    }
  }
  return r;
}

}  // namespace lib
