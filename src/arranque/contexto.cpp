/*
 * Builds the fixed description the shell starts from: identity, window, content policy, updater
 * settings, package data, permissions, assets and a window icon drawn in code. `crear_contexto`
 * runs the build on a thread with its own stack size and waits for it, so callers see a plain
 * synchronous call. The two parsers throw on malformed text, while `crear_contexto` reports
 * failure through its result.
 */
#include "arranque/contexto.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <optional>
#include <stdexcept>
#include <thread>

#include "arranque/ajustes.h"
#include "plataforma/hilo.h"

namespace lib {
namespace {

// The shell's IPC origin, in its plain-HTTP form.
constexpr const char* kOrigenIpc = "http://ipc.localhost";

// Accepts decimal digits only, the whole text and no leading zero: "0" and "10" pass, while "",
// "01", "+1", "1a" and values over 64 bits throw. Versions and ports both rely on it.
std::uint64_t numero(std::string_view t) {
  std::uint64_t v = 0;
  auto [p, ec] = std::from_chars(t.data(), t.data() + t.size(), v);
  if (t.empty() || ec != std::errc() || p != t.data() + t.size() || (t.size() > 1 && t[0] == '0')) {
    throw std::invalid_argument("número de versión no válido: " + std::string(t));
  }
  return v;
}

// Coverage of the icon's design at one point, in the 64 × 64 units of the page icon:
// a rounded square (radius 14) and three strokes 4 wide with round caps.
bool en_cuadrado(double x, double y) {
  // The point is clamped to the inner square from 14 to 50, and its distance to that nearest spot
  // must be at most 14. At (32, 0) the distance is exactly 14, inside; at (0, 0) it is about 19.8,
  // so the corner is cut.
  const double r = 14;
  double cx = std::clamp(x, r, 64 - r), cy = std::clamp(y, r, 64 - r);
  return x >= 0 && x <= 64 && y >= 0 && y <= 64 && std::hypot(x - cx, y - cy) <= r;
}

bool en_trazo(double x, double y) {
  struct Trazo {
    double y, x0, x1;
  };
  constexpr Trazo kTrazos[] = {{24, 18, 46}, {32, 18, 38}, {40, 18, 42}};
  for (const auto& t : kTrazos) {
    // Distance to the nearest point of the segment, which gives the round caps: the first stroke
    // runs from 18 to 46 but paints from 16 to 48 along its axis.
    double cx = std::clamp(x, t.x0, t.x1);
    if (std::hypot(x - cx, y - t.y) <= 2) return true;
  }
  return false;
}

}  // namespace

VersionSemantica analizar_version(std::string_view t) {
  std::size_t a = t.find('.');
  std::size_t b = a == std::string_view::npos ? a : t.find('.', a + 1);
  if (b == std::string_view::npos) {
    throw std::invalid_argument("versión no válida: " + std::string(t));
  }
  return {numero(t.substr(0, a)), numero(t.substr(a + 1, b - a - 1)), numero(t.substr(b + 1))};
}

UrlDesarrollo analizar_url(std::string_view t) {
  std::size_t sep = t.find("://");
  if (sep == std::string_view::npos || sep == 0) {
    throw std::invalid_argument("dirección no válida: " + std::string(t));
  }
  UrlDesarrollo u;
  u.esquema = std::string(t.substr(0, sep));
  std::string_view resto = t.substr(sep + 3);
  std::size_t barra = resto.find('/');
  std::string_view autoridad = resto.substr(0, barra);
  u.ruta = barra == std::string_view::npos ? "/" : std::string(resto.substr(barra));
  std::size_t dos = autoridad.rfind(':');
  if (dos != std::string_view::npos) {
    std::uint64_t p = numero(autoridad.substr(dos + 1));
    // `numero` allows 64 bits, so the range is checked before the narrowing cast; 65536 would
    // otherwise wrap to 0.
    if (p == 0 || p > 65535) throw std::invalid_argument("puerto no válido: " + std::string(t));
    u.puerto = static_cast<std::uint16_t>(p);
    autoridad = autoridad.substr(0, dos);
  } else {
    u.puerto = u.esquema == "https" ? 443 : 80;
  }
  if (autoridad.empty()) throw std::invalid_argument("dirección sin host: " + std::string(t));
  u.host = std::string(autoridad);
  return u;
}

std::string politica_contenido() {
  // The outside services this build is configured with, in their fixed order; one that
  // is not configured has no origin, so the page cannot reach anything in its place.
  std::vector<std::string> conectar = {"'self'", "ipc:", kOrigenIpc};
  for (const char* origen : {ajustes::kOrigenAutenticacion, ajustes::kOrigenApi, ajustes::kOrigenChat}) {
    if (*origen != '\0') conectar.emplace_back(origen);
  }
  // A vector and not a map, so the directives come out in this order, as "default-src 'self';
  // script-src 'self' 'wasm-unsafe-eval'; ...".
  const std::vector<std::pair<std::string, std::vector<std::string>>> directivas = {
      {"default-src", {"'self'"}},
      {"script-src", {"'self'", "'wasm-unsafe-eval'"}},
      {"style-src", {"'self'", "'unsafe-inline'"}},
      {"img-src", {"'self'", "data:", "blob:"}},
      {"font-src", {"'self'", "data:"}},
      {"connect-src", conectar},
  };
  std::string r;
  for (const auto& [nombre, fuentes] : directivas) {
    if (!r.empty()) r += "; ";
    r += nombre;
    for (const auto& f : fuentes) r += " " + f;
  }
  return r;
}

nlohmann::ordered_json ajustes_actualizador() {
  nlohmann::ordered_json j;
  // No feed in this build: no address to ask, so the update gate finds nothing.
  j["endpoints"] = nlohmann::ordered_json::array();
  if (*ajustes::kFeedActualizaciones != '\0') j["endpoints"].push_back(ajustes::kFeedActualizaciones);
  j["pubkey"] = ajustes::kClaveActualizaciones;
  return j;
}

// Draws a 32 × 32 image, 4 bytes per pixel and row by row, from the 64-unit design. Each pixel
// covers 2 × 2 units and is sampled at 16 points, whose counts smooth the edges.
Bytes dibujar_icono_ventana() {
  constexpr int kLado = 32, kMuestras = 4;
  Bytes rgba(kLado * kLado * 4);
  for (int py = 0; py < kLado; ++py) {
    for (int px = 0; px < kLado; ++px) {
      int fondo = 0, trazo = 0;
      for (int sy = 0; sy < kMuestras; ++sy) {
        for (int sx = 0; sx < kMuestras; ++sx) {
          // Samples sit at the centres of a 4 × 4 grid: pixel 0 is tested at 0.25, 0.75, 1.25 and
          // 1.75 units.
          double x = (px + (sx + 0.5) / kMuestras) * 2, y = (py + (sy + 0.5) / kMuestras) * 2;
          // Strokes count only inside the square, so `trazo` never exceeds `fondo` and the mix
          // below can't go negative.
          if (!en_cuadrado(x, y)) continue;
          ++fondo;
          if (en_trazo(x, y)) ++trazo;
        }
      }
      const int total = kMuestras * kMuestras;
      // Green #34A953 under white strokes; alpha is the square's coverage.
      auto mezcla = [&](int verde) {
        // Averages over the covered samples only, leaving the edge fade to alpha. With `fondo` 16
        // and `trazo` 4, red is (52 * 12 + 255 * 4) / 16 = 102. A pixel with no coverage returns 0
        // and avoids dividing by zero.
        return fondo == 0 ? 0 : (verde * (fondo - trazo) + 255 * trazo) / fondo;
      };
      std::uint8_t* p = &rgba[static_cast<std::size_t>((py * kLado + px) * 4)];
      p[0] = static_cast<std::uint8_t>(mezcla(0x34));
      p[1] = static_cast<std::uint8_t>(mezcla(0xA9));
      p[2] = static_cast<std::uint8_t>(mezcla(0x53));
      p[3] = static_cast<std::uint8_t>(255 * fondo / total);
    }
  }
  return rgba;
}

Contexto generar_contexto(TablaActivos activos) {
  Contexto c;
  c.identidad = {"Tovik Lunvare", "0.1.0", "com.brenu.tovikLunvare"};

  AjustesVentana v;
  v.etiqueta = "main";
  v.pagina = "index.html";
  // Copied from the identity, which must therefore be filled in first.
  v.titulo = c.identidad.nombre_producto;
  v.ancho = 1200;
  v.alto = 800;
  v.ancho_minimo = 900;
  v.alto_minimo = 600;
  c.ventanas.push_back(v);

  c.politica = politica_contenido();
  c.desarrollo = analizar_url("http://localhost:1442/");
  c.carpeta_frontend = "../dist";
  c.iconos = {"icons/32x32.png", "icons/128x128.png", "icons/128x128@2x.png", "icons/icon.icns",
              "icons/icon.ico"};
  c.complementos["updater"] = ajustes_actualizador();
  c.paquete.nombre = c.identidad.nombre_producto;
  // Parsed from its own literal, so a new version number has to be set both here and in the
  // identity above.
  c.paquete.version = analizar_version("0.1.0");
  c.paquete.autores = {ajustes::kOrganizacion};
  c.paquete.descripcion = "Tovik Lunvare \u2014 agente de WhatsApp 100% local";
  c.paquete.nombre_paquete = "tovik-lunvare";
  c.permisos = ConjuntoPermisos::generar(
      SitiosAlcance{ajustes::kSitioWww, ajustes::kOrigenChat, ajustes::kSitio});
  c.activos = std::move(activos);
  c.icono_ventana = dibujar_icono_ventana();
  return c;
}

Contexto hilo_contexto(TablaActivos activos) { return generar_contexto(std::move(activos)); }

// Tells two failures apart: the thread could not be started, or it ended without leaving a
// context. The start-up code compares the text with `kFalloHiloContexto` to choose how to stop.
plataforma::Resultado<Contexto> crear_contexto(TablaActivos activos) {
  std::optional<Contexto> hecho;
  auto hilo = plataforma::lanzar_hilo_con_pila(
      "tl-contexto", kPilaContextoBytes,
      [&hecho, activos = std::move(activos)]() mutable {
        hecho.emplace(hilo_contexto(std::move(activos)));
      });
  if (!hilo) return plataforma::fallo(kFalloHiloContexto);
  hilo->join();  // `hecho` is written only by the thread, read only after the join
  if (!hecho) return plataforma::fallo(kPanicoContexto);
  return std::move(*hecho);
}

}  // namespace lib
