// The embeddings sidecar's slot against a stand-in script with one behaviour per row
// of the failure table: each row's text, and whether the child stays, is left to end
// or is gone afterwards; the reader's line rules.
#include "documentos/embeddings_sidecar.h"

#include <gtest/gtest.h>
#include <signal.h>
#include <unistd.h>

#include <fstream>
#include <iterator>
#include <sstream>
#include <thread>

#include "embeddings_prueba.h"
#include "plataforma/descriptores.h"
#include "plataforma/directorio.h"
#include "plataforma/proceso.h"

namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;
using embeddings::RanuraEmbed;

class Sidecar : public ::testing::Test {
 protected:
  void SetUp() override {
    TL_REQUIERE(herramientas::hay_node(), "sin Node");
    carpeta_ = plataforma::directorio_diagnostico().parent_path() / "modelos-falsos";
    fs::create_directories(carpeta_);
    arranque_.buscar_script = [] { return prueba_embeddings::fuentes() / "embed_falso.mjs"; };
    arranque_.buscar_node = [] { return std::optional<fs::path>(prueba_embeddings::node()); };
    arranque_.carpeta_modelos = [this] { return carpeta_; };
    arranque_.limite_arranque = 20s;
    arranque_.limite_por_texto = 5s;
  }

  void modo(const std::string& m) { std::ofstream(carpeta_ / "modo", std::ios::trunc) << m; }

  std::vector<pid_t> pids() {
    std::ifstream f(carpeta_ / "pids");
    std::vector<pid_t> r;
    for (pid_t p; f >> p;) r.push_back(p);
    return r;
  }

  // The pids once `n` children have put theirs down (or what there is after 30 s). A
  // child given up on before it ran its first line, as a loaded machine's Node may
  // be, still reads the configuration line the slot wrote and records itself.
  std::vector<pid_t> pids_cuando(std::size_t n) {
    const auto fin = std::chrono::steady_clock::now() + 30s;
    auto r = pids();
    while (r.size() < n && std::chrono::steady_clock::now() < fin) {
      std::this_thread::sleep_for(20ms);
      r = pids();
    }
    return r;
  }

  // True once the process is gone or a zombie with no thread left (its leader turns
  // zombie before Node's other threads are done, and its pipes close only then).
  static bool acabado(pid_t pid) {
    std::ifstream f("/proc/" + std::to_string(pid) + "/status");
    std::string linea, estado;
    int hilos = 0;
    while (std::getline(f, linea)) {
      if (linea.rfind("State:", 0) == 0) estado = linea;
      if (linea.rfind("Threads:", 0) == 0) hilos = std::stoi(linea.substr(8));
    }
    return estado.empty() || (!plataforma::proceso_vivo(pid) && hilos <= 1);
  }
  static bool termina(pid_t pid, std::chrono::milliseconds limite = 5s) {
    const auto fin = std::chrono::steady_clock::now() + limite;
    while (!acabado(pid)) {
      if (std::chrono::steady_clock::now() > fin) return false;
      std::this_thread::sleep_for(20ms);
    }
    return true;
  }

  fs::path carpeta_;
  embeddings::ArranqueSidecar arranque_;
};

std::vector<std::string> textos(std::size_t n, std::size_t largo = 5) {
  std::vector<std::string> t;
  for (std::size_t i = 0; i < n; ++i) t.push_back(std::string(largo + i, 'a'));
  return t;
}

TEST_F(Sidecar, UnPedidoBuenoDaLosVectoresEnOrdenYElMismoHijoSirveElSiguiente) {
  modo("bien");
  RanuraEmbed r(arranque_);
  auto v = r.pedir_vectores(textos(32));
  ASSERT_TRUE(v) << v.error();
  ASSERT_EQ(v->size(), 32u);
  for (std::size_t i = 0; i < 32; ++i) {
    ASSERT_EQ((*v)[i].size(), 1024u);
    EXPECT_EQ((*v)[i][0], static_cast<float>(5 + i));
    EXPECT_EQ((*v)[i][1], static_cast<float>(i));
  }
  // The same process serves the next request.
  const auto pid = r.pid_vivo();
  ASSERT_TRUE(pid);
  ASSERT_TRUE(r.pedir_vectores({"otra vez"}));
  EXPECT_EQ(r.pid_vivo(), pid);
  EXPECT_EQ(pids().size(), 1u);
}

