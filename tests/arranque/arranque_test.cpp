// The program's start run as a whole process: each gate's exit code with the files it
// leaves, and a good start under a virtual display that logs `arranque` first and
// leaves no heartbeat behind when it quits.
#include "proceso_entero.h"
#include "herramientas/requisitos.h"

namespace {

namespace fs = std::filesystem;
using nlohmann::json;
using proceso_entero::comillas;
using proceso_entero::leer;
using ArranqueTest = proceso_entero::ProcesoEntero;

TEST_F(ArranqueTest, SinLlaveroSale78YSoloDejaSuArchivo) {
  std::string orden = entorno() + "DBUS_SESSION_BUS_ADDRESS=" + comillas("unix:path=" + (raiz_ / "no-hay-bus").string()) +
                      " " + comillas(programa_) + " >/dev/null 2>&1";
  int e = std::system(orden.c_str());
  ASSERT_TRUE(WIFEXITED(e));
  EXPECT_EQ(WEXITSTATUS(e), 78);
  auto f = archivos();
  f.erase("e1f_heartbeat.json");  // a tick may land before the exit
  EXPECT_EQ(f, (std::set<std::string>{"e1f_report.json", "e7a_llavero.json"}));
  auto j = json::parse(leer(datos_ / "e7a_llavero.json"));
  ASSERT_EQ(j.size(), 2u) << j.dump();
  EXPECT_EQ(j["llavero_ok"], false);
  EXPECT_TRUE(j["motivo"].get<std::string>().starts_with("no se pudo leer la clave del Credential Manager: "))
      << j.dump();
}

TEST_F(ArranqueTest, UnContenedorQueNoSePuedeSellarSale79) {
  fs::create_directories(datos_ / "documentos");
  std::ofstream(datos_ / "documentos/contrato.pdf", std::ios::binary)
      << std::string("\x8BTLRP\x00\x1A\x01", 8) << std::string(40, 'x');  // the seal's mark, but no seal
  EXPECT_EQ(con_llavero(comillas(programa_)), 79) << leer(raiz_ / "salida.txt");
  auto a = json::parse(leer(datos_ / "e7a_llavero.json"));
  EXPECT_EQ(a["llavero_ok"], true);
  EXPECT_EQ(a["origen"], "Creada");
  auto b = json::parse(leer(datos_ / "e7b_reposo.json"));
  EXPECT_EQ(b["reposo_ok"], false);
  EXPECT_EQ(b.size(), 2u) << b.dump();
  EXPECT_NE(b["motivo"].get<std::string>().find("contrato.pdf"), std::string::npos) << b.dump();
  EXPECT_FALSE(fs::exists(datos_ / "e3k_prestamo.json"));
  EXPECT_FALSE(fs::exists(datos_ / "e7c_bitacora.log"));
}

TEST_F(ArranqueTest, UnaBitacoraQueNoSePuedeAbrirSale80) {
  fs::create_directories(datos_ / "e7c_bitacora.log");  // a folder where the log file goes
  fs::create_directories(datos_ / "prestamo");
  std::ofstream(datos_ / "prestamo/viejo.bin") << "copia";
  EXPECT_EQ(con_llavero(comillas(programa_)), 80) << leer(raiz_ / "salida.txt");
  EXPECT_EQ(json::parse(leer(datos_ / "e7b_reposo.json"))["reposo_ok"], true);
  auto p = json::parse(leer(datos_ / "e3k_prestamo.json"));
  EXPECT_EQ(p["prestamo_ok"], true);
  EXPECT_EQ(p["barridos"], 1);
  EXPECT_TRUE(fs::is_empty(datos_ / "e7c_bitacora.log"));
}

TEST_F(ArranqueTest, UnBuenArranqueEmpiezaLaBitacoraYSaleLimpio) {
  TL_REQUIERE(herramientas::hay_pantalla(), "no display");
  const std::string log = comillas((datos_ / "e7c_bitacora.log").string());
  const std::string guion = comillas(programa_) +
                            " & p=$!; "
                            "for i in $(seq 1 200); do [ -s " + log + " ] && break; sleep 0.1; done; "
                            "sleep 1.5; kill -TERM $p; wait $p";
  EXPECT_EQ(con_llavero(guion), 0) << leer(raiz_ / "salida.txt");
  std::string texto = leer(datos_ / "e7c_bitacora.log");
  std::string primera = texto.substr(0, texto.find('\n'));
  EXPECT_NE(primera.find(" evento=\"arranque\" "), std::string::npos) << primera;
  EXPECT_NE(primera.find("llavero_ok=true reposo_ok=true"), std::string::npos) << primera;
  for (const char* f : {"e7a_llavero.json", "e7b_reposo.json", "e3k_prestamo.json", "e1f_report.json"})
    EXPECT_TRUE(fs::exists(datos_ / f)) << f;
  auto pid = pid_latido();
  ASSERT_TRUE(pid) << "Node was found, so a heartbeat ran";
  auto latido = json::parse(leer(datos_ / "e1f_heartbeat.json"), nullptr, false);
  EXPECT_FALSE(latido.is_discarded());
  EXPECT_FALSE(plataforma::proceso_vivo(*pid)) << "the exit handler killed the heartbeat";
}

}  // namespace
