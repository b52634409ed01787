// The master key against a real gnome-keyring (each test in a private session, see
// herramientas/llavero_aislado.h), with secret-tool as the outside view of the store;
// and the private session itself, which leaves nothing of its own running.
#include <gtest/gtest.h>
#include <libsecret/secret.h>
#include <signal.h>
#include <sys/mman.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <functional>
#include <optional>
#include <sstream>
#include <string>

#include "almacen/reposo.h"
#include "herramientas/sesion_privada.h"
#include "herramientas/llavero_aislado.h"

namespace {

const std::string kAtributos = "service com.brenu.tovikLunvare account clave-reposo-v1";

// What `secret-tool lookup` answers for the key's attributes (empty when nothing).
std::string buscar_con_secret_tool() {
  FILE* p = popen(("secret-tool lookup " + kAtributos + " 2>/dev/null").c_str(), "r");
  std::string salida;
  char buf[256];
  std::size_t n;
  while ((n = fread(buf, 1, sizeof buf, p)) > 0) salida.append(buf, n);
  pclose(p);
  return salida;
}

void plantar(const std::string& valor) {
  const std::string orden = "printf %s " + llavero_aislado::comillas(valor) +
                            " | secret-tool store --label=plantada " + kAtributos;
  ASSERT_EQ(std::system(orden.c_str()), 0);
}

// secret-tool clear answers 1 when nothing matched.
void vaciar() { (void)!std::system(("secret-tool clear " + kAtributos).c_str()); }

SecretService* servicio() { return secret_service_get_sync(SECRET_SERVICE_OPEN_SESSION, nullptr, nullptr); }

// Items with the key's attributes, locked ones included.
int contar_elementos() {
  GHashTable* attrs = g_hash_table_new(g_str_hash, g_str_equal);
  g_hash_table_insert(attrs, const_cast<char*>("service"), const_cast<char*>("com.brenu.tovikLunvare"));
  g_hash_table_insert(attrs, const_cast<char*>("account"), const_cast<char*>("clave-reposo-v1"));
  GError* error = nullptr;
  GList* items = secret_service_search_sync(servicio(), nullptr, attrs, SECRET_SEARCH_ALL, nullptr, &error);
  g_hash_table_unref(attrs);
  if (error) {
    ADD_FAILURE() << error->message;
    g_error_free(error);
    return -1;
  }
  int n = static_cast<int>(g_list_length(items));
  g_list_free_full(items, g_object_unref);
  return n;
}

void bloquear_coleccion_por_omision() {
  SecretCollection* c =
      secret_collection_for_alias_sync(servicio(), SECRET_COLLECTION_DEFAULT, SECRET_COLLECTION_NONE, nullptr, nullptr);
  ASSERT_NE(c, nullptr);
  GList* objetos = g_list_append(nullptr, c);
  GError* error = nullptr;
  secret_service_lock_sync(servicio(), objetos, nullptr, nullptr, &error);
  g_list_free(objetos);
  ASSERT_EQ(error, nullptr) << error->message;
  ASSERT_TRUE(secret_collection_get_locked(c));
  g_object_unref(c);
}

bool es_hex_minuscula(const std::string& s) {
  return s.find_first_not_of("0123456789abcdef") == std::string::npos;
}

// The real store with one call made to misbehave.
class Envoltorio : public reposo::Llavero {
 public:
  std::function<reposo::Resultado<std::optional<std::string>>()> buscar_tras_crear;
  std::function<void()> antes_de_crear;
  std::string error_al_crear;

  reposo::Resultado<std::optional<std::string>> buscar() override {
    if (creado_ && buscar_tras_crear) return buscar_tras_crear();
    return reposo::llavero_del_sistema().buscar();
  }
  reposo::Vacio crear(const std::string& valor) override {
    if (!error_al_crear.empty()) return plataforma::fallo(error_al_crear);
    if (antes_de_crear) antes_de_crear();
    creado_ = true;
    return reposo::llavero_del_sistema().crear(valor);
  }

 private:
  bool creado_ = false;
};

// The real store, counting its reads, and failing them while `falla` is set.
class Contador : public reposo::Llavero {
 public:
  int lecturas = 0;
  std::optional<std::string> falla;

