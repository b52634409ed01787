// Child processes, with /bin/sh one-liners as the fake programs; their guard, with a
// program of its own (guardia_ayudante) that starts children and then ends.
#include "plataforma/proceso.h"

#include <gtest/gtest.h>
#include <signal.h>
#include <unistd.h>

#include <chrono>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "herramientas/despertares.h"
#include "plataforma/bandera.h"
#include "plataforma/guardia.h"
#include "plataforma/hilo.h"

using herramientas::despertares_del_hilo;
using namespace plataforma;
using namespace std::chrono_literals;

namespace {

// What the child writes on its output up to the first line feed.
std::string primera_linea(const Proceso& p) {
  std::string linea;
  char c;
  while (::read(p.fd_salida(), &c, 1) == 1 && c != '\n') linea.push_back(c);
  return linea;
}

Proceso sh(const std::string& guion, OpcionesProceso op = {}) {
  op.programa = "/bin/sh";
  op.argumentos = {"-c", guion};
  auto p = Proceso::lanzar(op);
  EXPECT_TRUE(p.has_value()) << p.error();
  return std::move(*p);
}

class ProcesoTest : public ::testing::Test {
 protected:
  static void SetUpTestSuite() { preparar_proceso(); }
};

TEST_F(ProcesoTest, ExitCodesStdinAndEnvironmentReachTheChild) {
  struct Caso {
    const char* guion;
    std::vector<std::pair<std::string, std::string>> entorno;
    std::string entrada;
    int codigo;
  };
  const Caso casos[] = {
      {"exit 3", {}, "", 3},
      {"read l; [ \"$l\" = hola ] && exit 7; exit 1", {}, "hola\n", 7},
      {"exit $TL_X", {{"TL_X", "5"}}, "", 5},
      {"[ \"$HOME\" = /otra ] && exit 9", {{"HOME", "/otra"}}, "", 9},
      {"cat >/dev/null; exit 4", {}, std::string(200000, 'x'), 4},  // more than a pipe holds
  };
  for (const auto& c : casos) {
    OpcionesProceso op;
    op.entorno = c.entorno;
    auto p = sh(c.guion, op);
    if (!c.entrada.empty()) {
      std::thread escritor([&] { EXPECT_TRUE(p.escribir_entrada(c.entrada)); p.cerrar_entrada(); });
      escritor.join();
    }
    p.cerrar_entrada();
    auto s = p.esperar();
    ASSERT_TRUE(s) << s.error();
    EXPECT_EQ(s->codigo, c.codigo) << c.guion;
    // Reaped once; later polls keep answering the same exit.
    auto otra = p.sondear();
    ASSERT_TRUE(otra && *otra);
    EXPECT_EQ((*otra)->codigo, c.codigo);
  }
}

TEST_F(ProcesoTest, EnvironmentFromNothingAndAWorkingDirectory) {
  OpcionesProceso op;
  op.heredar_entorno = false;
  op.entorno = {{"TL_A", "1"}, {"TL_B", "2"}, {"TL_A", "3"}};
  op.directorio = "/usr";
  op.salida_tubo = true;
  ::setenv("TL_HEREDADA", "x", 1);
  auto p = sh("/bin/cat /proc/$$/environ; echo; /bin/pwd", op);
  std::string salida;
  char buf[256];
  for (ssize_t n; (n = ::read(p.fd_salida(), buf, sizeof buf)) > 0;) salida.append(buf, static_cast<std::size_t>(n));
  EXPECT_EQ(salida, std::string("TL_A=3\0TL_B=2\0\n/usr\n", 20));
  EXPECT_EQ(p.esperar()->codigo, 0);
  ::unsetenv("TL_HEREDADA");

  op.directorio = "/no/existe";
  op.programa = "/bin/true";
  auto mal = Proceso::lanzar(op);
  ASSERT_FALSE(mal);
  EXPECT_EQ(mal.error(), "no se pudo lanzar /bin/true: No such file or directory");
}

Proceso::Instante en(std::chrono::milliseconds ms) { return std::chrono::steady_clock::now() + ms; }

// A wait ends with the first of the child's exit, the wake descriptor and the deadline,
// and the exit is seen without polling: the thread blocks once, not every few ms.
TEST_F(ProcesoTest, WaitingEndsAtTheExitTheWakeOrTheDeadline) {
  {
    auto p = sh("sleep 1; exit 5");
    const auto inicio = std::chrono::steady_clock::now();
    const long antes = despertares_del_hilo();
    auto r = p.sondear_hasta(en(60s));
    const long despues = despertares_del_hilo();
    ASSERT_TRUE(r && *r) << (r ? "sin salida" : r.error());
    EXPECT_EQ((*r)->codigo, 5);
    EXPECT_LT(std::chrono::steady_clock::now() - inicio, 30s) << "the exit ends the wait, not the deadline";
    ASSERT_GE(antes, 0);
    EXPECT_LT(despues - antes, 10) << "the wait woke " << despues - antes << " times in a second";
  }
  {
    auto p = sh("exec sleep 30");
    const auto inicio = std::chrono::steady_clock::now();
    auto r = p.sondear_hasta(en(200ms));
    ASSERT_TRUE(r);
    EXPECT_FALSE(r->has_value());
    EXPECT_GE(std::chrono::steady_clock::now() - inicio, 200ms);
    // Raised from another thread while it waits: woken, the child still running.
    Bandera bandera;
    std::thread levantar([&] {
      std::this_thread::sleep_for(100ms);
      bandera.levantar();
    });
    auto despierto = p.sondear_hasta(en(60s), bandera.descriptor());
    levantar.join();
    ASSERT_TRUE(despierto);
    EXPECT_FALSE(despierto->has_value());
    EXPECT_LT(std::chrono::steady_clock::now() - inicio, 30s);
    // A flag raised before its descriptor was asked for wakes at once as well.
    Bandera antes(true);
    auto ya = p.sondear_hasta(en(60s), antes.descriptor());
    ASSERT_TRUE(ya);
    EXPECT_FALSE(ya->has_value());
    EXPECT_FALSE(antes.levantar()) << "raised once only";
    p.matar_grupo();
    ASSERT_TRUE(esperar_fin(p.pid(), en(20s)));  // exited, not yet reaped
    auto fin = p.sondear_hasta(en(60s), antes.descriptor());
    ASSERT_TRUE(fin && *fin) << "an exit counts before a raised flag";
    EXPECT_EQ((*fin)->senal, SIGKILL);
  }
}

TEST_F(ProcesoTest, PollingSeesTheExitWithoutBlocking) {
  auto p = sh("sleep 0.2; exit 2");
  auto r = p.sondear();
  ASSERT_TRUE(r);
  EXPECT_FALSE(r->has_value());
  std::optional<Salida> fin;
  for (int i = 0; i < 200 && !fin; ++i) {
    std::this_thread::sleep_for(10ms);
    fin = *p.sondear();
  }
  ASSERT_TRUE(fin);
  EXPECT_EQ(fin->codigo, 2);
}

TEST_F(ProcesoTest, GroupKillReachesGrandchildren) {
  OpcionesProceso op;
  op.salida_tubo = true;
  auto p = sh("sleep 30 & echo $!; wait", op);
  pid_t nieto = std::stoi(primera_linea(p));
  ASSERT_TRUE(proceso_vivo(nieto));
  EXPECT_EQ(::getpgid(nieto), p.pid()) << "the child leads its own group";
  EXPECT_NE(::getpgid(0), p.pid());
  p.matar_grupo();
  auto s = p.esperar();
  ASSERT_TRUE(s);
  EXPECT_FALSE(s->codigo.has_value());
  EXPECT_EQ(s->senal, SIGKILL);
  for (int i = 0; i < 100 && proceso_vivo(nieto); ++i) std::this_thread::sleep_for(10ms);
  EXPECT_FALSE(proceso_vivo(nieto));
  p.matar_grupo();  // after the reap: a no-op, never a stray signal
}

// A child that ended by itself takes what is left of its group with it when it is
// reaped: nothing it started outlives it.
TEST_F(ProcesoTest, ReapingTakesTheLeftoversOfTheGroup) {
  OpcionesProceso op;
  op.salida_tubo = true;
  auto p = sh("sleep 30 & echo $!; exit 0", op);
  const pid_t nieto = std::stoi(primera_linea(p));
  EXPECT_EQ(p.esperar()->codigo, 0);
  EXPECT_TRUE(esperar_fin(nieto, en(20s)));
}

// However the program ends (it returns from main, crashes, takes a signal, is killed),
// its guard ends the groups of its children: the child and the grandchild it started,
// and a child started from a thread that had ended long before. A guard that was
// killed is replaced at the next start and holds every group still running. Only a
// child left out of the guard lives on.
TEST_F(ProcesoTest, ChildrenEndWithTheProgramHoweverItEnds) {
  struct Caso {
    const char* como;  // a line for its input, "" to close it, or none for a signal
    int senal;
    std::vector<std::string> argumentos;
  } casos[] = {
      {"salir\n", 0, {}},       {"abortar\n", 0, {}},   {nullptr, SIGTERM, {}},
      {nullptr, SIGKILL, {}},    {nullptr, SIGKILL, {"hilo"}}, {"", 0, {"hilo"}},
      {nullptr, SIGKILL, {"sin-guardia"}},
  };
  for (const Caso& c : casos) {
    std::string nombre = c.como ? (*c.como ? c.como : "(fin de la entrada)") : ::strsignal(c.senal);
    for (const auto& a : c.argumentos) nombre += " " + a;
    SCOPED_TRACE(nombre);
    OpcionesProceso op;
    op.programa = TL_AYUDANTE_GUARDIA;
    op.argumentos = c.argumentos;
    op.salida_tubo = true;
    auto ayudante = Proceso::lanzar(op);
    ASSERT_TRUE(ayudante) << ayudante.error();
    const std::string linea = primera_linea(*ayudante);
    std::istringstream pids(linea);
    pid_t hijo = 0, nieto = 0, libre = 0, otro = 0;
    ASSERT_TRUE(pids >> hijo >> nieto >> libre >> otro) << "the helper said: " << linea;
    for (pid_t p : {hijo, nieto, libre, otro}) ASSERT_TRUE(proceso_vivo(p)) << p;

    if (c.como) {
      if (*c.como) {
        ASSERT_TRUE(ayudante->escribir_entrada(c.como));
      }
      ayudante->cerrar_entrada();
    } else {
      ::kill(ayudante->pid(), c.senal);
    }
    ASSERT_TRUE(ayudante->esperar());
    const auto plazo = en(20s);
    for (pid_t p : {hijo, nieto, otro}) {
      if (esperar_fin(p, plazo)) continue;
      ADD_FAILURE() << p << " outlived the program";
      matar_arbol(p);
    }
    EXPECT_TRUE(proceso_vivo(libre)) << "the child left out of the guard ended too";
    matar_arbol(libre);
    EXPECT_TRUE(esperar_fin(libre, en(20s)));
  }
}

TEST_F(ProcesoTest, ParentDescriptorsDoNotLeak) {
  auto tubo = crear_tubo();
  ASSERT_TRUE(tubo);
  Descriptor a(tubo->first), b(tubo->second);
  auto guion = "[ -e /proc/$$/fd/" + std::to_string(a.fd()) + " ] && exit 1; [ -e /proc/$$/fd/" +
               std::to_string(b.fd()) + " ] && exit 1; exit 0";
  auto p = sh(guion);
  EXPECT_EQ(p.esperar()->codigo, 0);
}

TEST_F(ProcesoTest, CommandLineLivenessAndTreeKillOfAStranger) {
  OpcionesProceso op;
  op.programa = "/bin/sleep";
  op.argumentos = {"30"};
  auto p = Proceso::lanzar(op);
  ASSERT_TRUE(p);
  auto linea = linea_de_orden(p->pid());
  // Read in the instant of the exec it can still be empty.
  for (int i = 0; i < 100 && linea && linea->empty(); ++i) {
    std::this_thread::sleep_for(10ms);
    linea = linea_de_orden(p->pid());
  }
  ASSERT_TRUE(linea) << linea.error();
  EXPECT_EQ(*linea, "/bin/sleep 30");
  EXPECT_TRUE(proceso_vivo(p->pid()));
  EXPECT_FALSE(esperar_fin(p->pid(), en(100ms))) << "waiting for a stranger's end runs out while it lives";
  matar_arbol(p->pid());
  // Killed and not yet reaped it is a zombie, which has exited: not alive.
  EXPECT_TRUE(esperar_fin(p->pid(), en(20s))) << "a zombie counts as exited";
  EXPECT_FALSE(proceso_vivo(p->pid()));
  EXPECT_EQ(p->esperar()->senal, SIGKILL);
  EXPECT_FALSE(proceso_vivo(p->pid()));
  EXPECT_FALSE(linea_de_orden(p->pid()));
  EXPECT_FALSE(proceso_vivo(0));
}

TEST_F(ProcesoTest, MissingProgramIsAFailureText) {
  OpcionesProceso op;
  op.programa = "/no/existe/node";
  auto p = Proceso::lanzar(op);
  ASSERT_FALSE(p);
  EXPECT_EQ(p.error(), "no se pudo lanzar /no/existe/node: No such file or directory");
}

TEST_F(ProcesoTest, OwnExecutablePath) {
  auto r = ruta_ejecutable();
  ASSERT_TRUE(r);
  EXPECT_NE(r->find("prueba_proceso"), std::string::npos);
}

}  // namespace

namespace {

TEST(RutaDeBusqueda, CadaPiezaDelPathEsUnaCarpetaYLaVaciaEsLaRaiz) {
  const struct {
    const char* path;
    std::vector<std::string> candidatos;
  } casos[] = {
      {"", {"/x"}},
      {":", {"/x", "/x"}},
      {"/a/:/b::/c//", {"/a/x", "/b/x", "/x", "/c/x"}},
  };
  for (const auto& c : casos) EXPECT_EQ(plataforma::candidatos_en_path("x", c.path), c.candidatos) << c.path;
}

}  // namespace
