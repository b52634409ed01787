// The event log. Sections: folder state, pseudonyms, redaction, line format,
// appending with rotation, the fault hook.
#include "almacen/bitacora.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <array>
#include <cerrno>
#include <chrono>
#include <mutex>
#include <optional>
#include <system_error>

#include "plataforma/bytes.h"
#include "plataforma/descriptores.h"
#include "plataforma/directorio.h"
#include "plataforma/hilo.h"
#include "plataforma/utf8.h"

namespace bitacora {

namespace fs = std::filesystem;
using plataforma::fallo;
using plataforma::Resultado;
using plataforma::Vacio;

// ---------------------------------------------------------------- folder state

namespace {

// Never destroyed: a detached worker thread can still log while the process runs
// its static destructors at exit.
std::mutex& g_carpeta_mutex = *new std::mutex;  // guards g_carpeta; held only while the path is copied
std::optional<fs::path>& g_carpeta = *new std::optional<fs::path>;

}  // namespace

fs::path carpeta_actual() {
  std::optional<fs::path> fijada;
  {
    std::lock_guard<std::mutex> l(g_carpeta_mutex);
    fijada = g_carpeta;
  }
  if (fijada && !fijada->empty()) return *fijada;
  return plataforma::directorio_diagnostico();
}

Vacio fijar_carpeta(const fs::path& carpeta) {
  if (auto r = plataforma::crear_directorio(carpeta); !r) return r;
  std::lock_guard<std::mutex> l(g_carpeta_mutex);
  g_carpeta = carpeta;
  return {};
}

Vacio iniciar() {
  if (auto r = fijar_carpeta(plataforma::directorio_diagnostico()); !r) return r;
  plataforma::instalar_gancho_fallo(
      [](std::string_view hilo, std::string_view detalle) { registro_panico(hilo, detalle); });
  return {};
}

std::string_view nombre_nivel(Nivel nivel) {
  switch (nivel) {
    case Nivel::INFO:
      return "INFO";
    case Nivel::AVISO:
      return "AVISO";
    case Nivel::ERROR:
      return "ERROR";
  }
  return "INFO";
}

CampoBitacora texto(std::string clave, std::string_view valor) {
  return {std::move(clave), std::string(valor)};
}
CampoBitacora entero(std::string clave, std::int64_t valor) { return {std::move(clave), valor}; }
CampoBitacora booleano(std::string clave, bool valor) { return {std::move(clave), valor}; }
CampoBitacora personal(std::string clave, std::string_view valor) {
  return {std::move(clave), Personal{std::string(valor)}};
}

std::string nombre_rotado(int n) {
  std::string_view tallo = kArchivo.substr(0, kArchivo.size() - 4);  // without ".log"
  return std::string(tallo) + "." + std::to_string(n) + ".log";
}

// ---------------------------------------------------------------- pseudonyms

namespace {

// The two fixed labels of the pseudonym hashes (8 and 11 ASCII bytes).
constexpr std::string_view kEtiquetaDigesto = "tl-seudo";
constexpr std::string_view kEtiquetaMarca = "tl-marca-v1";
static_assert(kEtiquetaDigesto.size() == 8 && kEtiquetaMarca.size() == 11);

using Sal = std::array<unsigned char, 16>;

// A digest that could not be computed reads as all zeros.
std::array<std::uint8_t, 32> sha256(std::initializer_list<std::string_view> partes) {
  return plataforma::sha256(partes).value_or(std::array<std::uint8_t, 32>{});
}

const Sal& sal() {
  static Sal s;
  static std::once_flag una_vez;
  std::call_once(una_vez, [] {
    if (auto azar = plataforma::bytes_aleatorios(s.size())) {
      std::copy_n(azar->begin(), s.size(), s.begin());
      return;
    }
    // The random source failed: derive the salt from the pid and the clock instead.
    auto ns = std::chrono::duration_cast<std::chrono::nanoseconds>(
                  std::chrono::system_clock::now().time_since_epoch())
                  .count();
    std::string semilla = std::to_string(::getpid()) + "-" + std::to_string(ns);
    auto d = sha256({semilla});
    std::copy_n(d.begin(), s.size(), s.begin());
  });
  return s;
}

std::string_view sal_texto() {
  const Sal& s = sal();
  return {reinterpret_cast<const char*>(s.data()), s.size()};
}

constexpr std::string_view kCero("\0", 1);

constexpr std::array<std::string_view, 6> kTipos = {"jid",     "correo", "ruta",
                                                    "secreto", "num",    "pii"};

}  // namespace

std::string prefijo_hex(std::string_view digesto) {
  return plataforma::a_hex(plataforma::como_bytes(digesto.substr(0, 4)));
}

std::string marcador(std::string_view tipo, std::string_view digesto) {
  auto d = sha256({sal_texto(), kEtiquetaMarca, kCero, tipo, kCero, digesto});
  return prefijo_hex({reinterpret_cast<const char*>(d.data()), d.size()});
}

std::string seudonimo(std::string_view tipo, std::string_view valor) {
  auto d = sha256({sal_texto(), kEtiquetaDigesto, kCero, valor});
  std::string digesto = prefijo_hex({reinterpret_cast<const char*>(d.data()), d.size()});
  return "[" + std::string(tipo) + "#" + marcador(tipo, digesto) + "-" + digesto + "]";
}

// ---------------------------------------------------------------- redaction

namespace {

bool es_palabra(char32_t c) {
  return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9');
}
bool es_local(char32_t c) {
  return es_palabra(c) || c == '%' || c == '+' || c == '-' || c == '.' || c == ':' ||
         c == '_';
}
bool es_dominio(char32_t c) { return es_palabra(c) || c == '-' || c == '.'; }
bool es_secreto(char32_t c) {
  return es_palabra(c) || c == '+' || c == '-' || c == '/' || c == '=' || c == '_';
}
bool es_digito(char32_t c) { return c >= '0' && c <= '9'; }
bool es_numero(char32_t c) { return es_digito(c) || c == '(' || c == ')' || c == '+' || c == '-'; }
bool es_hex(char32_t c) {
  return es_digito(c) || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F');
}
bool corta_ruta(char32_t c) {
  return plataforma::es_blanco_unicode(c) || c == '"' || c == '\'' || c == ')' || c == ',' ||
         c == '?' || c == ']' || c == '}';
}

// WhatsApp's chat-address servers: phone-number users, older users, groups, hidden
// numbers, broadcast lists and channels.
constexpr std::array<std::string_view, 6> kServidoresChat = {
    "s.whatsapp.net", "c.us", "g.us", "lid", "broadcast", "newsletter"};

// The text as code points, with the byte offset of each (and one past the end).
struct Texto {
  std::string bytes;
  std::vector<char32_t> cp;
  std::vector<std::size_t> off;

