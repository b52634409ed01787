// Start-up module (namespace `lib`).
// The shell context: the one fixed record the desktop shell is built from.
//
// It holds the product's identity, the one window "main" and its settings, the
// page's content-security policy, the build and bundle settings, the update
// component's settings, the package information, the window icon, the command
// permissions and the embedded front end. Every value is compiled in (the outside
// origins, the update feed and key and the maker's name are build settings, see
// ajustes.cmake); nothing is read from disk or the environment.
//
// `generar_contexto` makes it; `hilo_contexto` is the body of the thread with an
// 8 MiB stack on which start-up makes it, and `crear_contexto` starts that thread and
// joins it. The context is made once per process and then owned by the shell;
// nothing in it changes afterwards.
//
// Failures: `generar_contexto` cannot fail for the fixed values; should a parse of a
// fixed text fail it throws, which ends the context thread as a fault.
// `crear_contexto` answers "unable to create thread with 8MiB stack" when the thread
// cannot start and "el contexto del shell entró en pánico al crearse" when its body
// ended in a fault; start-up turns either into exit code 101.
#pragma once

#include <cstdint>
#include <nlohmann/json.hpp>
#include <string>
#include <vector>

#include "arranque/activos.h"
#include "arranque/permisos.h"
#include "plataforma/resultado.h"

namespace lib {

inline constexpr std::size_t kPilaContextoBytes = 8388608;  // 8 MiB
inline constexpr const char* kFalloHiloContexto = "unable to create thread with 8MiB stack";
inline constexpr const char* kPanicoContexto = "el contexto del shell entró en pánico al crearse";

struct Identidad {
  std::string nombre_producto;
  std::string version;
  std::string identificador;
};

struct AjustesVentana {
  std::string etiqueta;
  bool creada_al_inicio = true;
  std::string pagina;
  std::string titulo;
  int ancho = 0, alto = 0;          // logical pixels
  int ancho_minimo = 0, alto_minimo = 0;
  bool centrada = false;
  bool dentro_de_pantalla = false;
  bool redimensionable = true, maximizable = true, minimizable = true, cerrable = true;
  bool pantalla_completa = false, maximizada = false;
  bool visible = true;
  bool foco = true, enfocable = true;
  bool decoraciones = true, sombra = true;
  bool transparente = false;
  bool siempre_encima = false, siempre_debajo = false;
  bool en_barra_de_tareas = true;
  bool protegida_de_capturas = false;
  bool soltar_archivos = true;     // native handling of dragged files
  bool teclas_zoom = false;
  bool extensiones = false;
  bool origen_https = false;       // the page origin stays the plain form
  bool script_desactivado = false;
  bool incognito = false;
  bool autorrelleno = true;
};

struct UrlDesarrollo {
  std::string esquema;
  std::string host;
  std::uint16_t puerto = 0;
  std::string ruta;
};

struct VersionSemantica {
  std::uint64_t mayor = 0, menor = 0, parche = 0;
  friend bool operator==(const VersionSemantica&, const VersionSemantica&) = default;
};

struct Paquete {
  std::string nombre;
  VersionSemantica version;
  std::vector<std::string> autores;
  std::string descripcion;
  std::string nombre_paquete;
};

struct Contexto {
  Identidad identidad;
  std::vector<AjustesVentana> ventanas;
  std::string politica;                   // the page's content-security policy
  UrlDesarrollo desarrollo;
  std::string carpeta_frontend;
  std::vector<std::string> iconos;        // the bundle icons, in order
  nlohmann::ordered_json complementos;    // settings by component: {"updater": {...}}
  Paquete paquete;
  ConjuntoPermisos permisos;
  TablaActivos activos;                   // the shell's asset source
  Bytes icono_ventana;                    // 32 × 32 RGBA, 4,096 bytes
  bool patron_aislado = false;            // the page talks to the shell directly
};

Contexto generar_contexto(TablaActivos activos);
Contexto hilo_contexto(TablaActivos activos);
plataforma::Resultado<Contexto> crear_contexto(TablaActivos activos);

// The pieces, for whoever needs one without the whole context.
std::string politica_contenido();
nlohmann::ordered_json ajustes_actualizador();
VersionSemantica analizar_version(std::string_view texto);   // throws on a bad text
UrlDesarrollo analizar_url(std::string_view texto);           // throws on a bad text
Bytes dibujar_icono_ventana();

}  // namespace lib
