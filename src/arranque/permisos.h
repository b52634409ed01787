// Start-up module (namespace `lib`).
// The shell's command permissions: the permission groups it knows, what window "main"
// is granted, and the check of every call the page makes to a shell facility.
//
// A command of a group is called from the page by the key "plugin:<group's last
// word>|<command>" ("plugin:window|inner_size"). The application's own commands are
// not in the set: the bridge hands them to the application's dispatcher unchecked.
// A refused call fails in the page with "Command <key> not allowed by ACL".
//
// The set is built once into the shell context and never changes; every const member
// is safe from any thread.
#pragma once

#include <cstddef>
#include <map>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "plataforma/resultado.h"

namespace lib {

struct GrupoPermisos {
  std::string nombre;                    // "core:window", "process", ...
  std::vector<std::string> comandos;     // the commands it defines
  std::vector<std::string> por_defecto;  // its "default" set: commands, or other sets
};

// The allow and deny lists a command sees when its entry names a scope.
struct Alcance {
  std::vector<nlohmann::ordered_json> permitir;
  std::vector<nlohmann::ordered_json> denegar;
};

struct EntradaPermitida {
  bool solo_local = true;       // the embedded front end only, no remote address
  std::string ventanas;         // a glob pattern on window labels
  std::optional<Alcance> alcance;
};

// The hosts of the open facility's scope (build settings).
struct SitiosAlcance {
  std::string inicio_www;  // the maker's home page on its www sub-domain, exact
  std::string chat;        // the chat-service host's HTTPS origin
  std::string sitio;       // the maker's site under its bare domain, HTTPS origin
};

class ConjuntoPermisos {
 public:
  // The groups, the grant of window "main" and scope 1.
  static ConjuntoPermisos generar(const SitiosAlcance& sitios);

  // The check of one call. `clave` is the command key as the page sent it.
  plataforma::Resultado<const EntradaPermitida*> comprobar(std::string_view clave,
                                                           std::string_view ventana,
                                                           bool desde_local) const;

  const std::vector<GrupoPermisos>& grupos() const { return grupos_; }
  const std::map<std::string, std::vector<EntradaPermitida>, std::less<>>& permitidas() const {
    return permitidas_;
  }
  // Every "group:allow-…" and "group:deny-…" permission the groups define.
  std::vector<std::string> permisos_definidos() const;

 private:
  std::vector<GrupoPermisos> grupos_;
  std::map<std::string, std::vector<EntradaPermitida>, std::less<>> permitidas_;
};

// "Command <key> not allowed by ACL".
std::string texto_no_permitido(std::string_view clave);

// "allow-remove-at" for "remove_at".
std::string nombre_permiso(std::string_view prefijo, std::string_view comando);

}  // namespace lib