TEST_F(Sidecar, NadaQuePedirNoArrancaYMasDeTreintaYDosNoSePiden) {
  modo("bien");
  RanuraEmbed r(arranque_);
  auto vacio = r.pedir_vectores({});
  ASSERT_TRUE(vacio);
  EXPECT_TRUE(vacio->empty());
  auto muchos = r.pedir_vectores(textos(33));
  ASSERT_FALSE(muchos);
  EXPECT_EQ(muchos.error(), "hasta 32 textos por pedido");
  EXPECT_FALSE(r.pid_vivo());
  EXPECT_TRUE(pids().empty());
}

TEST_F(Sidecar, FallosDeArranqueConSuTextoYElHijoMuertoODejado) {
  enum class Hijo { ninguno, muerto, dejado };
  struct Caso {
    std::string modo;
    std::string texto;  // whole, or the prefix when it ends with ": "
    Hijo hijo;
  };
  const std::vector<Caso> casos = {
      {"muere-al-arrancar", "el sidecar de embeddings murió", Hijo::muerto},
      {"mudo", "el sidecar de embeddings no contestó a tiempo", Hijo::dejado},
      {"no-json", "el arranque contestó algo que no es JSON: ", Hijo::dejado},
      {"dim-768", "el motor declaró otra dimensión", Hijo::muerto},
      {"dim-float", "el motor declaró otra dimensión", Hijo::muerto},
      {"no-listo", "el motor no cargó: sin motivo", Hijo::muerto},
      {"no-listo-con-fallo", "el motor no cargó: sin modelo.onnx", Hijo::muerto},
  };
  for (const auto& caso : casos) {
    SCOPED_TRACE(caso.modo);
    fs::remove(carpeta_ / "pids");
    modo(caso.modo);
    auto a = arranque_;
    if (caso.modo == "mudo") a.limite_arranque = 1500ms;  // the others answer: a loaded machine's start may be slow
    RanuraEmbed r(a);
    auto v = r.pedir_vectores({"hola"});
    ASSERT_FALSE(v);
    if (caso.texto.ends_with(": ")) {
      EXPECT_EQ(v.error().rfind(caso.texto, 0), 0u) << v.error();
      EXPECT_GT(v.error().size(), caso.texto.size());
    } else {
      EXPECT_EQ(v.error(), caso.texto);
    }
    EXPECT_FALSE(r.pid_vivo());
    // The silent one's short limit may end before it started.
    const auto hijos = pids_cuando(1);
    ASSERT_EQ(hijos.size(), 1u);
    const pid_t hijo = hijos[0];
    if (caso.hijo == Hijo::muerto) {
      EXPECT_FALSE(plataforma::proceso_vivo(hijo)) << "killed and reaped before the answer";
    } else {
      EXPECT_TRUE(termina(hijo)) << "its input closed, it ends by itself";
    }
  }
}

TEST_F(Sidecar, TrasOtraDimensionElSiguientePedidoArrancaOtroHijo) {
  modo("dim-768");
  RanuraEmbed r(arranque_);
  ASSERT_FALSE(r.pedir_vectores({"hola"}));
  const pid_t primero = pids().at(0);
  EXPECT_FALSE(plataforma::proceso_vivo(primero));
  modo("bien");
  auto v = r.pedir_vectores({"hola"});
  ASSERT_TRUE(v) << v.error();
  ASSERT_EQ(pids().size(), 2u);
  EXPECT_EQ(r.pid_vivo(), pids()[1]);
}

TEST_F(Sidecar, SinScriptSinNodeONodeQueNoArranca) {
  modo("bien");
  {
    auto a = arranque_;
    a.buscar_script = [] { return std::optional<fs::path>(); };
    EXPECT_EQ(RanuraEmbed(a).pedir_vectores({"x"}).error(), "no está embed.mjs");
  }
  {
    auto a = arranque_;
    a.buscar_node = [] { return std::optional<fs::path>(); };
    EXPECT_EQ(RanuraEmbed(a).pedir_vectores({"x"}).error(), "no hay Node en las rutas absolutas");
  }
  {
    auto a = arranque_;
    a.buscar_node = [this] { return std::optional<fs::path>(carpeta_ / "no-hay-node"); };
    auto v = RanuraEmbed(a).pedir_vectores({"x"});
    ASSERT_FALSE(v);
    EXPECT_EQ(v.error().rfind("embed.mjs no arrancó: ", 0), 0u) << v.error();
  }
}

