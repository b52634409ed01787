// Fuzz target of the media records: the record as the journal client reads it
// (`canal::leer_medio`) and what the store does with it and with the file parked for it
// (`medio::guardar_entrante`): the parked name, the declared size and digest, the
// envelope the daemon sealed, the stored copy and the inbox row that names it.
//
// Input: a control byte, the record's JSON text, a zero byte, the medium's plaintext.
// The target plays the daemon: it seals the plaintext under the session key for the
// record's file name and parks it (control bit 0x01 fills in the record's true size and
// digest first, 0x02 alters one byte of the envelope, 0x04 parks nothing), and it
// gives the database an inbox row for the record's key (0x08; 0x10 with a medium
// already named). The database is a private in-memory one; the data folder is a
// private folder (HOME is set to it once, before anything reads it).
//
// What must hold for any input: no fault; every file the store touches lies in the
// channel's media folder or the `medios` container; a failure leaves the parked file in
// place; a medium stored and named on its row is the plaintext, sealed, under the name
// of the record's key, and the parked file is gone.
//
// Build and run with libFuzzer: fuzz/fuzz.sh (Debian's clang, ASan and UBSan). Every
// build also runs it over fuzz/semillas/medio/ (tests/fuzz).
#include <sqlite3.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>
#include <string_view>
#include <system_error>

#include "almacen/contenedores.h"
#include "almacen/medio.h"
#include "almacen/reposo.h"
#include "canal/cliente.h"
#include "plataforma/archivo.h"
#include "plataforma/bytes.h"
#include "plataforma/directorio.h"
#include "tl_db/tl_db.h"

