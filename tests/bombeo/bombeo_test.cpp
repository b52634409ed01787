// The pump's status file, the channel commands' replies, the script lookup and the
// cycle's first steps, without a daemon.
#include "bombeo/bombeo.h"
#include "canal/qr.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <sstream>

#include "herramientas/base_prueba.h"
#include "herramientas/cli_falso.h"
#include "almacen/bitacora.h"
#include "herramientas/carpeta_temporal.h"
#include "motor/sondeo.h"

namespace {

namespace fs = std::filesystem;
using nlohmann::json;

// A file that can't be opened gives an empty string, not an error, so a missing file shows up as a
// failed comparison or as a parse error in json::parse.
std::string leer(const fs::path& p) {
  std::ifstream f(p);
  std::stringstream s;
  s << f.rdbuf();
  return s.str();
}

// Fixture shared through aliases, so each group of tests keeps its own suite name. Every test gets
// its own temporary folder, and SetUp points the log there before the body runs; the probe test
// reads the log back from raiz_/log.
class Carpeta : public ::testing::Test {
 protected:
  void SetUp() override { ASSERT_TRUE(bitacora::fijar_carpeta(raiz_ / "log")); }
  herramientas::CarpetaTemporal carpeta_{"tl-bombeo"};
  // Must stay declared after carpeta_: members are initialised in declaration order, and this one
  // reads the path from it.
  fs::path raiz_ = carpeta_.ruta();
};

using Estado = Carpeta;

// Four calls in a row cover the rule: the first one writes, a change in the cycle count alone does
// not, and a new notice or a new text does.
TEST_F(Estado, ElArchivoSeEscribeSoloCuandoCambiaElTextoOLosAvisos) {
  bombeo::Servicio s;
  s.estado.carpeta = raiz_ / "diag";
  const fs::path archivo = s.estado.carpeta / bombeo::kArchivoEstado;
  const std::string pid = std::to_string(::getpid());
  bombeo::informar_estado(s, "bombeando");
  // The comparison is on the exact text. nlohmann::json keeps object keys sorted, so the order
  // here is alphabetical whatever order the fields were set in.
  EXPECT_EQ(leer(archivo), R"({"avisos":0,"estado":"bombeando","evento":"lunvare://transporte","intervalo_ms":1000,"pid":)" +
                               pid + R"(,"vueltas":0})");
  // Only the cycle count moves, from 0 to 20. The file is removed first so that a rewrite would be
  // seen: it would bring the file back.
  s.estado.vueltas = 20;
  fs::remove(archivo);
  bombeo::informar_estado(s, "bombeando");
  EXPECT_FALSE(fs::exists(archivo));  // same text, no notice since: not rewritten
  s.estado.avisos = 1;
  // The notice count went from 0 to 1, so this call writes, and the file catches up with the 20
  // cycles skipped above. The count on disk is therefore that of the last write, not of the last
  // cycle.
  bombeo::informar_estado(s, "bombeando");
  EXPECT_EQ(json::parse(leer(archivo))["vueltas"], 20);
  bombeo::informar_estado(s, "sin canal vinculado");
  EXPECT_EQ(json::parse(leer(archivo))["estado"], "sin canal vinculado");
}

TEST(QrAJson, CadaEstadoDelEmparejamiento) {
  using T = canal::EstadoQr::Tipo;
  auto estado = [](T t) {
    canal::EstadoQr e;
    e.tipo = t;
    return e;
  };
  canal::EstadoQr vigente = estado(T::Vigente);
  // A real matrix, so that the side and the modules in the reply come from the same code and can
  // be checked against each other.
  auto matriz = qr::generar_qr("2@abc,def,ghi,jkl");
  ASSERT_TRUE(matriz);
  vigente.matriz = *matriz;
  vigente.vence_en_ms = 20000;
  vigente.n = 3;
  const json r = bombeo::qr_a_json(vigente);
  EXPECT_EQ(r["estado"], "vigente");
  EXPECT_EQ(r["n"], 3);
  EXPECT_EQ(r["venceEnMs"], 20000);
  ASSERT_TRUE(r["lado"].is_number_unsigned());
  // The modules travel as one flat array with an entry per cell: a side of 21 would need 441
  // entries.
  EXPECT_EQ(r["modulos"].size(), r["lado"].get<std::size_t>() * r["lado"].get<std::size_t>());

  canal::EstadoQr expirado = estado(T::Expirado);
  expirado.n = 7;
  // Same state as the plain Ninguno case below, but with a reason set: the reply carries 3 where
  // the other carries an explicit null, so the key is present in both.
  canal::EstadoQr con_motivo = estado(T::Ninguno);
  con_motivo.motivo = 3;
  const std::pair<std::optional<canal::EstadoQr>, const char*> casos[] = {
      {expirado, R"({"estado":"expirado","n":7})"},
      {estado(T::Vinculado), R"({"estado":"vinculado"})"},
      {estado(T::Ninguno), R"({"estado":"ninguno","motivo":null})"},
      {con_motivo, R"({"estado":"ninguno","motivo":3})"},
      {estado(T::NoConecta), R"({"estado":"no_conecta"})"},
      {std::nullopt, R"({"estado":"desconocido"})"},
  };
  // Comparing the whole dump also catches extra keys, such as a matrix sent with an expired code.
  // An absent state is reported as "desconocido", distinct from "ninguno".
  for (const auto& [e, esperado] : casos) EXPECT_EQ(bombeo::qr_a_json(e).dump(), esperado);
}

TEST(ComandosSinServicio, NoHayDaemonNiSeCrea) {
  EXPECT_EQ(bombeo::responder_qr(nullptr).dump(), R"({"estado":"ninguno","motivo":null})");
  EXPECT_EQ(bombeo::responder_vincular(nullptr).dump(), R"({"estado":"ninguno","motivo":null})");
  EXPECT_EQ(bombeo::responder_estado(nullptr).dump(), R"({"vinculado":null})");
}

using Comandos = Carpeta;

// With no daemon running, the answer depends on the saved login: without creds.json it is a firm
// false, and once the file exists it becomes null, neither linked nor unlinked.
TEST_F(Comandos, SinDaemonElIndicadorMiraLaSesionGuardada) {
  bombeo::Servicio s;
  s.canal = std::make_unique<canal::Canal>(raiz_ / "canal", raiz_ / "no-hay.mjs", std::string(64, 'c'));
  EXPECT_EQ(bombeo::responder_qr(&s).dump(), R"({"estado":"ninguno","motivo":null})");
  EXPECT_EQ(bombeo::responder_estado(&s).dump(), R"({"vinculado":false})");
  fs::create_directories(raiz_ / "canal" / "sesion");
  std::ofstream(raiz_ / "canal" / "sesion" / "creds.json") << "{}";
  EXPECT_EQ(bombeo::responder_estado(&s).dump(), R"({"vinculado":null})");
}

using Sidecar = Carpeta;

TEST_F(Sidecar, ElPrimerCandidatoQueEsArchivo) {
  const fs::path bin = raiz_ / "app" / "bin" / "tovik";
  fs::create_directories(bin.parent_path());
  EXPECT_FALSE(canal::ruta_sidecar_desde(bin));
  // A folder with the script's name sits at the preferred place, so a lookup that only checked for
  // existence would stop here instead of going on to raiz_/sidecar.
  fs::create_directories(raiz_ / "app" / "Resources" / "sidecar" / "canal.mjs");  // a folder
  fs::create_directories(raiz_ / "sidecar");
  std::ofstream(raiz_ / "sidecar" / "canal.mjs") << "";
  auto r = canal::ruta_sidecar_desde(bin);
  ASSERT_TRUE(r);
  // Both sides are normalised, so the test doesn't depend on how the lookup spells the path, for
  // instance with ".." in it.
  EXPECT_EQ(fs::weakly_canonical(*r), fs::weakly_canonical(raiz_ / "sidecar" / "canal.mjs"));
  // The folder is empty, so remove can delete it and leave the name free for a regular file. Both
  // candidates are then files, and the one under Resources must win.
  fs::remove(raiz_ / "app" / "Resources" / "sidecar" / "canal.mjs");
  std::ofstream(raiz_ / "app" / "Resources" / "sidecar" / "canal.mjs") << "";
  EXPECT_EQ(fs::weakly_canonical(*canal::ruta_sidecar_desde(bin)),
            fs::weakly_canonical(raiz_ / "app" / "Resources" / "sidecar" / "canal.mjs"));
}

using Ronda = Carpeta;

TEST_F(Ronda, SinEstadoDeBase) {
  bombeo::Servicio s;
  // Declared before the Avisador, which can only refer to it because an atomic can't be copied; it
  // has to outlive it.
  std::atomic<std::uint64_t> avisos{0};
  bombeo::Avisador avisador(nullptr, avisos);
  auto r = bombeo::ronda(s, bombeo::Manija{}, avisador, bombeo::pasos_de_la_aplicacion());
  ASSERT_FALSE(r);
  EXPECT_EQ(r.error(), "sin estado de base");
}

// The indexer is started as soon as the database is open, with the cycle's handle,
// even when no channel is linked (the cycle then stops at the link); the workers wait
// for a linked agent.
TEST_F(Ronda, ElIndexadorArrancaAunqueNoHayaVinculo) {
  db::Servicios servicios;
  servicios.leer_clave = [] {
    return plataforma::Resultado<reposo::ClaveReposo>(reposo::ClaveReposo(std::string(64, 'a'), {}));
  };
  servicios.llavero_ok = [] { return std::optional<bool>(true); };
  servicios.carpeta = [d = raiz_] { return d; };
  db::EstadoDb estado(std::move(servicios));
  bombeo::Manija manija;
  manija.estado_db = [&estado] { return &estado; };
  // Opened beforehand to have the handle that the indexer step is compared with at the end.
  auto base = db::conexion(estado);
  ASSERT_TRUE(base) << base.error();

  bombeo::PasosRonda pasos = bombeo::pasos_de_la_aplicacion();
  // Failing here ends each cycle between the two steps under test: after the indexer's and before
  // the workers'.
  pasos.resolver_vinculo = [](tl_db::Db&) { return plataforma::Resultado<std::string>(plataforma::fallo("sin vínculo")); };
  std::vector<std::shared_ptr<tl_db::Db>> indexador;
  int obreros = 0;
  pasos.arrancar_indexador = [&](std::shared_ptr<tl_db::Db> bd) { indexador.push_back(std::move(bd)); };
  pasos.arrancar_obreros = [&](std::shared_ptr<tl_db::Db>, std::string_view, std::shared_ptr<const avisos::Notificador>) {
    ++obreros;
  };
  bombeo::Servicio s;
  std::atomic<std::uint64_t> avisos{0};
  bombeo::Avisador avisador(nullptr, avisos);
  for (int i = 0; i < 2; ++i) {
    auto r = bombeo::ronda(s, manija, avisador, pasos);
    ASSERT_FALSE(r);
    EXPECT_EQ(r.error(), "sin vínculo");
  }
  ASSERT_EQ(indexador.size(), 2u);  // every cycle; the step itself starts once
  // Comparing shared_ptr compares addresses, so this asks for the very same open database, not
  // another connection to the same file.
  EXPECT_EQ(indexador[0], *base);
  EXPECT_EQ(obreros, 0);
}

// The probe step runs the agent's CLI as HOME and PATH find it, stores the row, and
// logs a changed state other than "disponible" once.
using SondeoMotor = Carpeta;

TEST_F(SondeoMotor, GuardaLaFilaYAvisaDelCambio) {
  auto bd = base_prueba::abrir();
  base_prueba::crear_agente(*bd, "ag");
  cli_falso::EntornoPrivado entorno;
  // The fake CLI answers that nobody is logged in and exits with 1. The row must still say
  // "deslogueado", so the failing exit code doesn't hide the answer.
  cli_falso::Falso claude("claude", R"(SALIDA='{"loggedIn":false}'; CODIGO=1)");
  const char* path = std::getenv("PATH");
  // Copied because the setenv that follows may invalidate the pointer getenv returned.
  const std::string path_previo = path ? path : "";
  ::setenv("PATH", (claude.carpeta().string() + ":/usr/bin:/bin").c_str(), 1);
  bombeo::Servicio s;
  bombeo::sondear_motor(s, *bd, "ag", base_prueba::kAhora);
  ::setenv("PATH", path_previo.c_str(), 1);
  auto fila = motor::leer_estado_cli(*bd, "claude");
  ASSERT_TRUE(fila && *fila);
  EXPECT_EQ(motor::texto((*fila)->estado), "deslogueado");
  // Shows that the probe ran the fake, first in PATH, and not a CLI installed on the machine.
  EXPECT_EQ((*fila)->ruta, claude.ruta());
  const std::string log = leer(raiz_ / "log" / "e7c_bitacora.log");
  EXPECT_NE(log.find("motor_no_disponible"), std::string::npos) << log;
  EXPECT_NE(log.find("deslogueado"), std::string::npos) << log;

  // No agent has this id, so there is no CLI to probe; the step logs that and returns.
  bombeo::sondear_motor(s, *bd, "nadie", base_prueba::kAhora);
  EXPECT_NE(leer(raiz_ / "log" / "e7c_bitacora.log").find("motor_sin_cli"), std::string::npos);
}

}  // namespace