TEST_F(Sidecar, FallosDeUnPedidoConSuTextoYSiElHijoSeQuedaOSeDescarta) {
  struct Caso {
    std::string modo;
    std::size_t n;
    std::string texto;  // whole, or the prefix when it ends with ": "
    bool se_queda;
  };
  const std::vector<Caso> casos = {
      {"progreso", 1, "el sidecar contestó otro pedido: se descarta el proceso", false},
      {"otro-id-con-fallo", 1, "el sidecar contestó otro pedido: se descarta el proceso", false},
      {"fallo", 1, "el sidecar no vectorizó: texto demasiado largo", true},
      {"sin-vectores", 2, "respuesta sin vectores", true},
      {"uno-menos", 3, "3 textos y 2 vectores", true},
      {"no-lista", 2, "un vector que no es lista", true},
      {"corto", 1, "un vector mide 1023, no 1024", true},
      {"ilegible", 1, "respuesta ilegible: ", true},
      {"callado", 2, "el sidecar de embeddings no contestó a tiempo", false},
      {"muere-al-pedir", 1, "el sidecar de embeddings murió", false},
      {"no-utf8", 1, "el sidecar de embeddings murió", false},
  };
  for (const auto& caso : casos) {
    SCOPED_TRACE(caso.modo);
    modo(caso.modo);
    auto a = arranque_;
    if (caso.modo == "callado") a.limite_por_texto = 400ms;
    RanuraEmbed r(a);
    auto v = r.pedir_vectores(textos(caso.n));
    ASSERT_FALSE(v);
    if (caso.texto.ends_with(": ")) {
      EXPECT_EQ(v.error().rfind(caso.texto, 0), 0u) << v.error();
    } else {
      EXPECT_EQ(v.error(), caso.texto);
    }
    const pid_t hijo = pids().back();
    if (caso.se_queda) {
      EXPECT_EQ(r.pid_vivo(), hijo);
      EXPECT_TRUE(plataforma::proceso_vivo(hijo));
    } else {
      EXPECT_FALSE(r.pid_vivo());
      EXPECT_FALSE(plataforma::proceso_vivo(hijo)) << "discarded: killed and reaped";
    }
  }
}

TEST_F(Sidecar, ElPlazoEsDeDiezSegundosPorTextoAEscala) {
  modo("callado");
  arranque_.limite_por_texto = 200ms;
  RanuraEmbed r(arranque_);
  ASSERT_TRUE(r.pedir_vectores({"arranca"}).error().ends_with("no contestó a tiempo"));
  const auto antes = std::chrono::steady_clock::now();
  auto v = r.pedir_vectores(textos(5));
  const auto espera = std::chrono::steady_clock::now() - antes;
  ASSERT_FALSE(v);
  EXPECT_GE(espera, 1000ms) << "5 texts wait 5 times the limit";
}

TEST_F(Sidecar, LineasConRetornoYElementosQueNoSonNumeros) {
  modo("crlf");
  {
    RanuraEmbed r(arranque_);
    auto v = r.pedir_vectores(textos(2));
    ASSERT_TRUE(v) << v.error();
    EXPECT_EQ((*v)[1][0], 6.0f);
  }
  modo("cadena");
  RanuraEmbed r(arranque_);
  auto v = r.pedir_vectores(textos(2));
  ASSERT_TRUE(v) << v.error();
  EXPECT_EQ((*v)[0][0], 0.0f) << "a string element becomes 0";
  EXPECT_EQ((*v)[1][0], 6.0f);
}

