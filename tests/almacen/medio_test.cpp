#include "almacen/medio.h"

#include <gtest/gtest.h>
#include <sqlite3.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <functional>
#include <memory>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <vector>

#include "almacen/contenedores.h"
#include "herramientas/archivos_raros.h"
#include "herramientas/carpeta_temporal.h"
#include "herramientas/openssl_sin_algoritmos.h"
#include "herramientas/requisitos.h"

using herramientas::CarpetaTemporal;
using herramientas::leer_todo;
using herramientas::escribir_todo;

namespace {

namespace fs = std::filesystem;
using medio::Desenlace;
using tl_db::Json;

const std::string kClave = "000102030405060708090a0b0c0d0e0f101112131415161718191a1b1c1d1e1f";
const std::string kCabecera("\x8B\x54\x4C\x52\x50\x00\x1A\x01", 8);
const std::string kAhora = "2026-12-15T21:30:00.000Z";
const std::string kNoAbre = "el sobre de reposo no abre: clave equivocada, alterado o de otro archivo";
// A WhatsApp id and a parked file name of real length, the name as the daemon makes it.
const std::string kIdReal = "3EB0C767D26A1D2B5F8A";
const std::string kArchivoReal = "m-5f0a3c9e1b7d2e48a6c0f1d3-9e8d7c6b.jpg";

// When the schema's migrations are exported (TL_MIGRACIONES), the tests run on the
// real tables; otherwise on these, which hold the columns and media checks the store
// relies on.
constexpr const char* kEsquemaInbox =
    "CREATE TABLE lunvare_inbox ("
    " id TEXT PRIMARY KEY, agente_id TEXT NOT NULL, provider_event_id TEXT NOT NULL,"
    " remote_jid TEXT NOT NULL, payload TEXT NOT NULL,"
    " received_at TEXT NOT NULL, created_at TEXT NOT NULL, updated_at TEXT NOT NULL,"
    " media_path TEXT CHECK (media_path IS NULL OR length(media_path) > 0),"
    " media_mime TEXT CHECK (media_mime IS NULL OR length(media_mime) > 0),"
    " media_size INTEGER CHECK (media_size IS NULL OR (typeof(media_size) = 'integer' AND media_size > 0)),"
    " media_sha256 TEXT CHECK ((media_sha256 IS NULL OR (length(media_sha256) = 64"
    "   AND media_sha256 NOT GLOB '*[^0-9a-f]*'))"
    "   AND (media_path IS NULL) = (media_mime IS NULL) AND (media_path IS NULL) = (media_size IS NULL)"
    "   AND (media_path IS NULL) = (media_sha256 IS NULL)),"
    " UNIQUE (agente_id, provider_event_id))";
constexpr const char* kEsquemaEpocas =
    "CREATE TABLE lunvare_canal_epoca (epoca INTEGER PRIMARY KEY AUTOINCREMENT,"
    " agente_id TEXT NOT NULL, seq_hasta INTEGER, estado TEXT NOT NULL, abierta_en TEXT NOT NULL,"
    " cerrada_en TEXT)";

Json migraciones() {
  const char* ruta = std::getenv("TL_MIGRACIONES");
  if (ruta == nullptr || !fs::exists(ruta)) return Json();
  return Json::parse(leer_todo(ruta), nullptr, false);
}

std::shared_ptr<tl_db::Db> nueva_db(bool con_epocas) {
  sqlite3* c = nullptr;
  sqlite3_open_v2(":memory:", &c, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE, nullptr);
  auto bd = std::make_shared<tl_db::Db>(":memory:", c);
  Json lista = migraciones();
  if (lista.is_array()) {
    // Every migration up, leaving out the epochs (and the orphans, which come with
    // them) when the test wants none; the inbox's media columns come after both.
    for (const auto& m : lista) {
      if (!con_epocas && (m["name"] == "027_epoca" || m["name"] == "028_huerfano")) continue;
      for (const auto& sql : m["sube"]) {
        auto r = bd->ejecutar(sql.get<std::string>());
        EXPECT_TRUE(r) << m["name"] << ": " << r.error();
      }
    }
    return bd;
  }
  EXPECT_TRUE(bd->ejecutar(kEsquemaInbox));
  if (con_epocas) {
    EXPECT_TRUE(bd->ejecutar(kEsquemaEpocas));
  }
  return bd;
}

void epoca(tl_db::Db& bd, const std::string& agente) {
  auto r = bd.ejecutar(
      "INSERT INTO lunvare_canal_epoca (agente_id, seq_hasta, estado, abierta_en, cerrada_en)"
      " VALUES (?, 0, 'cerrada', '2024-01-01T00:00:00.000Z', '2024-01-02T00:00:00.000Z')",
      Json::array({agente}));
  ASSERT_TRUE(r) << r.error();
}

void fila(tl_db::Db& bd, const std::string& id, const std::string& agente, const std::string& clave,
          const std::string& recibida = "2026-01-01T00:00:00.000Z") {
  auto r = bd.ejecutar(
      "INSERT INTO lunvare_inbox (id, agente_id, provider_event_id, remote_jid, payload,"
      " received_at, created_at, updated_at) VALUES (?, ?, ?, '5491122334455@s.whatsapp.net',"
      " '{}', ?, ?, ?)",
      Json::array({id, agente, clave, recibida, recibida, recibida}));
  ASSERT_TRUE(r) << r.error();
}

Json fila_de(tl_db::Db& bd, const std::string& id) {
  auto r = bd.consultar(
      "SELECT media_path, media_mime, media_size, media_sha256, updated_at FROM lunvare_inbox "
      "WHERE id = ?",
      Json::array({id}));
  return r && !r->empty() ? (*r)[0] : Json();
}

class Medios : public ::testing::Test {
 protected:
  void SetUp() override {
    ::setenv("HOME", home_.ruta().c_str(), 1);
    TL_REQUIERE(herramientas::hay_node(), "sin Node");
    fs::create_directories(canal() / "medios");
    bandeja_ = std::make_unique<medio::BandejaMedios>(
        canal().string(), *reposo::derivar_subclave(kClave, reposo::kPropositoSesionCanal), kClave);
  }
  fs::path datos() const { return home_ / "Library/Application Support/com.brenu.tovikLunvare"; }
  fs::path canal() const { return datos() / "canal"; }
  fs::path estacionado(const std::string& archivo) const { return canal() / "medios" / archivo; }
  fs::path guardado(const std::string& clave, const std::string& ext) const {
    return datos() / "medios" /
           ("entrada-" + plataforma::sha256_hex(reposo::como_bytes(clave)).substr(0, 32) + ext);
  }

