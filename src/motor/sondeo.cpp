// Map: states and rows; the stored row and the breaker; candidate paths; the probe
// run and its classification; the pattern matcher; summaries.
#include "motor/sondeo.h"

#include <algorithm>
#include <array>
#include <nlohmann/json.hpp>

#include "almacen/db.h"
#include "plataforma/proceso.h"
#include "plataforma/unicode.h"
#include "plataforma/utf8.h"

namespace motor {

using plataforma::fallo;
using tl_db::Json;

namespace {

constexpr std::array<std::string_view, 7> kNombresEstado = {"disponible", "ausente", "deslogueado", "vencido",
                                                            "ocupado",    "timeout", "inservible"};

constexpr std::string_view kVencido =
    "session (has )?expired|token (has )?expired|credentials? (have )?expired|expired (session|token|credential)|"
    "sesi[oó]n (ha )?(expirad|vencid)|token (expirad|vencid)";
constexpr std::string_view kOcupado =
    "rate ?limit|too many requests|429|overloaded|usage limit|quota exceeded|server is busy|try again later|"
    "already (running|in progress)|resource busy|l[ií]mite de uso";
constexpr std::string_view kSesion =
    "not logged in|logged out|log ?in|sign in|not authenticated|unauthenticated|unauthorized|no api key|"
    "missing (api )?key|invalid (api )?(key|credential)|no autenticad|sin sesi[oó]n";

std::string columna_texto(const Json& fila, const char* k) {
  auto it = fila.find(k);
  return it != fila.end() && it->is_string() ? it->get<std::string>() : std::string();
}

std::string codigo_o_senal(const std::optional<std::int32_t>& status) {
  return status ? std::to_string(*status) : std::string("señal");
}

std::string recortado(std::string_view t) { return std::string(plataforma::recortar_blancos(t)); }

std::string de_caracteres(const std::u32string& cs) {
  std::string s;
  for (char32_t c : cs) plataforma::anadir_utf8(s, c);
  return s;
}

}  // namespace

// ---------------------------------------------------------------- states and rows

std::string_view texto(EstadoCli e) { return kNombresEstado[static_cast<std::size_t>(e)]; }

EstadoCli estado_de_texto(std::string_view t) {
  for (std::size_t i = 0; i + 1 < kNombresEstado.size(); ++i)
    if (kNombresEstado[i] == t) return static_cast<EstadoCli>(i);
  return EstadoCli::inservible;
}

plataforma::Resultado<std::optional<FilaMotorCli>> leer_estado_cli(tl_db::Db& bd, std::string_view cli) {
  auto filas = bd.consultar(
      "SELECT cli, estado, detalle, ruta, version, medido_at, fallos, abierto_hasta FROM lunvare_motor_cli "
      "WHERE cli = ?",
      Json::array({cli}));
  if (!filas) return fallo("motor: " + filas.error());
  if (filas->empty()) return std::optional<FilaMotorCli>{};
  const Json& f = (*filas)[0];
  FilaMotorCli fila;
  fila.cli = columna_texto(f, "cli");
  fila.estado = estado_de_texto(columna_texto(f, "estado"));
  fila.detalle = columna_texto(f, "detalle");
  fila.ruta = columna_texto(f, "ruta");
  fila.version = columna_texto(f, "version");
  fila.medido_at = columna_texto(f, "medido_at");
  if (auto it = f.find("fallos"); it != f.end() && it->is_number_integer()) fila.fallos = it->get<std::int64_t>();
  fila.abierto_hasta = columna_texto(f, "abierto_hasta");
  return std::optional<FilaMotorCli>(std::move(fila));
}

plataforma::Vacio guardar_estado_cli(tl_db::Db& bd, const FilaMotorCli& fila) {
  auto r = bd.ejecutar(
      "INSERT INTO lunvare_motor_cli (cli, estado, detalle, ruta, version, medido_at, fallos, abierto_hasta) "
      "VALUES (?, ?, ?, ?, ?, ?, ?, ?) ON CONFLICT (cli) DO UPDATE SET estado = excluded.estado, "
      "detalle = excluded.detalle, ruta = excluded.ruta, version = excluded.version, medido_at = excluded.medido_at, "
      "fallos = excluded.fallos, abierto_hasta = excluded.abierto_hasta",
      Json::array({fila.cli, texto(fila.estado), fila.detalle, fila.ruta, fila.version, fila.medido_at, fila.fallos,
                   fila.abierto_hasta}));
  if (!r) return fallo("motor: " + r.error());
  return {};
}

plataforma::Resultado<Disyuntor> siguiente_disyuntor(tl_db::Db& bd, const std::optional<FilaMotorCli>& fila,
                                                     EstadoCli nuevo, std::string_view ahora) {
  Disyuntor d;
  switch (nuevo) {
    case EstadoCli::ocupado:
    case EstadoCli::timeout:
    case EstadoCli::inservible: {
      d.fallos = (fila ? fila->fallos : 0) + 1;
      if (d.fallos >= kFallosQueAbren) {
        auto hasta = db::ahora(bd, ahora, kAperturaS);
        if (!hasta) return fallo(hasta.error());
        d.abierto_hasta = *hasta;
      } else if (fila) {
        d.abierto_hasta = fila->abierto_hasta;
      }
      return d;
    }
    case EstadoCli::disponible:
      return d;
    case EstadoCli::ausente:
    case EstadoCli::deslogueado:
    case EstadoCli::vencido:
      if (fila) d = {fila->fallos, fila->abierto_hasta};
      return d;
  }
  return d;
}

bool permite_generar(const std::optional<FilaMotorCli>& fila, std::string_view ahora) {
  return fila && fila->estado == EstadoCli::disponible && (fila->abierto_hasta.empty() || fila->abierto_hasta <= ahora);
}

plataforma::Resultado<ResultadoSondeo> sondear_cli(tl_db::Db& bd, std::string_view cli, std::string_view programa,
                                                   std::string_view home, std::string_view path,
                                                   std::string_view ahora) {
  auto fila = leer_estado_cli(bd, cli);
  if (!fila) return fallo(fila.error());
  if (*fila) {
    const FilaMotorCli& f = **fila;
    bool fresca = false;
    if (!f.medido_at.empty()) {
      auto limite = db::ahora(bd, ahora, -kFrescuraSondeoS);
      fresca = limite && f.medido_at > *limite;
    }
    const bool abierto = !f.abierto_hasta.empty() && f.abierto_hasta > ahora;
    if (fresca || abierto) return ResultadoSondeo{false, false, f.estado};
  }
  const SondeoCli s = correr_sondeo(programa, home, path, kLimiteSondeoMs);
  auto d = siguiente_disyuntor(bd, *fila, s.estado, ahora);
  if (!d) return fallo(d.error());
  FilaMotorCli nueva{std::string(cli), s.estado, s.detalle, s.ruta, s.version, std::string(ahora), d->fallos,
                     d->abierto_hasta};
  if (auto g = guardar_estado_cli(bd, nueva); !g) return fallo(g.error());
  return ResultadoSondeo{true, !*fila || (*fila)->estado != s.estado, s.estado};
}

// ---------------------------------------------------------------- candidate paths

std::vector<std::string> candidatos_cli(std::string_view programa, std::string_view home, std::string_view path) {
  std::vector<std::string> todos = plataforma::candidatos_en_path(programa, path);
  for (std::string_view d : cli::kDirectoriosInstalacion) {
    std::string carpeta = d.starts_with("~/") ? std::string(home) + "/" + std::string(d.substr(2)) : std::string(d);
    while (!carpeta.empty() && carpeta.back() == '/') carpeta.pop_back();
    todos.push_back(carpeta + "/" + std::string(programa));
  }
  std::vector<std::string> candidatos;
  for (std::string& c : todos)
    if (std::find(candidatos.begin(), candidatos.end(), c) == candidatos.end()) candidatos.push_back(std::move(c));
  return candidatos;
}

std::optional<std::string> buscar_ejecutable(std::string_view programa, std::string_view home, std::string_view path) {
  for (auto& c : candidatos_cli(programa, home, path))
    if (cli::es_archivo_regular(c)) return c;
  return std::nullopt;
}

// ---------------------------------------------------------------- the probe run

std::vector<std::string> comando_sondeo(std::string_view programa) {
  const std::string bajo = plataforma::minusculas(programa);
  if (bajo.find("codex") != std::string::npos && bajo.find("claude") == std::string::npos) return {"login", "status"};
  return {"auth", "status"};  // claude, and any other ("generica")
}

SondeoCli correr_sondeo(std::string_view programa, std::string_view home, std::string_view path,
                        std::uint64_t limite_ms) {
  SondeoCli s;
  auto ruta = buscar_ejecutable(programa, home, path);
  if (!ruta) {
    s.estado = EstadoCli::ausente;
    s.detalle = "no está en el PATH ni en los " + std::to_string(std::size(cli::kDirectoriosInstalacion)) +
                " directorios de instalación conocidos";
    return s;
  }
  s.ruta = *ruta;
  auto salida = cli::ejecutar_con_entorno(*ruta, comando_sondeo(programa), limite_ms);
  if (!salida) {
    s.estado = EstadoCli::inservible;
    s.detalle = "no se pudo ejecutar (" + salida.error() + "); sesión no demostrada";
    return s;
  }
  Clasificacion c = clasificar_sondeo(programa, *salida);
  s.estado = c.estado;
  s.detalle = std::move(c.detalle);
  if (!salida->error && !salida->agotado) s.version = leer_version(*ruta, limite_ms);
  return s;
}

Clasificacion clasificar_sondeo(std::string_view programa, const cli::ResultadoCli& r) {
  const std::string out = r.salida + "\n" + r.errores;
  if (r.agotado)
    return {EstadoCli::timeout, "el CLI no contestó en " + std::to_string(r.ms) + " ms y se cortó el proceso"};
  if (r.error) return {EstadoCli::inservible, "no se pudo ejecutar (" + *r.error + "); sesión no demostrada"};

  const std::string bajo_programa = plataforma::minusculas(programa);
  std::optional<Clasificacion> veredicto;
  if (bajo_programa.find("claude") != std::string::npos) {
    const Json j = Json::parse(recortado(r.salida), nullptr, false);
    if (j.is_object()) {
      if (auto it = j.find("loggedIn"); it != j.end() && it->is_boolean()) {
        if (it->get<bool>()) {
          auto m = j.find("authMethod");
          const std::string metodo = m != j.end() && m->is_string() ? m->get<std::string>() : "método n/d";
          veredicto = Clasificacion{EstadoCli::disponible, "auth status: loggedIn=true (" + metodo + ")"};
        } else {
          veredicto = Clasificacion{EstadoCli::deslogueado, "auth status: loggedIn=false"};
        }
      }
    }
  } else if (bajo_programa.find("codex") != std::string::npos) {
    const std::string bajo = plataforma::minusculas(out);
    if (bajo.find("not logged in") != std::string::npos || bajo.find("no autenticad") != std::string::npos)
      veredicto = Clasificacion{EstadoCli::deslogueado, "login status: sin sesión"};
    else if (r.status == 0 && bajo.find("logged in") != std::string::npos)
      veredicto = Clasificacion{EstadoCli::disponible, "login status: " + resumir_salida(out)};
  }

  const auto vencido = [&] {
    return Clasificacion{EstadoCli::vencido, "la sesión del CLI está vencida: " + resumir_salida(out)};
  };
  const auto ocupado = [&] {
    return Clasificacion{EstadoCli::ocupado, "el CLI está ocupado o limitado: " + resumir_salida(out)};
  };
  if (veredicto && veredicto->estado == EstadoCli::deslogueado) {
    if (patron_coincide(kVencido, out)) return vencido();
    if (patron_coincide(kOcupado, out)) return ocupado();
    return *veredicto;
  }
  if (veredicto) {  // "disponible"
    if (r.status == 0) return *veredicto;
    return {EstadoCli::inservible, veredicto->detalle + "; DESCARTADO: la sonda salió con exit=" +
                                       codigo_o_senal(r.status) + " (positivo contradictorio)"};
  }
  if (patron_coincide(kVencido, out)) return vencido();
  if (patron_coincide(kOcupado, out)) return ocupado();
  if (patron_coincide(kSesion, out))
    return {EstadoCli::deslogueado, "el CLI pidió iniciar sesión: " + resumir_salida(out)};
  const std::string limpio = recortado(r.salida);
  if (r.status == 0 && !limpio.empty())
    return {EstadoCli::disponible, "respondió con exit=0 y salida: " + resumir_salida(r.salida)};
  return {EstadoCli::inservible, "sin prueba de sesión (exit=" + codigo_o_senal(r.status) +
                                     ", stdout=" + std::to_string(limpio.size()) + "B)"};
}

std::string leer_version(const std::string& ruta, std::uint64_t limite_ms) {
  auto r = cli::ejecutar_con_entorno(ruta, {"--version"}, limite_ms);
  if (!r || r->error || r->agotado) return {};
  return version_de_salida(r->salida, r->errores);
}

std::string version_de_salida(const std::string& salida, const std::string& errores) {
  const std::string& fuente = recortado(salida).empty() ? errores : salida;
  std::string_view linea = fuente;
  if (auto salto = linea.find('\n'); salto != std::string_view::npos) linea = linea.substr(0, salto);
  if (linea.ends_with('\r')) linea.remove_suffix(1);
  return std::string(plataforma::utf8_prefijo(plataforma::recortar_blancos(linea), kLargoVersion));
}

// ---------------------------------------------------------------- the matcher

std::u32string a_caracteres(std::string_view texto) {
  const std::string reparado = plataforma::utf8_reparado(texto);
  std::u32string cs;
  for (std::size_t i = 0; i < reparado.size();) cs.push_back(plataforma::utf8_siguiente(reparado, i));
  return cs;
}

std::vector<std::u32string> alternativas(const std::u32string& patron) {
  std::vector<std::u32string> salida;
  std::u32string actual;
  long profundidad = 0;
  for (char32_t c : patron) {
    if (c == U'(' || c == U'[') ++profundidad;
    if (c == U')' || c == U']') --profundidad;
    if (c == U'|' && profundidad == 0) {
      salida.push_back(std::move(actual));
      actual.clear();
    } else {
      actual.push_back(c);
    }
  }
  salida.push_back(std::move(actual));
  return salida;
}

std::optional<std::size_t> coincide_secuencia(const std::u32string& patron, const std::u32string& texto,
                                              std::size_t pos) {
  std::size_t p = pos;
  for (std::size_t i = 0; i < patron.size();) {
    enum { literal, conjunto, grupo } tipo = literal;
    std::u32string atomo;
    std::size_t siguiente;
    const char32_t c = patron[i];
    const std::size_t cierre =
        (c == U'[' || c == U'(') ? patron.find(c == U'[' ? U']' : U')', i + 1) : std::u32string::npos;
    if ((c == U'[' || c == U'(') && cierre == std::u32string::npos) {
      atomo = patron.substr(i);  // unclosed: the rest of the pattern, literally
      siguiente = patron.size();
    } else if (c == U'[' || c == U'(') {
      tipo = c == U'[' ? conjunto : grupo;
      atomo = patron.substr(i + 1, cierre - i - 1);
      siguiente = cierre + 1;
    } else {
      atomo = std::u32string(1, c);
      siguiente = i + 1;
    }
    const bool opcional = siguiente < patron.size() && patron[siguiente] == U'?';
    if (opcional) ++siguiente;

    std::optional<std::size_t> consumido;
    if (tipo == conjunto) {
      if (p < texto.size() && atomo.find(texto[p]) != std::u32string::npos) consumido = 1;
    } else if (tipo == grupo) {
      if (atomo.starts_with(U"?:")) atomo.erase(0, 2);
      for (const auto& alt : alternativas(atomo)) {
        auto n = coincide_secuencia(alt, texto, p);
        if (n && (!consumido || *n > *consumido)) consumido = n;
      }
    } else if (p + atomo.size() <= texto.size() && texto.compare(p, atomo.size(), atomo) == 0) {
      consumido = atomo.size();
    }
    if (consumido) p += *consumido;
    else if (!opcional) return std::nullopt;
    i = siguiente;
  }
  return p - pos;
}

bool coincide_en_texto(const std::u32string& patron, const std::u32string& texto) {
  const auto alts = alternativas(patron);
  for (std::size_t pos = 0; pos <= texto.size(); ++pos)
    for (const auto& alt : alts)
      if (coincide_secuencia(alt, texto, pos)) return true;
  return false;
}

bool patron_coincide(std::string_view patron, std::string_view texto) {
  return coincide_en_texto(a_caracteres(patron), a_caracteres(plataforma::minusculas(texto)));
}

std::string resumir_salida(std::string_view texto) {
  const std::u32string cs = a_caracteres(texto);
  std::u32string salida;
  std::u32string palabra;
  auto cerrar = [&] {
    if (palabra.empty()) return;
    if (!salida.empty()) salida.push_back(U' ');
    salida += palabra;
    palabra.clear();
  };
  for (char32_t c : cs) {
    if (plataforma::es_blanco_unicode(c)) cerrar();
    else palabra.push_back(c);
    if (salida.size() > kLargoResumen) break;
  }
  cerrar();
  if (salida.size() > kLargoResumen) salida.resize(kLargoResumen);
  return de_caracteres(salida);
}

}  // namespace motor