TEST_F(Sidecar, UnHijoQueTerminoSeReemplazaYLaRespuestaEsLaBuena) {
  modo("sale-tras-contestar");
  RanuraEmbed r(arranque_);
  ASSERT_TRUE(r.pedir_vectores({"uno"}));
  const pid_t primero = pids().at(0);
  ASSERT_TRUE(termina(primero));
  auto v = r.pedir_vectores({"dos", "tres!"});
  ASSERT_TRUE(v) << v.error();
  EXPECT_EQ((*v)[1][0], 5.0f);
  ASSERT_EQ(pids().size(), 2u);

  // Killed from outside while it sits in the slot: replaced too.
  modo("bien");
  const pid_t segundo = pids()[1];
  ASSERT_TRUE(termina(segundo));  // it left after its one answer as well
  ASSERT_TRUE(r.pedir_vectores({"cuatro"}));
  const pid_t tercero = *r.pid_vivo();
  ::kill(tercero, SIGKILL);
  ASSERT_TRUE(termina(tercero));
  auto w = r.pedir_vectores({"cinco"});
  ASSERT_TRUE(w) << w.error();
  EXPECT_NE(r.pid_vivo(), tercero);
}

TEST_F(Sidecar, UnHijoQueCierraSuEntradaNoTumbaElProcesoYSeReemplazaUnaVez) {
  arranque_.buscar_node = [] { return std::optional<fs::path>("/bin/sh"); };
  arranque_.buscar_script = [] { return prueba_embeddings::fuentes() / "embed_cierra_entrada.sh"; };
  RanuraEmbed r(arranque_);
  auto v = r.pedir_vectores({"hola"});
  ASSERT_FALSE(v);
  EXPECT_EQ(v.error().rfind("el sidecar no recibe: ", 0), 0u) << v.error();
  ASSERT_EQ(pids().size(), 2u) << "one replacement";
  EXPECT_EQ(r.pid_vivo(), pids()[1]) << "the second child stays";
}

TEST_F(Sidecar, UnHijoQueDejaDeLeerSeDescartaAlVencerElPlazo) {
  modo("no-lee");
  arranque_.limite_por_texto = 50ms;
  RanuraEmbed r(arranque_);
  auto v = r.pedir_vectores(textos(32, 16000));  // far more than a pipe holds
  ASSERT_FALSE(v);
  EXPECT_EQ(v.error(), "el sidecar no recibe: no leyó el pedido a tiempo");
  EXPECT_FALSE(r.pid_vivo());
  EXPECT_FALSE(plataforma::proceso_vivo(pids().at(0)));
}

// The threads of this process named `nombre`.
int hilos_llamados(const std::string& nombre) {
  int n = 0;
  for (const auto& t : fs::directory_iterator("/proc/self/task")) {
    std::ifstream f(t.path() / "comm");
    std::string comm;
    if (std::getline(f, comm) && comm == nombre) ++n;
  }
  return n;
}

// A start given up on leaves its child to end by itself; one that never does (it
// ignores its closed input and writes nothing more) must not keep the reader thread
// waiting on it with its line buffer for as long as it lives. Under LeakSanitizer the
// process also ends with nothing of that reader left behind.
TEST_F(Sidecar, UnArranqueAbandonadoNoDejaSuLectorEsperandoAlHijo) {
  modo("no-json-y-colgado");
  const int antes = hilos_llamados("tl-embed-lector");
  {
    RanuraEmbed r(arranque_);
    auto v = r.pedir_vectores({"hola"});
    ASSERT_FALSE(v);
    EXPECT_EQ(v.error().rfind("el arranque contestó algo que no es JSON: ", 0), 0u) << v.error();
  }
  const auto hijos = pids_cuando(1);
  ASSERT_EQ(hijos.size(), 1u);
  EXPECT_TRUE(plataforma::proceso_vivo(hijos[0])) << "the child is left running";
  const auto fin = std::chrono::steady_clock::now() + 5s;
  while (hilos_llamados("tl-embed-lector") > antes && std::chrono::steady_clock::now() < fin)
    std::this_thread::sleep_for(10ms);
  EXPECT_EQ(hilos_llamados("tl-embed-lector"), antes) << "the reader ended with its receiver";
  ::kill(hijos[0], SIGKILL);
  EXPECT_TRUE(termina(hijos[0]));
}

TEST_F(Sidecar, DetenerSinHijoNoHaceNadaYConHijoLoMata) {
  modo("bien");
  RanuraEmbed r(arranque_);
  r.detener();
  EXPECT_TRUE(pids().empty());
  ASSERT_TRUE(r.pedir_vectores({"hola"}));
  const pid_t hijo = *r.pid_vivo();
  r.detener();
  EXPECT_FALSE(r.pid_vivo());
  EXPECT_FALSE(plataforma::proceso_vivo(hijo));
}