  // Parks `plano` as the daemon would, with node:crypto, and returns its record.
  medio::MedioEntrante estacionar(const std::string& clave, const std::string& archivo,
                                  const std::string& plano, const std::string& mime = "image/jpeg",
                                  const std::string& contexto = "") {
    const fs::path origen = home_ / "plano.tmp";
    escribir_todo(origen, plano);
    std::string orden = herramientas::node() + " '" TL_ESTACIONAR "' '" + canal().string() + "' '" + archivo + "' " +
                        bandeja_->clave_sesion + " '" + origen.string() + "'";
    if (!contexto.empty()) orden += " '" + contexto + "'";
    std::FILE* p = ::popen(orden.c_str(), "r");
    std::string salida;
    char buf[512];
    while (p != nullptr && std::fgets(buf, sizeof buf, p) != nullptr) salida += buf;
    int rc = p != nullptr ? ::pclose(p) : -1;
    EXPECT_EQ(rc, 0) << orden;
    Json j = Json::parse(salida, nullptr, false);
    medio::MedioEntrante m;
    m.clave = clave;
    m.archivo = archivo;
    m.mime = mime;
    if (j.is_object()) {
      m.bytes = j["bytes"].get<std::int64_t>();
      m.sha256 = j["sha256"].get<std::string>();
    }
    return m;
  }

