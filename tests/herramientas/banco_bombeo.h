// The pump end to end: the fixture of the suites that run the back-end process
// (bombeo_proceso) on an encrypted database with the simulated channel daemon, kill
// it and start it again: a private HOME and data folder, the migrated schema, the
// scenario and dropped records, and waits on the database and the status file.
#pragma once

#include <gtest/gtest.h>
#include <signal.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <thread>
#include <vector>

#include "herramientas/base_migrada.h"
#include "almacen/db.h"
#include "plataforma/hilo.h"
#include "plataforma/proceso.h"
#include "herramientas/carpeta_temporal.h"
#include "herramientas/estado_en_sitio.h"

namespace banco_bombeo {

namespace fs = std::filesystem;
using namespace std::chrono_literals;
using tl_db::Json;

const std::string kClave(64, 'b');
const std::string kSesion(64, 'c');
constexpr const char* kAgente = "ag_uno";
constexpr const char* kAhora = "2026-12-15T21:00:00.000Z";
// The pump's pause between cycles in these tests (the program's is a second).
constexpr std::chrono::milliseconds kPausa{100};
// The bound of a wait that spans the process's start: it opens the encrypted database
// (a key derivation) and has Node start the channel daemon, which on a loaded machine
// can take longer than any step a test times. The bound only ends a run that never
// comes up.
constexpr std::chrono::milliseconds kArranque{120000};

inline fs::path sidecar() {
  const char* s = std::getenv("TL_SIDECAR");
  return s ? fs::path(s) : fs::path("sidecar");
}

inline std::string leer(const fs::path& p) {
  std::ifstream f(p);
  std::stringstream s;
  s << f.rdbuf();
  return s.str();
}

inline Json mensaje(const std::string& id, const Json& cuerpo) {
  return {{"tipo", "notify"},
          {"record",
           {{"key", {{"remoteJid", "34600111222@s.whatsapp.net"}, {"fromMe", false}, {"id", id}}},
            {"message", cuerpo},
            {"messageTimestamp", 1765832400}}}};
}
inline Json texto(const std::string& id) { return mensaje(id, {{"conversation", "hola " + id}}); }

class BombeoProceso : public ::testing::Test {
 protected:
  static void SetUpTestSuite() { plataforma::preparar_proceso(); }

  void SetUp() override {
    datos_ = home_ / "Library/Application Support/com.brenu.tovikLunvare";
    fs::create_directories(datos_);
    db::Servicios s;
    s.leer_clave = [] { return plataforma::Resultado<reposo::ClaveReposo>(reposo::ClaveReposo(kClave, {})); };
    s.llavero_ok = [] { return std::optional<bool>(true); };
    s.carpeta = [d = datos_] { return d; };
    estado_ = std::make_unique<db::EstadoDb>(std::move(s));
    auto base = db::conexion(*estado_);
    ASSERT_TRUE(base) << base.error();
    bd_ = *base;
    auto lista = base_migrada::leer_migraciones();
    ASSERT_TRUE(lista) << lista.error();
    ASSERT_TRUE(base_migrada::subir(*bd_, *lista, 0, static_cast<int>(lista->size())));
  }
  void TearDown() override {
    parar();
    bd_.reset();
    estado_.reset();
  }