// The reader's line rules, on a pipe.
std::vector<std::string> leer_todo(const std::string& bytes, std::string* fallo = nullptr) {
  auto tubo = plataforma::crear_tubo();
  EXPECT_TRUE(tubo);
  plataforma::Descriptor lectura(tubo->first);
  std::thread escritor([fd = tubo->second, bytes] {
    (void)plataforma::escribir_todo(fd, bytes);
    plataforma::cerrar(fd);
  });
  embeddings::LectorLineas lector(lectura.fd());
  std::vector<std::string> lineas;
  for (;;) {
    auto l = lector.leer_linea();
    if (!l) {
      if (fallo) *fallo = l.error();
      break;
    }
    if (!*l) break;
    lineas.push_back(**l);
  }
  escritor.join();
  return lineas;
}

TEST(LectorLineas, FinesDeLineaUltimaLineaYUtf8) {
  using V = std::vector<std::string>;
  struct Caso {
    std::string bytes;
    V lineas;
    bool falla;
  };
  const std::string larga(20000, 'x');
  const std::vector<Caso> casos = {
      {"a\r\nb\n", {"a", "b"}, false},
      {"a\r", {"a\r"}, false},  // a lone CR before the end is kept
      {"a\r\r\n", {"a\r"}, false},
      {"sin fin", {"sin fin"}, false},
      {"\n\n", {"", ""}, false},
      {"", {}, false},
      {larga + "\n" + "ñandú\n", {larga, "ñandú"}, false},
      {"bien\n\xff\xfe\nnunca\n", {"bien"}, true},
  };
  for (const auto& caso : casos) {
    SCOPED_TRACE(caso.bytes.substr(0, 20));
    std::string fallo;
    EXPECT_EQ(leer_todo(caso.bytes, &fallo), caso.lineas);
    EXPECT_EQ(!fallo.empty(), caso.falla) << fallo;
  }
}

TEST(LectorLineas, ElHiloEntregaLaUltimaLineaYCierraElCanal) {
  auto tubo = plataforma::crear_tubo();
  ASSERT_TRUE(tubo);
  auto [emisor, receptor] = embeddings::crear_canal_lineas();
  std::thread hilo(embeddings::hilo_lector, std::move(emisor), plataforma::Descriptor(tubo->first));
  ASSERT_TRUE(plataforma::escribir_todo(tubo->second, "uno\r\ndos"));
  plataforma::cerrar(tubo->second);
  EXPECT_EQ(embeddings::esperar_linea(receptor, 5s).value_or("?"), "uno");
  EXPECT_EQ(embeddings::esperar_linea(receptor, 5s).value_or("?"), "dos");
  auto fin = embeddings::esperar_linea(receptor, 5s);
  ASSERT_FALSE(fin);
  EXPECT_EQ(fin.error(), "el sidecar de embeddings murió");
  hilo.join();

  // Nobody receives any more: the reader ends at once, though the pipe stays open and
  // nothing more comes, and its end of the pipe is closed.
  auto otro_tubo = plataforma::crear_tubo();
  ASSERT_TRUE(otro_tubo);
  auto [emisor2, receptor2] = embeddings::crear_canal_lineas();
  std::thread lector(embeddings::hilo_lector, std::move(emisor2), plataforma::Descriptor(otro_tubo->first));
  ASSERT_TRUE(plataforma::escribir_todo(otro_tubo->second, "una a medias"));
  { auto fuera = std::move(receptor2); }
  lector.join();
  ::signal(SIGPIPE, SIG_IGN);
  EXPECT_EQ(::write(otro_tubo->second, "x", 1), -1) << "nobody reads the pipe any more";
  EXPECT_EQ(errno, EPIPE);
  plataforma::cerrar(otro_tubo->second);

  auto [e2, r2] = embeddings::crear_canal_lineas();
  auto nada = embeddings::esperar_linea(r2, 50ms);
  ASSERT_FALSE(nada);
  EXPECT_EQ(nada.error(), "el sidecar de embeddings no contestó a tiempo");
}

}  // namespace