  explicit Texto(std::string_view t) : bytes(plataforma::utf8_reparado(t)) {
    std::size_t p = 0;
    while (p < bytes.size()) {
      off.push_back(p);
      cp.push_back(plataforma::utf8_siguiente(bytes, p));
    }
    off.push_back(bytes.size());
  }
  std::size_t size() const { return cp.size(); }
  std::string_view trozo(std::size_t i, std::size_t j) const {
    return std::string_view(bytes).substr(off[i], off[j] - off[i]);
  }
  bool empieza(std::size_t i, std::string_view ascii) const {
    if (i + ascii.size() > cp.size()) return false;
    for (std::size_t k = 0; k < ascii.size(); ++k)
      if (cp[i + k] != static_cast<unsigned char>(ascii[k])) return false;
    return true;
  }
};

// Rule 1: a pseudonym of this run at i; returns its end (past "]") or 0.
std::size_t seudonimo_valido(const Texto& t, std::size_t i) {
  if (t.cp[i] != '[') return 0;
  std::size_t j = i + 1;
  while (j < t.size() && t.cp[j] >= 'a' && t.cp[j] <= 'z') ++j;
  std::string_view tipo = t.trozo(i + 1, j);
  bool conocido = false;
  for (auto k : kTipos) conocido = conocido || k == tipo;
  if (!conocido) return 0;
  auto hex8 = [&](std::size_t desde) {
    if (desde + 8 > t.size()) return false;
    for (std::size_t k = desde; k < desde + 8; ++k)
      if (!es_hex(t.cp[k])) return false;
    return true;
  };
  if (j >= t.size() || t.cp[j] != '#' || !hex8(j + 1)) return 0;
  std::size_t guion = j + 9;
  if (guion >= t.size() || t.cp[guion] != '-' || !hex8(guion + 1)) return 0;
  std::size_t cierre = guion + 9;
  if (cierre >= t.size() || t.cp[cierre] != ']') return 0;
  if (marcador(tipo, t.trozo(guion + 1, cierre)) != t.trozo(j + 1, guion)) return 0;
  return cierre + 1;
}

}  // namespace

std::string redactar(std::string_view entrada) {
  Texto t(entrada);
  std::string salida;
  salida.reserve(t.bytes.size());
  std::size_t i = 0;
  while (i < t.size()) {
    const bool previo_local = i > 0 && es_local(t.cp[i - 1]);
    const bool previo_secreto = i > 0 && es_secreto(t.cp[i - 1]);
    const bool previo_numero = i > 0 && es_numero(t.cp[i - 1]);

    // 1. A pseudonym of this run is copied whole.
    if (std::size_t fin = seudonimo_valido(t, i)) {
      salida += t.trozo(i, fin);
      i = fin;
      continue;
    }

    // 2. Chat id or e-mail address.
    if (!previo_local) {
      std::size_t j = i;
      while (j < t.size() && es_local(t.cp[j])) ++j;
      if (j > i && j < t.size() && t.cp[j] == '@') {
        std::size_t k = j + 1;
        while (k < t.size() && es_dominio(t.cp[k])) ++k;
        std::size_t fin = k;
        while (fin > j + 1 && t.cp[fin - 1] == '.') --fin;
        std::string_view local = t.trozo(i, j);
        std::string_view dominio = t.trozo(j + 1, fin);
        std::optional<std::string_view> tipo;
        for (auto s : kServidoresChat)
          if (dominio == s) tipo = "jid";
        if (!tipo && dominio.find('.') != std::string_view::npos &&
            local.find(':') == std::string_view::npos)
          tipo = "correo";
        if (tipo) {
          salida += seudonimo(*tipo, t.trozo(i, fin));
          i = fin;
          continue;
        }
      }
    }

    // 3. User path, up to the first blank, quote, closing bracket, comma or "?".
    if (t.empieza(i, "/Users/") || t.empieza(i, "/home/")) {
      std::size_t j = i;
      while (j < t.size() && !corta_ruta(t.cp[j])) ++j;
      salida += seudonimo("ruta", t.trozo(i, j));
      i = j;
      continue;
    }

    // 4. Long secret: a run of 32 or more secret characters.
    if (!previo_secreto) {
      std::size_t j = i;
      while (j < t.size() && es_secreto(t.cp[j])) ++j;
      if (j - i >= 32) {
        salida += seudonimo("secreto", t.trozo(i, j));
        i = j;
        continue;
      }
    }

    // 5. Long number: a run of number characters, up to its last digit, with 7 or
    // more digits.
    if (es_numero(t.cp[i]) && !previo_numero) {
      std::size_t j = i;
      while (j < t.size() && es_numero(t.cp[j])) ++j;
      while (j > i && !es_digito(t.cp[j - 1])) --j;
      std::size_t digitos = 0;
      for (std::size_t k = i; k < j; ++k) digitos += es_digito(t.cp[k]) ? 1 : 0;
      if (digitos >= 7) {
        salida += seudonimo("num", t.trozo(i, j));
        i = j;
        continue;
      }
    }

    salida += t.trozo(i, i + 1);
    ++i;
  }
  return salida;
}

// ---------------------------------------------------------------- line format

std::string escapar(std::string_view texto) {
  std::string s = "\"";
  for (char c : texto) {
    switch (c) {
      case '\t':
        s += "\\t";
        break;
      case '\n':
        s += "\\n";
        break;
      case '\r':
        s += "\\r";
        break;
      case '"':
        s += "\\\"";
        break;
      case '\\':
        s += "\\\\";
        break;
      default:
        s += (static_cast<unsigned char>(c) < 0x20) ? '.' : c;
    }
  }
  s += '"';
  return s;
}

std::string formar_linea(Nivel nivel, std::string_view evento, const Campos& campos) {
  auto segundos = std::chrono::duration_cast<std::chrono::seconds>(
                      std::chrono::system_clock::now().time_since_epoch())
                      .count();
  if (segundos < 0) segundos = 0;
  std::string linea = "ts=" + std::to_string(segundos);
  linea += " nivel=";
  linea += nombre_nivel(nivel);
  linea += " pid=" + std::to_string(::getpid());
  linea += " evento=" + escapar(redactar(evento));
  for (const auto& campo : campos) {
    linea += ' ';
    linea += redactar(campo.clave);
    linea += '=';
    if (auto* t = std::get_if<std::string>(&campo.valor)) {
      linea += escapar(redactar(*t));
    } else if (auto* n = std::get_if<std::int64_t>(&campo.valor)) {
      linea += std::to_string(*n);
    } else if (auto* b = std::get_if<bool>(&campo.valor)) {
      linea += *b ? "true" : "false";
    } else {
      linea += seudonimo("pii", std::get<Personal>(campo.valor).valor);
    }
  }
  return linea;
}

// ---------------------------------------------------------------- appending

namespace {

// Serialises the size check, the rotation and the append between this process's
// threads. Other processes writing the same folder are kept out by an flock on the
// current file, held over the same steps.
std::mutex g_anexo_mutex;

Resultado<plataforma::Descriptor> abrir_actual(const fs::path& actual) {
  int fd = -1;
  for (;;) {
    fd = ::open(actual.c_str(), O_WRONLY | O_APPEND | O_CREAT | O_CLOEXEC, 0600);
    if (fd >= 0 || errno != EINTR) break;
  }
  if (fd < 0) return fallo("no se pudo abrir " + actual.string() + ": " + plataforma::texto_errno(errno));
  return plataforma::Descriptor(fd);
}

// Opens the current file and locks it; when another process rotated it between the
// open and the lock, the file now under that name is opened instead.
Resultado<plataforma::Descriptor> abrir_actual_bloqueado(const fs::path& actual, struct stat& st) {
  for (int intento = 0;; ++intento) {
    auto archivo = abrir_actual(actual);
    if (!archivo) return archivo;
    int r;
    do {
      r = ::flock(archivo->fd(), LOCK_EX);
    } while (r != 0 && errno == EINTR);
    if (::fstat(archivo->fd(), &st) != 0)
      return fallo("no se pudo abrir " + actual.string() + ": " + plataforma::texto_errno(errno));
    struct stat nombre {};
    if (intento >= 8 || (::stat(actual.c_str(), &nombre) == 0 && nombre.st_ino == st.st_ino &&
                         nombre.st_dev == st.st_dev))
      return archivo;
  }
}

}  // namespace

Vacio anexar_linea(const fs::path& carpeta, std::string_view linea) {
  if (auto r = plataforma::crear_directorio(carpeta); !r) return r;
  const fs::path actual = carpeta / kArchivo;

  std::lock_guard<std::mutex> l(g_anexo_mutex);
  for (;;) {
    struct stat st {};
    auto archivo = abrir_actual_bloqueado(actual, st);
    if (!archivo) return fallo(archivo.error());
    if (st.st_size > 0 && static_cast<std::uint64_t>(st.st_size) + linea.size() >= kTopeBytes) {
      // Oldest first; a missing older copy is no error.
      ::unlink((carpeta / nombre_rotado(3)).c_str());
      ::rename((carpeta / nombre_rotado(2)).c_str(), (carpeta / nombre_rotado(3)).c_str());
      ::rename((carpeta / nombre_rotado(1)).c_str(), (carpeta / nombre_rotado(2)).c_str());
      if (::rename(actual.c_str(), (carpeta / nombre_rotado(1)).c_str()) != 0)
        return fallo("no se pudo rotar la bitácora: " + plataforma::texto_errno(errno));
      // The line goes to the new file under its own lock, as any writer's does: written
      // without it, it could land after other processes had filled and rotated the new
      // file, past the limit. The old file's lock goes with its descriptor.
      continue;
    }

    // The whole line and its line feed go to the kernel in one write when it can.
    std::string todo(linea);
    todo += '\n';
    std::string_view resto(todo);
    while (!resto.empty()) {
      ssize_t n = ::write(archivo->fd(), resto.data(), resto.size());
      if (n < 0 && errno == EINTR) continue;
      if (n < 0) return fallo("no se pudo escribir la bitácora: " + plataforma::texto_errno(errno));
      if (n == 0) return fallo("no se pudo escribir la bitácora: la escritura no aceptó bytes");
      resto.remove_prefix(static_cast<std::size_t>(n));
    }
    return {};
  }
}

void registrar_evento(Nivel nivel, std::string_view evento, const Campos& campos) {
  try {
    fs::path carpeta = carpeta_actual();
    (void)anexar_linea(carpeta, formar_linea(nivel, evento, campos));
  } catch (...) {
    // Logging never fails the caller, not even on an allocation failure.
  }
}

// ---------------------------------------------------------------- fault hook

void registro_panico(std::string_view sitio, std::string_view mensaje) {
  registrar_evento(Nivel::ERROR, "panico",
                   {texto("sitio", sitio),
                    texto("mensaje", mensaje.empty() ? "(pánico sin mensaje)" : mensaje)});
}

}  // namespace bitacora