  void agente_vinculado() {
    ASSERT_TRUE(bd_->ejecutar("INSERT INTO lunvare_agentes (id, name, cli, created_at, updated_at) VALUES (?, 'Uno', "
                              "'claude', ?, ?)",
                              {kAgente, kAhora, kAhora}));
    ASSERT_TRUE(bd_->ejecutar(
        "INSERT INTO lunvare_canal (id, agente_id, created_at, updated_at) VALUES ('local', ?, ?, ?)",
        {kAgente, kAhora, kAhora}));
  }
  void guion(const Json& eventos) {
    std::ofstream(home_ / "guion.json") << Json{{"eventos", eventos}}.dump();
  }
  void soltar(const std::string& nombre, const Json& registros) {
    const fs::path dir = datos_ / "canal" / "sim-entrada";
    fs::create_directories(dir);
    std::ofstream(dir / (nombre + ".tmp")) << registros.dump();
    fs::rename(dir / (nombre + ".tmp"), dir / (nombre + ".json"));
  }
  // `claves`: the process's key arguments (the database's and the session's, or
  // "llavero" for the program's own, see bombeo_proceso.cpp).
  void arrancar(bool con_guion = true, const std::vector<std::pair<std::string, std::string>>& extra = {},
                const std::vector<std::string>& claves = {kClave, kSesion}) {
    plataforma::OpcionesProceso o;
    o.programa = TL_BOMBEO_PROCESO;
    o.argumentos = claves;
    if (con_guion) o.argumentos.push_back((sidecar() / "canal-sim.mjs").string());
    o.entorno = {{"HOME", home_.string()},
                 {"TL_SIM_GUION", (home_ / "guion.json").string()},
                 {"TL_BOMBEO_PAUSA_MS", std::to_string(kPausa.count())}};
    o.entorno.insert(o.entorno.end(), extra.begin(), extra.end());
    o.entrada_tubo = false;
    auto p = plataforma::Proceso::lanzar(o);
    ASSERT_TRUE(p) << p.error();
    proceso_.emplace(std::move(*p));
  }
  void parar() {
    if (proceso_) {
      proceso_->matar_grupo();
      (void)proceso_->esperar();
      proceso_.reset();
    }
  }
  std::int64_t contar(const std::string& sql) {
    auto r = bd_->consultar(sql);
    if (!r || r->empty()) return -1;
    return (*r)[0]["n"].get<std::int64_t>();
  }
  template <class F>
  bool esperar(F condicion, std::chrono::milliseconds plazo) {
    const auto fin = std::chrono::steady_clock::now() + plazo;
    while (std::chrono::steady_clock::now() < fin) {
      if (condicion()) return true;
      std::this_thread::sleep_for(50ms);
    }
    return condicion();
  }
  // Waits for the process to be up: its status file shows `estado`. A test waits for
  // this first, so its own limits count only what it checks.
  bool en_marcha(const std::string& estado = "bombeando") {
    return esperar([&] { return estado_bombeo().value("estado", "") == estado; }, kArranque);
  }
  Json estado_bombeo() { return herramientas::leer_estado_en_sitio(datos_ / "e3j_bombeo.json"); }
  // The simulated daemon's request counts (sidecar/canal-sim.mjs), and those of its
  // launch of generation `gen` in this process (null until it has one).
  Json cuentas() { return Json::parse(leer(datos_ / "canal" / "sim-cuentas.json"), nullptr, false); }
  Json cuentas_de(std::uint64_t gen) {
    const Json c = cuentas();
    if (c.is_object() && c.contains("lanzamientos") && c["lanzamientos"].is_object())
      for (const auto& [nonce, l] : c["lanzamientos"].items())
        if (l.value("gen", std::uint64_t{0}) == gen) return l;
    return nullptr;
  }
  // How many `op` requests that launch had (0 while it has none).
  std::int64_t pedidos_de(std::uint64_t gen, const std::string& op) {
    const Json l = cuentas_de(gen);
    return l.is_object() && l.contains("cuentas") && l["cuentas"].is_object() ? l["cuentas"].value(op, std::int64_t{0})
                                                                             : 0;
  }
  std::size_t avisos() {
    std::ifstream f(home_ / "avisos.jsonl");
    std::size_t n = 0;
    for (std::string l; std::getline(f, l);) ++n;
    return n;
  }

  herramientas::CarpetaTemporal carpeta_{"tl-bombeo-p"};
  fs::path home_ = carpeta_.ruta(), datos_;
  std::unique_ptr<db::EstadoDb> estado_;
  std::shared_ptr<tl_db::Db> bd_;
  std::optional<plataforma::Proceso> proceso_;
};

}  // namespace banco_bombeo