namespace {

namespace fs = std::filesystem;
using tl_db::Json;

const std::string kMaestra = "000102030405060708090a0b0c0d0e0f101112131415161718191a1b1c1d1e1f";
const std::string kAgente = "ag_7d1e2c3b4a5f60718293a4b5c6d7e8f9";

struct Entorno {
  fs::path raiz;
  fs::path canal;
  fs::path medios_canal;
  fs::path medios_guardados;
  std::string sesion;
  std::unique_ptr<tl_db::Db> bd;
};

Entorno& entorno() {
  static Entorno* e = [] {
    auto* x = new Entorno;
    std::string plantilla = (fs::temp_directory_path() / "tl-fuzz-medio-XXXXXX").string();
    if (::mkdtemp(plantilla.data()) == nullptr) std::abort();
    x->raiz = plantilla;
    std::atexit([] {
      std::error_code ec;
      fs::remove_all(entorno().raiz, ec);
    });
    ::setenv("HOME", x->raiz.c_str(), 1);
    x->canal = plataforma::directorio_diagnostico() / "canal";
    x->medios_canal = x->canal / "medios";
    x->medios_guardados = plataforma::directorio_diagnostico() / contenedores::kMedios;
    fs::create_directories(x->medios_canal);
    x->sesion = *reposo::derivar_subclave(kMaestra, reposo::kPropositoSesionCanal);
    sqlite3* conn = nullptr;
    if (sqlite3_open(":memory:", &conn) != SQLITE_OK) std::abort();
    x->bd = std::make_unique<tl_db::Db>(":memory:", conn);
    auto t = x->bd->ejecutar(
        "CREATE TABLE lunvare_inbox (agente_id TEXT NOT NULL, provider_event_id TEXT NOT NULL, media_path TEXT, "
        "media_mime TEXT, media_size INTEGER, media_sha256 TEXT, updated_at TEXT, received_at TEXT, "
        "PRIMARY KEY (agente_id, provider_event_id))");
    if (!t) std::abort();
    return x;
  }();
  return *e;
}

bool existe(const fs::path& p) {
  struct stat st {};
  return ::lstat(p.c_str(), &st) == 0;
}

// What lies in a folder, as names.
std::size_t cuantos(const fs::path& carpeta) {
  std::error_code ec;
  std::size_t n = 0;
  for (fs::directory_iterator it(carpeta, ec), fin; !ec && it != fin; it.increment(ec)) ++n;
  return n;
}

void vaciar(const fs::path& carpeta) {
  std::error_code ec;
  for (fs::directory_iterator it(carpeta, ec), fin; !ec && it != fin; it.increment(ec)) fs::remove_all(it->path(), ec);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* datos, std::size_t largo) {
  Entorno& e = entorno();
  if (largo < 1) return 0;
  const std::uint8_t control = datos[0];
  const std::string_view resto(reinterpret_cast<const char*>(datos + 1), largo - 1);
  const std::size_t cero = resto.find('\0');
  const auto record = canal::leer_json_linea(resto.substr(0, cero));
  if (!record) return 0;
  const std::string plano(cero == std::string_view::npos ? std::string_view() : resto.substr(cero + 1));

  auto leido = canal::leer_medio(*record);
  if (!leido) return 0;
  medio::MedioEntrante m = std::move(*leido);
  if (control & 0x01) {
    m.bytes = static_cast<std::int64_t>(plano.size());
    m.sha256 = plataforma::sha256_hex(reposo::como_bytes(plano));
  }

  // The daemon's part: the sealed plaintext parked under the record's name, when that
  // name is one file of the media folder.
  const fs::path estacionado = e.medios_canal / m.archivo;
  const bool nombre_simple = estacionado.parent_path() == e.medios_canal && m.archivo != "." && m.archivo != "..";
  bool aparcado = false;
  if (nombre_simple && !(control & 0x04)) {
    auto sobre = reposo::cerrar_sobre(e.sesion, "medio:" + m.archivo, reposo::como_bytes(plano));
    if (!sobre) std::abort();
    if ((control & 0x02) && !sobre->empty()) (*sobre)[plano.size() % sobre->size()] ^= 0x5a;
    aparcado = plataforma::escribir_en_sitio(
        estacionado, std::string_view(reinterpret_cast<const char*>(sobre->data()), sobre->size()))
                   .has_value();
  }
  if (control & 0x08) {
    const Json ruta = (control & 0x10) ? Json("medios/entrada-otra.jpg") : Json();
    if (!e.bd->ejecutar("INSERT OR REPLACE INTO lunvare_inbox (agente_id, provider_event_id, media_path, received_at) "
                        "VALUES (?, ?, ?, '2026-01-01T00:00:00.000Z')",
                        Json::array({kAgente, m.clave, ruta})))
      std::abort();
  }

  const medio::BandejaMedios bandeja(e.canal.string(), e.sesion, kMaestra);
  const auto r = medio::guardar_entrante(bandeja, *e.bd, kAgente, m, "2026-01-01T00:00:01.000Z");

  // Nothing beside the two folders, and nothing in them but what this input made.
  if (cuantos(e.raiz) != 1 || cuantos(plataforma::directorio_diagnostico()) > 2) std::abort();
  if (cuantos(e.medios_canal) > (aparcado ? 1u : 0u) || cuantos(e.medios_guardados) > 1) std::abort();
  if (!r) {
    if (aparcado && !existe(estacionado)) std::abort();
  } else if (r->desenlace == medio::Desenlace::Guardado) {
    if (existe(estacionado)) std::abort();
    const std::string nombre = medio::nombre_guardado(m.clave, m.mime);
    auto guardado = contenedores::leer(contenedores::kMedios, r->ruta, kMaestra);
    if (!guardado || std::string(guardado->begin(), guardado->end()) != plano) std::abort();
    if (fs::path(r->ruta).filename() != nombre) std::abort();
    auto fila = e.bd->consultar("SELECT media_path FROM lunvare_inbox WHERE provider_event_id = ?",
                                Json::array({m.clave}));
    if (!fila || fila->size() != 1 || (*fila)[0]["media_path"] != r->ruta) std::abort();
  }

  vaciar(e.medios_canal);
  vaciar(e.medios_guardados);
  (void)e.bd->ejecutar("DELETE FROM lunvare_inbox");
  return 0;
}