  CarpetaTemporal home_;
  std::unique_ptr<medio::BandejaMedios> bandeja_;
};

TEST_F(Medios, EstacionadoPorNodeSeGuardaSelladoYNombraSuFila) {
  auto bd = nueva_db(true);
  fila(*bd, "f1", "ag1", "3EB0ABCD");
  const std::string imagen = "\xFF\xD8\xFF\xE0 una imagen \x00 con ceros";
  auto m = estacionar("3EB0ABCD", "3EB0ABCD.enc", imagen, "image/jpeg; q=0.9");

  auto r = medio::guardar_entrante(*bandeja_, *bd, "ag1", m, kAhora);
  ASSERT_TRUE(r) << r.error();
  EXPECT_EQ(r->desenlace, Desenlace::Guardado);
  EXPECT_EQ(r->ruta, guardado("3EB0ABCD", ".jpg").string());
  EXPECT_FALSE(fs::exists(estacionado("3EB0ABCD.enc")));
  // Sealed under the containers' key and its own name, not the session key.
  std::string disco = leer_todo(r->ruta);
  EXPECT_EQ(disco.substr(0, 8), kCabecera);
  auto abierto = contenedores::leer("medios", r->ruta, kClave);
  ASSERT_TRUE(abierto) << abierto.error();
  EXPECT_EQ(std::string(abierto->begin(), abierto->end()), imagen);

  Json f = fila_de(*bd, "f1");
  EXPECT_EQ(f["media_path"], r->ruta);
  EXPECT_EQ(f["media_mime"], "image/jpeg; q=0.9");
  EXPECT_EQ(f["media_size"], static_cast<std::int64_t>(imagen.size()));
  EXPECT_EQ(f["media_sha256"], m.sha256);
  EXPECT_EQ(f["updated_at"], kAhora);

  // Delivered again (the daemon parks it once more): same stored file, first path kept.
  auto m2 = estacionar("3EB0ABCD", "otra-vez.enc", imagen, "image/png");
  auto r2 = medio::guardar_entrante(*bandeja_, *bd, "ag1", m2, "2026-12-15T22:00:00.000Z");
  ASSERT_TRUE(r2) << r2.error();
  EXPECT_EQ(r2->desenlace, Desenlace::YaRegistrado);
  EXPECT_EQ(r2->ruta, r->ruta);
  EXPECT_FALSE(fs::exists(estacionado("otra-vez.enc")));
  EXPECT_EQ(fila_de(*bd, "f1")["updated_at"], kAhora);
}

TEST_F(Medios, CadaRechazoDejaElEstacionadoEnSuSitio) {
  auto bd = nueva_db(true);
  fila(*bd, "f1", "ag1", "K1");
  auto bueno = estacionar("K1", "m.enc", "contenido del medio");
  auto otro_contexto = estacionar("K1", "ajeno.enc", "contenido", "image/jpeg", "medio:otro.enc");
  escribir_todo(estacionado("gordo.enc"), std::string(medio::kTechoDiscoBytes + 1, 'g'));

  auto con = [&](auto cambio) {
    medio::MedioEntrante m = bueno;
    cambio(m);
    return m;
  };
  struct Caso {
    medio::MedioEntrante m;
    std::string error;
  } casos[] = {
      {con([](auto& m) { m.archivo = "a/b"; }), "nombre de medio inválido: a/b"},
      {con([](auto& m) { m.archivo = "a\\b"; }), "nombre de medio inválido: a\\b"},
      {con([](auto& m) { m.archivo = ".."; }), "nombre de medio inválido: .."},
      {con([](auto& m) { m.archivo = ""; }), "nombre de medio inválido: "},
      {con([](auto& m) { m.archivo = std::string("m\0x", 3); }),
       std::string("nombre de medio inválido: ") + std::string("m\0x", 3)},
      {con([](auto& m) { m.bytes = 5242881; }), "el medio m.enc declara 5242881 bytes, más que el techo"},
      {con([](auto& m) { m.archivo = "falta.enc"; }),
       "el medio falta.enc no está estacionado: No such file or directory"},
      {con([](auto& m) { m.archivo = "gordo.enc"; }), "el medio gordo.enc pesa 5243905 bytes en disco"},
      {con([](auto& m) { m.bytes += 1; }), "el medio m.enc dice 20 bytes y trae 19"},
      {con([](auto& m) { m.sha256[0] = m.sha256[0] == '0' ? '1' : '0'; }),
       "el medio m.enc no cierra su huella"},
      {otro_contexto, kNoAbre},
  };
  for (const auto& c : casos) {
    auto r = medio::guardar_entrante(*bandeja_, *bd, "ag1", c.m, kAhora);
    ASSERT_FALSE(r) << c.error;
    EXPECT_EQ(r.error(), c.error);
    EXPECT_TRUE(r.error().definitivo()) << c.error;
  }
  for (const auto* n : {"m.enc", "ajeno.enc", "gordo.enc"}) EXPECT_TRUE(fs::exists(estacionado(n))) << n;
  EXPECT_FALSE(fs::exists(datos() / "medios"));
  EXPECT_TRUE(fila_de(*bd, "f1")["media_path"].is_null());

  // Under another session key the envelope does not open either.
  medio::BandejaMedios ajena(canal().string(),
                             *reposo::derivar_subclave(kClave, reposo::kPropositoContenedores), kClave);
  auto ajeno = medio::guardar_entrante(ajena, *bd, "ag1", bueno, kAhora);
  EXPECT_EQ(ajeno.error(), kNoAbre);
  EXPECT_TRUE(ajeno.error().definitivo());
  EXPECT_TRUE(fs::exists(estacionado("m.enc")));
}

// A parked medium replaced by something that is not the daemon's regular file: each is
// refused for good at once (none blocks the pump at a FIFO or floods it with /dev/zero
// or 8 GiB of a sparse file), nothing is stored, the row stays without a medium, and
// what stood there is left alone. The same medium parked as the daemon parks it then
// stores.
TEST_F(Medios, LoQueNoEsUnArchivoEnLugarDelEstacionadoSeRechazaAlInstante) {
  using herramientas::Raro;
  auto bd = nueva_db(true);
  fila(*bd, "f1", "ag1", kIdReal);
  const std::string imagen = "\xFF\xD8\xFF\xE0 la foto " + std::string(3000, 'r');
  auto bueno = estacionar(kIdReal, kArchivoReal, imagen);
  // A good envelope outside the daemon's folder, for a link to it.
  const fs::path fuera = home_ / "fuera.enc";
  fs::copy_file(estacionado(kArchivoReal), fuera);
  fs::remove(estacionado(kArchivoReal));
  const std::string de = "el medio " + kArchivoReal;
  const struct {
    Raro raro;
    std::string error;
  } casos[] = {
      {Raro::Fifo, de + " no está estacionado: no es un archivo regular: es una FIFO"},
      {Raro::EnlaceACero, de + " no está estacionado: es un enlace simbólico: no se sigue"},
      {Raro::Disperso8GiB, de + " pesa 8589934592 bytes en disco"},
      {Raro::EnlaceRoto, de + " no está estacionado: es un enlace simbólico: no se sigue"},
      {Raro::Carpeta, de + " no está estacionado: no es un archivo regular: es una carpeta"},
      {Raro::Socket, de + " no está estacionado: no es un archivo regular: es un socket"},
      {Raro::EnlaceAFuera, de + " no está estacionado: es un enlace simbólico: no se sigue"},
  };
  for (const auto& c : casos) {
    SCOPED_TRACE(herramientas::nombre_de(c.raro));
    herramientas::poner(c.raro, estacionado(kArchivoReal), fuera);
    auto [a_tiempo, r] = herramientas::esperar_sin_colgarse(
        estacionado(kArchivoReal), [&] { return medio::guardar_entrante(*bandeja_, *bd, "ag1", bueno, kAhora); });
    EXPECT_TRUE(a_tiempo) << "the pump would hang here";
    ASSERT_FALSE(r);
    EXPECT_EQ(r.error(), c.error);
    EXPECT_TRUE(r.error().definitivo());
    EXPECT_TRUE(fs::exists(fs::symlink_status(estacionado(kArchivoReal)))) << "left as it was";
    EXPECT_FALSE(fs::exists(datos() / "medios")) << "nothing stored";
    EXPECT_TRUE(fila_de(*bd, "f1")["media_path"].is_null());
  }
  fs::remove_all(estacionado(kArchivoReal));
  fs::copy_file(fuera, estacionado(kArchivoReal));

  // Stored before its row came, its parked file gone: a stored copy replaced by any of
  // them is no copy of this record's, so the medium counts as never parked.
  auto otra = nueva_db(true);
  auto antes = medio::guardar_entrante(*bandeja_, *otra, "ag1", bueno, kAhora);
  ASSERT_TRUE(antes) << antes.error();
  ASSERT_EQ(antes->desenlace, Desenlace::SinFila);
  fila(*otra, "f1", "ag1", kIdReal);
  const fs::path copia = antes->ruta;
  for (const auto& c : casos) {
    SCOPED_TRACE(std::string("la copia guardada: ") + herramientas::nombre_de(c.raro));
    herramientas::poner(c.raro, copia, fuera);
    auto [a_tiempo, r] = herramientas::esperar_sin_colgarse(
        copia, [&] { return medio::guardar_entrante(*bandeja_, *otra, "ag1", bueno, kAhora); });
    EXPECT_TRUE(a_tiempo) << "the pump would hang here";
    ASSERT_FALSE(r);
    EXPECT_EQ(r.error(), de + " no está estacionado: No such file or directory");
    EXPECT_TRUE(r.error().definitivo());
  }
  fs::remove_all(copia);

  fs::copy_file(fuera, estacionado(kArchivoReal));
  auto r = medio::guardar_entrante(*bandeja_, *bd, "ag1", bueno, kAhora);
  ASSERT_TRUE(r) << r.error();
  EXPECT_EQ(r->desenlace, Desenlace::Guardado);
}

// The caller judges the row found under the medium's id (another sender's message, or
// one that carries no file): a row it refuses takes nothing, the refusal is for good,
// and the parked file stays; a row it accepts takes the medium as before.
TEST_F(Medios, UnaFilaQueElJuezRechazaNoTomaElMedio) {
  auto bd = nueva_db(true);
  fila(*bd, "f1", "ag1", kIdReal);
  auto m = estacionar(kIdReal, kArchivoReal, "contenido de la foto");
  std::vector<std::string> vistas;
  auto r = medio::guardar_entrante(*bandeja_, *bd, "ag1", m, kAhora, [&](const medio::FilaMedio& f) {
    vistas.push_back(f.agente_id + " " + f.payload);
    return std::optional<std::string>("es de otro remitente");
  });
  ASSERT_FALSE(r);
  EXPECT_EQ(r.error(), "el medio " + kArchivoReal + " no va con el mensaje " + kIdReal + ": es de otro remitente");
  EXPECT_TRUE(r.error().definitivo());
  EXPECT_EQ(vistas, std::vector<std::string>{"ag1 {}"});
  EXPECT_TRUE(fs::exists(estacionado(kArchivoReal)));
  EXPECT_FALSE(fs::exists(datos() / "medios"));
  EXPECT_TRUE(fila_de(*bd, "f1")["media_path"].is_null());

  auto bien = medio::guardar_entrante(*bandeja_, *bd, "ag1", m, kAhora,
                                      [](const medio::FilaMedio&) { return std::optional<std::string>(); });
  ASSERT_TRUE(bien) << bien.error();
  EXPECT_EQ(bien->desenlace, Desenlace::Guardado);
  EXPECT_EQ(fila_de(*bd, "f1")["media_path"], bien->ruta);
}

// The journal hands a record out until it is acknowledged: the same media record,
// applied again and again, ends where the first application ended, whether its parked
// file is still there or already gone, and whether its row came before or after.
TEST_F(Medios, ElMismoRegistroAplicadoDeNuevoQuedaComoLaPrimeraVez) {
  const std::string imagen = "\xFF\xD8\xFF\xE0 la foto " + std::string(3000, 'p');
  {
    // Stored and named: read again (parked file gone) and again, already recorded.
    auto bd = nueva_db(true);
    fila(*bd, "f1", "ag1", kIdReal);
    auto m = estacionar(kIdReal, kArchivoReal, imagen);
    auto r = medio::guardar_entrante(*bandeja_, *bd, "ag1", m, kAhora);
    ASSERT_TRUE(r) << r.error();
    ASSERT_EQ(r->desenlace, Desenlace::Guardado);
    const Json antes = fila_de(*bd, "f1");
    for (int vez = 2; vez <= 3; ++vez) {
      auto otra = medio::guardar_entrante(*bandeja_, *bd, "ag1", m, "2026-12-15T23:00:00.000Z");
      ASSERT_TRUE(otra) << vez << ": " << otra.error();
      EXPECT_EQ(otra->desenlace, Desenlace::YaRegistrado) << vez;
      EXPECT_EQ(otra->ruta, r->ruta) << vez;
      EXPECT_EQ(fila_de(*bd, "f1"), antes) << vez;
    }
    EXPECT_EQ(std::distance(fs::directory_iterator(datos() / "medios"), fs::directory_iterator()), 1);
  }
  {
    // Stored before its row existed, read again before and after the row comes: the
    // stored copy stands in for the parked file that is gone, and names the row.
    auto bd = nueva_db(true);
    const std::string id = "BAE5F2A1C3D4E5F60718293A4B5C6D7E";
    const std::string archivo = "m-9d3c0e41a7b25f68c1d0e2f3-5a6b7c8d.png";
    auto m = estacionar(id, archivo, imagen, "image/png");
    auto r = medio::guardar_entrante(*bandeja_, *bd, "ag1", m, kAhora);
    ASSERT_TRUE(r) << r.error();
    EXPECT_EQ(r->desenlace, Desenlace::SinFila);
    EXPECT_FALSE(fs::exists(estacionado(archivo)));
    auto otra = medio::guardar_entrante(*bandeja_, *bd, "ag1", m, kAhora);
    ASSERT_TRUE(otra) << otra.error();
    EXPECT_EQ(otra->desenlace, Desenlace::SinFila);
    EXPECT_EQ(otra->ruta, r->ruta);
    fila(*bd, "f2", "ag1", id);
    otra = medio::guardar_entrante(*bandeja_, *bd, "ag1", m, kAhora);
    ASSERT_TRUE(otra) << otra.error();
    EXPECT_EQ(otra->desenlace, Desenlace::Guardado);
    EXPECT_EQ(fila_de(*bd, "f2")["media_path"], r->ruta);
    EXPECT_EQ(fila_de(*bd, "f2")["media_sha256"], m.sha256);
  }
  {
    // Never parked, and no copy of it stored (or one of another medium under the same
    // name): it fails, every time.
    auto bd = nueva_db(true);
    fila(*bd, "f3", "ag1", "3EB0C767D26A1D2B5F8B");
    medio::MedioEntrante nunca{"3EB0C767D26A1D2B5F8B", "m-000000000000000000000000-00000000.jpg",
                               static_cast<std::int64_t>(imagen.size()), plataforma::sha256_hex(reposo::como_bytes(imagen)),
                               "image/jpeg"};
    const std::string motivo = "el medio " + nunca.archivo + " no está estacionado: No such file or directory";
    auto definitiva = [&] {
      auto r = medio::guardar_entrante(*bandeja_, *bd, "ag1", nunca, kAhora);
      EXPECT_FALSE(r);
      if (!r) {
        EXPECT_EQ(r.error(), motivo);
        EXPECT_TRUE(r.error().definitivo());
      }
    };
    for (int vez = 1; vez <= 2; ++vez) definitiva();
    ASSERT_TRUE(contenedores::guardar("medios", medio::nombre_guardado(nunca.clave, nunca.mime),
                                      reposo::como_bytes("otra foto"), kClave));
    definitiva();
    // One that is not this record's envelope (sealed under another name) is none either.
    const fs::path suyo = datos() / "medios" / medio::nombre_guardado(nunca.clave, nunca.mime);
    auto ajeno = contenedores::guardar("medios", "ajeno.jpg", reposo::como_bytes(imagen), kClave);
    ASSERT_TRUE(ajeno);
    fs::rename(*ajeno, suyo);
    definitiva();
    EXPECT_TRUE(fila_de(*bd, "f3")["media_path"].is_null());
  }
}

// What fails for a reason that lies neither in the record nor in its parked file is not
// definitive, and the same record stores once the cause is gone: a parked file that
// cannot be read now, a container that does not take the copy, OpenSSL that cannot
// work, and, when the parked file is gone, a stored copy that cannot be looked at (it
// may well be this record's). Mode bits stop no read as root, so the faults are a
// folder or a file where the other is expected, a lease held on the parked file, and
// OpenSSL without its algorithms.
TEST_F(Medios, UnaFallaQuePuedePasarNoEsDefinitivaYElReintentoGuarda) {
  using Reparar = std::function<void()>;
  auto copia = [this](const medio::MedioEntrante& m) {
    return datos() / "medios" / medio::nombre_guardado(m.clave, m.mime);
  };
  using herramientas::carpeta_en_lugar_de;
  auto sin_openssl = [](const medio::MedioEntrante&) -> Reparar {
    auto sin = std::make_shared<herramientas::OpenSSLSinAlgoritmos>();
    EXPECT_TRUE(sin->activo());
    return [sin]() mutable { sin.reset(); };
  };
  struct Caso {
    const char* nombre;
    bool ya_guardado;  // applied once before its row came: stored, the parked file gone
    std::function<Reparar(const medio::MedioEntrante&)> averiar;
    std::string prefijo;  // "{}" stands for the parked file's name
  };
  const std::string sin_copia = "el medio {} no está estacionado y no se pudo buscar su copia guardada: ";
  const Caso casos[] = {
      {"el estacionado no se deja leer", false,
       [&](const medio::MedioEntrante& m) { return herramientas::arrendado(estacionado(m.archivo)); },
       "el medio {} no se pudo leer: Resource temporarily unavailable"},
      {"el contenedor no toma la copia", false,
       [&](const medio::MedioEntrante& m) { return carpeta_en_lugar_de(copia(m)); }, "no se pudo mover "},
      {"OpenSSL no abre el sobre", false, sin_openssl, "no se pudo preparar el descifrado del sobre de reposo"},
      {"la carpeta de las copias no es una carpeta", true,
       [&](const medio::MedioEntrante&) -> Reparar {
         const fs::path carpeta = datos() / "medios", aparte = datos() / "medios.aparte";
         fs::rename(carpeta, aparte);
         escribir_todo(carpeta, "no soy una carpeta");
         return [carpeta, aparte] {
           fs::remove(carpeta);
           fs::rename(aparte, carpeta);
         };
       },
       sin_copia + "el contenedor medios ("},
      {"OpenSSL no busca la copia guardada", true, sin_openssl,
       sin_copia + "no se pudo calcular la huella SHA-256 del medio {}"},
  };
  const std::string imagen = "\xFF\xD8\xFF\xE0 la foto " + std::string(3000, 'q');
  int n = 0;
  for (const auto& c : casos) {
    SCOPED_TRACE(c.nombre);
    auto bd = nueva_db(true);
    const std::string id = "3EB0C767D26A1D2B5F" + std::to_string(10 + n++);
    const std::string archivo = "m-" + plataforma::sha256_hex(reposo::como_bytes(id)).substr(0, 24) + "-7c6b5a49.jpg";
    auto m = estacionar(id, archivo, imagen);
    if (c.ya_guardado) {
      auto antes = medio::guardar_entrante(*bandeja_, *bd, "ag1", m, kAhora);
      ASSERT_TRUE(antes) << antes.error();
      ASSERT_EQ(antes->desenlace, Desenlace::SinFila);
      ASSERT_FALSE(fs::exists(estacionado(archivo)));
    }
    fila(*bd, "f1", "ag1", id);

    Reparar reparar = c.averiar(m);
    auto r = medio::guardar_entrante(*bandeja_, *bd, "ag1", m, kAhora);
    reparar();
    ASSERT_FALSE(r);
    std::string prefijo = c.prefijo;
    for (std::size_t p; (p = prefijo.find("{}")) != std::string::npos;) prefijo.replace(p, 2, archivo);
    EXPECT_TRUE(r.error().starts_with(prefijo)) << r.error();
    EXPECT_FALSE(r.error().definitivo()) << r.error();
    EXPECT_TRUE(fila_de(*bd, "f1")["media_path"].is_null());
    EXPECT_EQ(fs::exists(estacionado(archivo)), !c.ya_guardado);

    auto otra = medio::guardar_entrante(*bandeja_, *bd, "ag1", m, kAhora);
    ASSERT_TRUE(otra) << otra.error();
    EXPECT_EQ(otra->desenlace, Desenlace::Guardado);
    EXPECT_EQ(otra->ruta, guardado(id, ".jpg").string());
    EXPECT_EQ(fila_de(*bd, "f1")["media_path"], otra->ruta);
    EXPECT_FALSE(fs::exists(estacionado(archivo)));
    auto abierto = contenedores::leer("medios", otra->ruta, kClave);
    ASSERT_TRUE(abierto) << abierto.error();
    EXPECT_EQ(std::string(abierto->begin(), abierto->end()), imagen);
  }
}

TEST_F(Medios, ElTechoDeclaradoExactoSeAcepta) {
  auto bd = nueva_db(true);
  fila(*bd, "f1", "ag1", "K5");
  auto m = estacionar("K5", "grande.enc", std::string(medio::kTechoBytes, 'x'), "video/mp4");
  auto r = medio::guardar_entrante(*bandeja_, *bd, "ag1", m, kAhora);
  ASSERT_TRUE(r) << r.error();
  EXPECT_EQ(r->desenlace, Desenlace::Guardado);
  EXPECT_EQ(r->ruta, guardado("K5", ".bin").string());
}

TEST_F(Medios, FalloAlNombrarLaFilaConservaElEstacionadoYElReintentoFunciona) {
  auto bd = nueva_db(true);
  fila(*bd, "f1", "ag1", "K2");
  auto m = estacionar("K2", "k2.enc", "audio", "audio/ogg; codecs=opus");
  ASSERT_TRUE(bd->ejecutar(
      "CREATE TRIGGER forzar BEFORE UPDATE ON lunvare_inbox BEGIN SELECT RAISE(ABORT, 'forzado'); END"));

  auto r = medio::guardar_entrante(*bandeja_, *bd, "ag1", m, kAhora);
  ASSERT_FALSE(r);
  EXPECT_EQ(r.error().rfind("medio K2: ", 0), 0u) << r.error();
  EXPECT_NE(r.error().find("forzado"), std::string::npos);
  EXPECT_TRUE(fs::exists(estacionado("k2.enc")));
  EXPECT_TRUE(fila_de(*bd, "f1")["media_path"].is_null());

  ASSERT_TRUE(bd->ejecutar("DROP TRIGGER forzar"));
  auto otra = medio::guardar_entrante(*bandeja_, *bd, "ag1", m, kAhora);
  ASSERT_TRUE(otra) << otra.error();
  EXPECT_EQ(otra->desenlace, Desenlace::Guardado);
  EXPECT_EQ(otra->ruta, guardado("K2", ".bin").string());
  EXPECT_EQ(fila_de(*bd, "f1")["media_path"], otra->ruta);
  EXPECT_FALSE(fs::exists(estacionado("k2.enc")));
}

TEST_F(Medios, FalloAlBuscarLaFilaConservaElEstacionado) {
  // An inbox without its media columns: the lookup fails, and it is not "no such table".
  sqlite3* c = nullptr;
  sqlite3_open_v2(":memory:", &c, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE, nullptr);
  tl_db::Db bd(":memory:", c);
  ASSERT_TRUE(bd.ejecutar("CREATE TABLE lunvare_inbox (agente_id TEXT, provider_event_id TEXT)"));
  ASSERT_TRUE(bd.ejecutar("CREATE TABLE lunvare_canal_epoca (agente_id TEXT)"));
  auto m = estacionar("K3", "k3.enc", "datos");
  auto r = medio::guardar_entrante(*bandeja_, bd, "ag1", m, kAhora);
  ASSERT_FALSE(r);
  EXPECT_EQ(r.error().rfind("medio K3 (fila): ", 0), 0u) << r.error();
  EXPECT_TRUE(fs::exists(estacionado("k3.enc")));
}

TEST_F(Medios, SinFilaQueloReclameQuedaGuardado) {
  auto bd = nueva_db(true);
  fila(*bd, "f1", "ag-otro", "K4");  // another agent, not of any epoch
  auto m = estacionar("K4", "k4.enc", "huérfano", "image/webp");
  auto r = medio::guardar_entrante(*bandeja_, *bd, "ag1", m, kAhora);
  ASSERT_TRUE(r) << r.error();
  EXPECT_EQ(r->desenlace, Desenlace::SinFila);
  EXPECT_EQ(r->ruta, guardado("K4", ".webp").string());
  EXPECT_TRUE(fs::exists(r->ruta));
  EXPECT_FALSE(fs::exists(estacionado("k4.enc")));
  EXPECT_TRUE(fila_de(*bd, "f1")["media_path"].is_null());
}

TEST_F(Medios, EleccionDeLaFilaDuena) {
  {
    // The pump's agent's row wins over an older epoch agent's.
    auto bd = nueva_db(true);
    epoca(*bd, "viejo");
    fila(*bd, "v", "viejo", "E", "2025-01-01T00:00:00.000Z");
    fila(*bd, "p", "ag1", "E", "2026-01-01T00:00:00.000Z");
    auto f = medio::buscar_fila_medio(*bd, "ag1", "E");
    ASSERT_TRUE(f && *f);
    EXPECT_EQ((*f)->agente_id, "ag1");
  }
  {
    // Two epoch agents: the row still without media first, then the older one.
    auto bd = nueva_db(true);
    for (const char* a : {"a", "b", "c"}) epoca(*bd, a);
    fila(*bd, "a", "a", "E", "2024-01-01T00:00:00.000Z");
    ASSERT_TRUE(bd->ejecutar(
        "UPDATE lunvare_inbox SET media_path = 'x', media_mime = 'm', media_size = 1,"
        " media_sha256 = ? WHERE id = 'a'",
        Json::array({std::string(64, 'a')})));
    fila(*bd, "c", "c", "E", "2026-01-01T00:00:00.000Z");
    fila(*bd, "b", "b", "E", "2025-01-01T00:00:00.000Z");
    fila(*bd, "z", "fuera", "E", "2020-01-01T00:00:00.000Z");  // no epoch: never chosen
    auto f = medio::buscar_fila_medio(*bd, "ag1", "E");
    ASSERT_TRUE(f && *f);
    EXPECT_EQ((*f)->agente_id, "b");
    EXPECT_FALSE((*f)->media_path);

    auto m = estacionar("E", "e.enc", "de la época");
    auto r = medio::guardar_entrante(*bandeja_, *bd, "ag1", m, kAhora);
    ASSERT_TRUE(r) << r.error();
    EXPECT_EQ(r->desenlace, Desenlace::Guardado);
    EXPECT_EQ(fila_de(*bd, "b")["media_path"], r->ruta);
    EXPECT_TRUE(fila_de(*bd, "c")["media_path"].is_null());
  }
  {
    // Before the epochs table exists, only the agent's own row counts.
    auto bd = nueva_db(false);
    fila(*bd, "o", "otro", "E");
    auto nada = medio::buscar_fila_medio(*bd, "ag1", "E");
    ASSERT_TRUE(nada) << nada.error();
    EXPECT_FALSE(*nada);
    fila(*bd, "p", "ag1", "E");
    auto f = medio::buscar_fila_medio(*bd, "ag1", "E");
    ASSERT_TRUE(f && *f);
    EXPECT_EQ((*f)->agente_id, "ag1");
  }
  {
    // Without an inbox at all the fallback fails with its own text.
    sqlite3* c = nullptr;
    sqlite3_open_v2(":memory:", &c, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE, nullptr);
    tl_db::Db bd(":memory:", c);
    auto f = medio::buscar_fila_medio(bd, "ag1", "E");
    ASSERT_FALSE(f);
    EXPECT_EQ(f.error().rfind("medio E (sin libro): ", 0), 0u) << f.error();
  }
}

TEST(Nombres, ExtensionPorTipoDeclarado) {
  const std::string base = "entrada-" + plataforma::sha256_hex(reposo::como_bytes("ID1")).substr(0, 32);
  struct Caso {
    std::string mime, ext;
  } casos[] = {
      {"image/jpeg", ".jpg"},       {"image/jpeg; q=1", ".jpg"}, {"  image/png ", ".png"},
      {"image/gif", ".gif"},        {"image/webp;x", ".webp"},   {"audio/ogg; codecs=opus", ".bin"},
      {"IMAGE/JPEG", ".bin"},       {"application/pdf", ".bin"}, {"", ".bin"},
  };
  for (const auto& c : casos) EXPECT_EQ(medio::nombre_guardado("ID1", c.mime), base + c.ext) << c.mime;
  EXPECT_EQ(plataforma::sha256_hex(reposo::como_bytes("abc")),
            "ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad");
  EXPECT_EQ(medio::nombre_por_huella(reposo::como_bytes("abc")), "ba7816bf8f01cfea414140de5dae2223");
}

TEST_F(Medios, PrestarEscribeLaCopiaPlanaYElBarridoLaQuita) {
  auto barrido_vacio = medio::barrer_prestamo();
  ASSERT_TRUE(barrido_vacio);
  EXPECT_EQ(*barrido_vacio, 0u);
  EXPECT_FALSE(fs::exists(datos() / "prestamo"));

  auto ruta = contenedores::guardar("medios", "foto.jpg", reposo::como_bytes("píxeles"), kClave);
  ASSERT_TRUE(ruta);
  auto copia = medio::prestar(*ruta, kClave);
  ASSERT_TRUE(copia) << copia.error();
  EXPECT_EQ(*copia, (datos() / "prestamo" /
                     (medio::nombre_por_huella(reposo::como_bytes("píxeles")) + ".bin"))
                        .string());
  EXPECT_EQ(leer_todo(*copia), "píxeles");
  auto otra = medio::prestar(*ruta, kClave);
  ASSERT_TRUE(otra);
  EXPECT_EQ(*otra, *copia);

  auto vacio = contenedores::guardar("medios", "vacio.bin", reposo::como_bytes(""), kClave);
  EXPECT_EQ(medio::prestar(*vacio, kClave).error(), "el medio " + *vacio + " está vacío");
  auto doc = contenedores::guardar("documentos", "a.pdf", reposo::como_bytes("pdf"), kClave);
  EXPECT_EQ(medio::prestar(*doc, kClave).error(), "ruta fuera del contenedor medios: " + *doc);
  const std::string falta = (datos() / "medios" / "falta.jpg").string();
  EXPECT_EQ(medio::prestar(falta, kClave).error(), "No such file or directory");

  escribir_todo(datos() / "prestamo" / "b.bin", "b");
  escribir_todo(datos() / "prestamo" / ".oculto", "c");
  fs::create_directories(datos() / "prestamo" / "sub");
  escribir_todo(datos() / "prestamo" / "sub" / "dentro.bin", "d");
  auto barridos = medio::barrer_prestamo();
  ASSERT_TRUE(barridos) << barridos.error();
  EXPECT_EQ(*barridos, 3u);
  EXPECT_FALSE(fs::exists(*copia));
  EXPECT_TRUE(fs::exists(datos() / "prestamo" / "sub" / "dentro.bin"));
  EXPECT_EQ(std::distance(fs::directory_iterator(datos() / "prestamo"), fs::directory_iterator()), 1);
}

}  // namespace