  reposo::Resultado<std::optional<std::string>> buscar() override {
    ++lecturas;
    if (falla) return plataforma::fallo(*falla);
    return reposo::llavero_del_sistema().buscar();
  }
  reposo::Vacio crear(const std::string& valor) override { return reposo::llavero_del_sistema().crear(valor); }
};

// Bytes of this process's mappings whose VmFlags carry `bandera` ("lo": locked in
// memory, "dd": left out of core dumps), from /proc/self/smaps.
std::size_t bytes_con_bandera(const std::string& bandera) {
  std::ifstream f("/proc/self/smaps");
  std::size_t total = 0, tam = 0;
  for (std::string l; std::getline(f, l);) {
    if (l.rfind("Size:", 0) == 0) {
      tam = std::stoull(l.substr(5)) * 1024;
    } else if (l.rfind("VmFlags:", 0) == 0) {
      std::istringstream in(l.substr(8));
      for (std::string b; in >> b;)
        if (b == bandera) total += tam;
    }
  }
  return total;
}

// Whether this process can lock a page at all: a memory-lock limit below a page, or a
// sanitizer that turns mlock into nothing, leaves only the core-dump mark to check.
bool se_puede_bloquear() {
  const std::size_t pagina = static_cast<std::size_t>(::sysconf(_SC_PAGESIZE));
  void* p = ::mmap(nullptr, pagina, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
  if (p == MAP_FAILED) return false;
  const std::size_t antes = bytes_con_bandera("lo");
  const bool bloqueada = ::mlock(p, pagina) == 0 && bytes_con_bandera("lo") >= antes + pagina;
  ::munmap(p, pagina);
  return bloqueada;
}

}  // namespace

TEST(Llavero, LaPrimeraLecturaCreaYLaSegundaRecupera) {
  LLAVERO_AISLADO(Propio);
  auto primera = reposo::leer_clave_reposo();
  ASSERT_TRUE(primera) << primera.error();
  EXPECT_EQ(primera->origen, reposo::Origen::Creada);
  EXPECT_EQ(primera->texto.size(), 64u);
  EXPECT_TRUE(es_hex_minuscula(primera->texto));
  EXPECT_TRUE(buscar_con_secret_tool() == primera->texto);

  auto segunda = reposo::leer_clave_reposo();
  ASSERT_TRUE(segunda) << segunda.error();
  EXPECT_EQ(segunda->origen, reposo::Origen::Recuperada);
  EXPECT_TRUE(segunda->texto == primera->texto);
  EXPECT_EQ(contar_elementos(), 1);
}

TEST(Llavero, UnValorInvalidoSeInformaYQuedaComoEstaba) {
  LLAVERO_AISLADO(Propio);
  const std::string alfabeto = "la clave del llavero no es hexadecimal en minúscula";
  const struct {
    std::string valor, error;
  } casos[] = {
      {std::string(63, 'a'), "la clave del llavero mide 63 y debería medir 64"},
      {std::string(65, 'a'), "la clave del llavero mide 65 y debería medir 64"},
      {std::string(64, 'A'), alfabeto},
      {std::string(63, 'a') + "g", alfabeto},
  };
  for (const auto& c : casos) {
    vaciar();
    plantar(c.valor);
    auto r = reposo::leer_clave_reposo();
    ASSERT_FALSE(r) << c.valor;
    EXPECT_EQ(r.error(), c.error) << c.valor;
    EXPECT_EQ(buscar_con_secret_tool(), c.valor);
    EXPECT_EQ(contar_elementos(), 1) << c.valor;
  }
}

TEST(Llavero, UnaColeccionBloqueadaEsUnFalloYNoCreaOtra) {
  LLAVERO_AISLADO(Propio);
  ASSERT_TRUE(reposo::leer_clave_reposo());
  bloquear_coleccion_por_omision();
  auto r = reposo::leer_clave_reposo();
  ASSERT_FALSE(r);
  EXPECT_EQ(r.error(), "no se pudo leer la clave del llavero del escritorio (Secret Service): la colección que guarda la clave está bloqueada");
  EXPECT_EQ(contar_elementos(), 1);
}

TEST(Llavero, SinClaveYConLaColeccionBloqueadaNoGuardaNada) {
  LLAVERO_AISLADO(Propio);
  bloquear_coleccion_por_omision();
  auto r = reposo::leer_clave_reposo();
  ASSERT_FALSE(r);
  EXPECT_EQ(r.error(), "no se pudo guardar la clave en el llavero del escritorio (Secret Service): la colección por omisión está bloqueada");
  EXPECT_EQ(contar_elementos(), 0);
}

TEST(Llavero, SinBusEsUnFalloDeLectura) {
  LLAVERO_AISLADO(Muerto);
  auto r = reposo::leer_clave_reposo();
  ASSERT_FALSE(r);
  EXPECT_EQ(r.error().rfind("no se pudo leer la clave del llavero del escritorio (Secret Service): ", 0), 0u) << r.error();
}

TEST(Llavero, SiOtroProcesoLaGuardoAntesGanaLaSuya) {
  LLAVERO_AISLADO(Propio);
  const std::string rival(64, 'c');
  Envoltorio llavero;
  llavero.antes_de_crear = [&] { ASSERT_TRUE(reposo::llavero_del_sistema().crear(rival)); };
  auto r = reposo::leer_clave_reposo(llavero);
  ASSERT_TRUE(r) << r.error();
  EXPECT_EQ(r->origen, reposo::Origen::Recuperada);
  EXPECT_EQ(r->texto, rival);
  EXPECT_EQ(contar_elementos(), 2);
  // Every later reader settles on the same one.
  EXPECT_EQ(reposo::leer_clave_reposo()->texto, rival);
}

TEST(Llavero, FallosAlGuardarYAlReleer) {
  LLAVERO_AISLADO(Propio);
  {
    Envoltorio llavero;
    llavero.error_al_crear = "sin espacio";
    auto r = reposo::leer_clave_reposo(llavero);
    ASSERT_FALSE(r);
    EXPECT_EQ(r.error(), "no se pudo guardar la clave en el llavero del escritorio (Secret Service): sin espacio");
    EXPECT_EQ(contar_elementos(), 0);
  }
  {
    Envoltorio llavero;
    llavero.buscar_tras_crear = [] { return reposo::Resultado<std::optional<std::string>>(plataforma::fallo("se cortó")); };
    auto r = reposo::leer_clave_reposo(llavero);
    ASSERT_FALSE(r);
    EXPECT_EQ(r.error(), "se guardó la clave y no se pudo releer: se cortó");
    // What was stored stays, and the next read finds it.
    EXPECT_EQ(reposo::leer_clave_reposo()->origen, reposo::Origen::Recuperada);
  }
}

// The key held by the process: the store is asked by the first reader only, and no
// longer at all once the key is held, even while the store is locked.
TEST(ClaveRetenida, LaPrimeraLecturaEsLaUnicaQueLlegaAlLlavero) {
  LLAVERO_AISLADO(Propio);
  auto creada = reposo::leer_clave_reposo();
  ASSERT_TRUE(creada) << creada.error();
  Contador llavero;
  reposo::ClaveRetenida retenida(llavero);
  for (int i = 0; i < 5; ++i) {
    auto r = retenida.leer();
    ASSERT_TRUE(r) << r.error();
    EXPECT_TRUE(r->texto == creada->texto);
  }
  EXPECT_EQ(llavero.lecturas, 1);
  bloquear_coleccion_por_omision();
  ASSERT_TRUE(retenida.leer());
  EXPECT_EQ(llavero.lecturas, 1);

  // Forgotten, it is asked for again; the locked collection is a failure that holds
  // nothing, so each reader asks once more.
  retenida.olvidar();
  const std::string bloqueada =
      "no se pudo leer la clave del llavero del escritorio (Secret Service): la colección que guarda la clave está bloqueada";
  for (int i = 0; i < 2; ++i) {
    auto r = retenida.leer();
    ASSERT_FALSE(r);
    EXPECT_EQ(r.error(), bloqueada);
  }
  EXPECT_EQ(llavero.lecturas, 3);
  EXPECT_EQ(contar_elementos(), 1);

  // Closed at exit: wiped, and the store is not asked again.
  retenida.cerrar();
  auto cerrada = retenida.leer();
  ASSERT_FALSE(cerrada);
  EXPECT_EQ(cerrada.error(), "la clave de reposo ya se borró: el programa está terminando");
  EXPECT_EQ(llavero.lecturas, 3);
}

TEST(ClaveRetenida, UnaLecturaFallidaSeReintentaYLaBuenaQuedaRetenida) {
  LLAVERO_AISLADO(Propio);
  ASSERT_TRUE(reposo::leer_clave_reposo());
  Contador llavero;
  llavero.falla = "se cortó el bus";
  reposo::ClaveRetenida retenida(llavero);
  for (int i = 0; i < 3; ++i) {
    auto r = retenida.leer();
    ASSERT_FALSE(r);
    EXPECT_EQ(r.error(), "no se pudo leer la clave del llavero del escritorio (Secret Service): se cortó el bus");
  }
  EXPECT_EQ(llavero.lecturas, 3);
  llavero.falla.reset();
  auto r = retenida.leer();
  ASSERT_TRUE(r) << r.error();
  EXPECT_EQ(r->origen, reposo::Origen::Recuperada);
  ASSERT_TRUE(retenida.leer());
  EXPECT_EQ(llavero.lecturas, 4);
  // Start-up hands over the key it read: nothing is asked for it.
  reposo::ClaveRetenida entregada(llavero);
  entregada.retener(r->texto);
  auto e = entregada.leer();
  ASSERT_TRUE(e) << e.error();
  EXPECT_TRUE(e->texto == r->texto);
  EXPECT_EQ(llavero.lecturas, 4);
}

// Its page is locked in memory (when the process may lock any) and left out of core
// dumps; dropping it gives the page back.
TEST(ClaveRetenida, VivaEnUnaPaginaBloqueadaYFueraDelVolcado) {
  const std::size_t pagina = static_cast<std::size_t>(::sysconf(_SC_PAGESIZE));
  const bool puede_bloquear = se_puede_bloquear();
  const std::size_t bloqueados = bytes_con_bandera("lo"), fuera = bytes_con_bandera("dd");
  Contador llavero;
  {
    reposo::ClaveRetenida retenida(llavero);
    retenida.retener(std::string(64, 'a'));
    EXPECT_GE(bytes_con_bandera("dd"), fuera + pagina);
    if (puede_bloquear) EXPECT_GE(bytes_con_bandera("lo"), bloqueados + pagina);
    else std::printf("este proceso no puede bloquear memoria: solo se mira la marca del volcado\n");
  }
  EXPECT_EQ(bytes_con_bandera("dd"), fuera);
  EXPECT_EQ(bytes_con_bandera("lo"), bloqueados);
  EXPECT_EQ(llavero.lecturas, 0);
}

// A session's keyring and whatever else left its process group under the session's
// HOME end with it, one that ignores SIGTERM and keeps starting children too; a
// process of another HOME is left alone.
TEST(SesionPrivada, AlTerminarNoQuedaNadaDeSuHome) {
  namespace fs = std::filesystem;
  using llavero_aislado::comillas;
  herramientas::CarpetaTemporal carpeta("tl-sesion");
  const fs::path home = carpeta / "h", otro = carpeta / "otro", rt = carpeta / "rt";
  for (const auto& d : {home, otro, rt}) fs::create_directories(d);
  fs::permissions(rt, fs::perms::owner_all);
  const std::string desligado = " setsid sleep 300 </dev/null >/dev/null 2>&1 & ";
  // Up with its trap set before the session ends.
  const std::string listo = "\"" + (carpeta / "listo").string() + "\"";
  const std::string terco = " setsid bash -c 'trap \"\" TERM; : >" + listo +
                            "; while :; do sleep 0.05; done' </dev/null >/dev/null 2>&1 & while [ ! -e " + listo +
                            " ]; do sleep 0.01; done; ";
  const std::string guion = std::string(herramientas::kArrancarLlavero) +
                            " && printf v | secret-tool store --label=x prueba sesion && " + desligado + terco +
                            "HOME=" + comillas(otro.string()) + desligado + "echo $! >" +
                            comillas((carpeta / "otro.pid").string());
  const std::string orden = "env -u GNOME_KEYRING_CONTROL HOME=" + comillas(home.string()) +
                            " XDG_RUNTIME_DIR=" + comillas(rt.string()) + " dbus-run-session -- bash -c " +
                            comillas(guion) + " >/dev/null 2>&1";
  ASSERT_EQ(std::system(orden.c_str()), 0);
  const pid_t ajeno = std::stoi(herramientas::leer_todo(carpeta / "otro.pid"));

  // The detached sleep outlives the bus, and the keyring may (it ends on its own time).
  EXPECT_GE(herramientas::terminar_procesos_con_home(home, std::chrono::milliseconds(300)), 1u);
  EXPECT_TRUE(herramientas::procesos_con_home(home).empty());
  EXPECT_EQ(::kill(ajeno, 0), 0) << "another HOME's process is not touched";
  ::kill(ajeno, SIGKILL);
}
