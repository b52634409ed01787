#include "almacen/bitacora.h"

#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <cstdio>
#include <map>
#include <regex>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include "herramientas/carpeta_temporal.h"
#include "plataforma/hilo.h"

using herramientas::CarpetaTemporal;
using herramientas::leer_todo;
using herramientas::escribir_todo;

namespace {

namespace fs = std::filesystem;
using bitacora::Nivel;

// Expands «kind:value» into this run's pseudonym of value, so the tables read as the
// text the log should hold.
std::string esperado(const std::string& plantilla) {
  std::string s;
  std::size_t i = 0;
  const std::string abre = "«", cierra = "»";
  while (i < plantilla.size()) {
    std::size_t a = plantilla.find(abre, i);
    if (a == std::string::npos) {
      s += plantilla.substr(i);
      break;
    }
    std::size_t c = plantilla.find(cierra, a);
    std::string dentro = plantilla.substr(a + abre.size(), c - a - abre.size());
    std::size_t dos = dentro.find(':');
    s += plantilla.substr(i, a - i);
    s += bitacora::seudonimo(dentro.substr(0, dos), dentro.substr(dos + 1));
    i = c + cierra.size();
  }
  return s;
}

std::vector<std::string> lineas(const fs::path& archivo) {
  std::vector<std::string> v;
  std::string todo = leer_todo(archivo), linea;
  for (char c : todo) {
    if (c == '\n') {
      v.push_back(linea);
      linea.clear();
    } else {
      linea += c;
    }
  }
  if (!linea.empty()) v.push_back(linea + "<sin salto>");
  return v;
}

// These two run first: they need the log folder not yet fixed by another test.
TEST(Inicio, SinHomeVaATmp) {
  const char* antes = std::getenv("HOME");
  std::string guardado = antes ? antes : "";
  ::unsetenv("HOME");
  EXPECT_EQ(bitacora::carpeta_actual(),
            fs::path("/tmp/Library/Application Support/com.brenu.tovikLunvare"));
  ::setenv("HOME", "\xff\xfe", 1);
  EXPECT_EQ(bitacora::carpeta_actual(),
            fs::path("/tmp/Library/Application Support/com.brenu.tovikLunvare"));
  if (antes) ::setenv("HOME", guardado.c_str(), 1);
}

TEST(Inicio, CarpetaDeDatosYPanicoDeUnHilo) {
  CarpetaTemporal t;
  ::setenv("HOME", t.ruta().c_str(), 1);
  const fs::path datos = t / "Library/Application Support/com.brenu.tovikLunvare";
  // Before the folder is fixed, events already land in the data folder.
  bitacora::registrar_evento(Nivel::INFO, "temprano");
  ASSERT_TRUE(bitacora::iniciar());
  EXPECT_EQ(bitacora::carpeta_actual(), datos);

  plataforma::lanzar_hilo("tl-prueba", [] {
    throw std::runtime_error("roto leyendo /home/ana/x.pdf");
  }).join();
  plataforma::lanzar_hilo("tl-prueba-2", [] { throw 42; }).join();
  bitacora::registrar_evento(Nivel::INFO, "sigue");
  plataforma::instalar_gancho_fallo(nullptr);

  auto v = lineas(datos / std::string(bitacora::kArchivo));
  ASSERT_EQ(v.size(), 4u);
  EXPECT_NE(v[0].find("evento=\"temprano\""), std::string::npos);
  std::string cola1 = v[1].substr(v[1].find(" nivel="));
  EXPECT_EQ(cola1, " nivel=ERROR pid=" + std::to_string(::getpid()) +
                       " evento=\"panico\" sitio=\"tl-prueba\" mensaje=\"roto leyendo " +
                       bitacora::seudonimo("ruta", "/home/ana/x.pdf") + "\"");
  EXPECT_NE(v[2].find("sitio=\"tl-prueba-2\" mensaje=\"(pánico sin mensaje)\""),
            std::string::npos);
  EXPECT_NE(v[3].find("evento=\"sigue\""), std::string::npos);
}

TEST(Linea, CabeceraYCamposEnSuOrden) {
  std::string pid = std::to_string(::getpid());
  EXPECT_TRUE(std::regex_match(bitacora::formar_linea(Nivel::INFO, "arranque", {}),
                               std::regex("ts=[1-9][0-9]* nivel=INFO pid=" + pid +
                                          " evento=\"arranque\"")));

  std::string linea =
      bitacora::formar_linea(Nivel::AVISO, "cola_llena",
                             {bitacora::entero("pid", ::getpid()), bitacora::booleano("ok", true),
                              bitacora::booleano("roto", false), bitacora::entero("delta", -42),
                              bitacora::texto("motivo", "cola llena"),
                              bitacora::personal("telefono", ""), bitacora::texto("vacio", "")});
  std::string cola = linea.substr(linea.find(" nivel="));
  EXPECT_EQ(cola, " nivel=AVISO pid=" + pid + " evento=\"cola_llena\" pid=" + pid +
                      " ok=true roto=false delta=-42 motivo=\"cola llena\" telefono=" +
                      bitacora::seudonimo("pii", "") + " vacio=\"\"");
  EXPECT_NE(bitacora::formar_linea(Nivel::ERROR, "x", {}).find(" nivel=ERROR "),
            std::string::npos);
}

TEST(Linea, UnValorPersonalNuncaSaleEnClaro) {
  std::string linea = bitacora::formar_linea(
      Nivel::INFO, "contacto", {bitacora::personal("jid", "5491122334455@s.whatsapp.net")});
  EXPECT_EQ(linea.find("5491122334455"), std::string::npos);
  EXPECT_NE(linea.find(" jid=[pii#"), std::string::npos);
}

TEST(Linea, EscapadoDeTextos) {
  struct Caso {
    std::string entrada, salida;
  } casos[] = {
      {"a\tb\nc\"d", "\"a\\tb\\nc\\\"d\""},
      {"barra \\ y\r", "\"barra \\\\ y\\r\""},
      {std::string("campana\x07") + "\x01", "\"campana..\""},
      {"ñandú ✓", "\"ñandú ✓\""},
      {"", "\"\""},
  };
  for (const auto& c : casos) EXPECT_EQ(bitacora::escapar(c.entrada), c.salida) << c.entrada;
  // A value with controls stays on one line.
  std::string linea =
      bitacora::formar_linea(Nivel::INFO, "e", {bitacora::texto("t", "uno\ndos\tres")});
  EXPECT_EQ(linea.find('\n'), std::string::npos);
  EXPECT_NE(linea.find("t=\"uno\\ndos\\tres\""), std::string::npos);
}

TEST(Redaccion, TablaDeCasos) {
  const std::string valido = bitacora::seudonimo("correo", "ana@ejemplo.com");
  struct Caso {
    std::string entrada, plantilla;
  } casos[] = {
      // addresses
      {"escriba a ana.perez@ejemplo.com.", "escriba a «correo:ana.perez@ejemplo.com»."},
      {"correo ana@servidor sin punto", "correo ana@servidor sin punto"},
      {"5491122334455:12@s.whatsapp.net", "«jid:5491122334455:12@s.whatsapp.net»"},
      {"grupo 120363012345@g.us listo", "grupo «jid:120363012345@g.us» listo"},
      {"viejo 12345@c.us", "viejo «jid:12345@c.us»"},
      {"oculto 99887766@lid", "oculto «jid:99887766@lid»"},
      {"status@broadcast y canal@newsletter",
       "«jid:status@broadcast» y «jid:canal@newsletter»"},
      {"5491122334455:3@ejemplo.com", "«num:5491122334455»:3@ejemplo.com"},
      {"G.US@g.us.", "«jid:G.US@g.us»."},
      // user paths
      {"/Users/ana/Documents/x.pdf, listo", "«ruta:/Users/ana/Documents/x.pdf», listo"},
      {"abrir '/home/ana/notas.txt' ahora", "abrir '«ruta:/home/ana/notas.txt»' ahora"},
      {"(en /home/bea/a b)", "(en «ruta:/home/bea/a» b)"},
      {"/homeless/x", "/homeless/x"},
      // secrets
      {"clave QUJDREVGR0hJSktMTU5PUFFSU1RVVldY fin",
       "clave «secreto:QUJDREVGR0hJSktMTU5PUFFSU1RVVldY» fin"},
      {"clave QUJDREVGR0hJSktMTU5PUFFSU1RVVld fin", "clave QUJDREVGR0hJSktMTU5PUFFSU1RVVld fin"},
      // numbers
      {"+54 9 11 2233-4455", "+54 9 11 «num:2233-4455»"},
      {"llame al 5491122334", "llame al «num:5491122334»"},
      {"(011)4455-6677", "«num:(011)4455-6677»"},
      {"tel 1234567-.", "tel «num:1234567»-."},
      {"abc1234567", "abc«num:1234567»"},
      {"seis 123456 y 12-34-56", "seis 123456 y 12-34-56"},
      // pseudonyms
      {"ya " + valido + " visto", "ya " + valido + " visto"},
      {"[correo#00000000-11111111]", "[correo#«num:00000000-11111111»]"},
      {"[otro#00000000-11111111]", "[otro#«num:00000000-11111111»]"},
      {"", ""},
      {"ñandú sin nada", "ñandú sin nada"},
  };
  for (const auto& c : casos)
    EXPECT_EQ(bitacora::redactar(c.entrada), esperado(c.plantilla)) << c.entrada;
}

TEST(Redaccion, NombreDeEventoYClavesTambien) {
  std::string linea = bitacora::formar_linea(
      Nivel::INFO, "fallo ana@ejemplo.com", {bitacora::texto("k5491122334", "v")});
  EXPECT_NE(linea.find("evento=\"fallo " + bitacora::seudonimo("correo", "ana@ejemplo.com") +
                       "\""),
            std::string::npos);
  EXPECT_NE(linea.find(" k" + bitacora::seudonimo("num", "5491122334") + "=\"v\""),
            std::string::npos);
}

TEST(Seudonimos, FormaYEstabilidadDentroDeLaCorrida) {
  std::string a = bitacora::seudonimo("num", "5491122334");
  EXPECT_TRUE(std::regex_match(a, std::regex("\\[num#[0-9a-f]{8}-[0-9a-f]{8}\\]")));
  EXPECT_EQ(a, bitacora::seudonimo("num", "5491122334"));
  EXPECT_NE(a, bitacora::seudonimo("num", "5491122335"));
  // The marker binds the kind: the same digest under another kind is another marker.
  EXPECT_NE(bitacora::marcador("num", a.substr(14, 8)), bitacora::marcador("pii", a.substr(14, 8)));
  EXPECT_EQ(bitacora::marcador("num", a.substr(14, 8)), a.substr(5, 8));
  EXPECT_EQ(bitacora::prefijo_hex(std::string("\x00\xab\x10\xff\x55", 5)), "00ab10ff");
}

TEST(Seudonimos, OtraCorridaDaOtrosQueNoPasanNuestraComprobacion) {
  auto correr = [] {
    std::FILE* p = ::popen(TL_OTRA_CORRIDA " 5491122334", "r");
    std::string salida;
    char buf[256];
    while (p != nullptr && std::fgets(buf, sizeof buf, p) != nullptr) salida += buf;
    if (p != nullptr) ::pclose(p);
    return salida.substr(0, salida.find('\n'));
  };
  std::string nuestro = bitacora::seudonimo("pii", "5491122334");
  std::string uno = correr(), dos = correr();
  ASSERT_TRUE(std::regex_match(uno, std::regex("\\[pii#[0-9a-f]{8}-[0-9a-f]{8}\\]"))) << uno;
  EXPECT_NE(uno, nuestro);
  EXPECT_NE(uno, dos);
  // Its marker is not the one this run computes for its digest.
  EXPECT_NE(bitacora::marcador("pii", uno.substr(14, 8)), uno.substr(5, 8));
}

TEST(Archivo, AnexaYRotaConservandoTresCopias) {
  CarpetaTemporal t;
  const fs::path actual = t / std::string(bitacora::kArchivo);
  ASSERT_EQ(bitacora::nombre_rotado(1), "e7c_bitacora.1.log");
  ASSERT_EQ(bitacora::nombre_rotado(3), "e7c_bitacora.3.log");

  // A 262,000-byte log and a 200-byte line: rotate first, shift the older files.
  escribir_todo(actual, std::string(262000, 'a'));
  escribir_todo(t / bitacora::nombre_rotado(1), "uno");
  escribir_todo(t / bitacora::nombre_rotado(2), "dos");
  escribir_todo(t / bitacora::nombre_rotado(3), "tres");
  std::string linea(200, 'n');
  ASSERT_TRUE(bitacora::anexar_linea(t.ruta(), linea));
  EXPECT_EQ(leer_todo(actual), linea + "\n");
  EXPECT_EQ(fs::file_size(t / bitacora::nombre_rotado(1)), 262000u);
  EXPECT_EQ(leer_todo(t / bitacora::nombre_rotado(2)), "uno");
  EXPECT_EQ(leer_todo(t / bitacora::nombre_rotado(3)), "dos");
  EXPECT_FALSE(fs::exists(t / "e7c_bitacora.4.log"));
}

TEST(Archivo, UmbralDeRotacion) {
  struct Caso {
    std::size_t previo, linea;
    bool rota;
  } casos[] = {
      {262143, 1, true},       // S + L reaches the limit
      {262142, 1, false},      // one byte short
      {0, 300000, false},      // an empty current file always takes the line
      {10, 300000, true},      // an oversized line goes into a fresh file
      {262143, 0, false},      // an empty line cannot reach it
  };
  for (const auto& c : casos) {
    CarpetaTemporal t;
    const fs::path actual = t / std::string(bitacora::kArchivo);
    escribir_todo(actual, std::string(c.previo, 'a'));
    std::string linea(c.linea, 'n');
    ASSERT_TRUE(bitacora::anexar_linea(t.ruta(), linea));
    EXPECT_EQ(fs::exists(t / bitacora::nombre_rotado(1)), c.rota) << c.previo << "+" << c.linea;
    EXPECT_EQ(fs::file_size(actual), (c.rota ? 0 : c.previo) + c.linea + 1);
  }
}

TEST(Archivo, RotacionSinCopiasPreviasNoEsError) {
  CarpetaTemporal t;
  escribir_todo(t / std::string(bitacora::kArchivo), std::string(262144, 'a'));
  ASSERT_TRUE(bitacora::anexar_linea(t.ruta(), "x"));
  EXPECT_TRUE(fs::exists(t / bitacora::nombre_rotado(1)));
  EXPECT_FALSE(fs::exists(t / bitacora::nombre_rotado(2)));
}

// Threads of this process and other processes append at the same time across several
// rotations: every line lands exactly once, whole, and no file passes the limit.
TEST(Archivo, AnexosSimultaneosRotanUnaVezCadaVez) {
  CarpetaTemporal t;
  constexpr int kProcesos = 2, kHilos = 4, kLineas = 120;
  auto escribir = [&](const std::string& quien) {
    for (int i = 0; i < kLineas; ++i) {
      std::string linea = quien + "-" + std::to_string(i) + "-";
      linea += std::string(1000 - linea.size(), 'x');
      if (!bitacora::anexar_linea(t.ruta(), linea)) return false;
    }
    return true;
  };
  std::vector<pid_t> hijos;
  for (int p = 0; p < kProcesos; ++p) {
    pid_t h = ::fork();
    if (h == 0) ::_exit(escribir("p" + std::to_string(p)) ? 0 : 1);
    hijos.push_back(h);
  }
  std::vector<std::thread> hilos;
  std::atomic<int> fallos{0};
  for (int h = 0; h < kHilos; ++h)
    hilos.emplace_back([&, h] { fallos += escribir("h" + std::to_string(h)) ? 0 : 1; });
  for (auto& h : hilos) h.join();
  for (pid_t h : hijos) {
    int estado = 0;
    ::waitpid(h, &estado, 0);
    EXPECT_TRUE(WIFEXITED(estado) && WEXITSTATUS(estado) == 0);
  }
  EXPECT_EQ(fallos.load(), 0);

  std::map<std::string, int> vistas;
  for (const std::string& nombre : {std::string(bitacora::kArchivo), bitacora::nombre_rotado(1),
                                   bitacora::nombre_rotado(2), bitacora::nombre_rotado(3)}) {
    const std::string todo = leer_todo(t / nombre);
    EXPECT_LE(todo.size(), bitacora::kTopeBytes) << nombre;
    std::size_t i = 0;
    while (i < todo.size()) {
      std::size_t fin = todo.find('\n', i);
      ASSERT_NE(fin, std::string::npos) << nombre << ": a line without its line feed";
      const std::string linea = todo.substr(i, fin - i);
      EXPECT_EQ(linea.size(), 1000u) << nombre;
      ++vistas[linea.substr(0, linea.find('-', linea.find('-') + 1))];
      i = fin + 1;
    }
  }
  EXPECT_EQ(vistas.size(), static_cast<std::size_t>((kProcesos + kHilos) * kLineas));
  for (const auto& [clave, n] : vistas) EXPECT_EQ(n, 1) << clave;
}

TEST(Archivo, FallosDeCarpetaSeInformanYRegistrarLosTraga) {
  CarpetaTemporal t;
  escribir_todo(t / "archivo", "no soy carpeta");
  auto r = bitacora::anexar_linea(t / "archivo" / "sub", "x");
  ASSERT_FALSE(r);
  EXPECT_EQ(r.error().rfind("no se pudo crear " + (t / "archivo" / "sub").string() + ": ", 0), 0u)
      << r.error();
  auto f = bitacora::fijar_carpeta(t / "archivo" / "sub");
  ASSERT_FALSE(f);
  EXPECT_EQ(f.error().rfind("no se pudo crear ", 0), 0u);

  // The folder vanishes under the log and a file takes its name: events are lost
  // silently and the caller goes on.
  ASSERT_TRUE(bitacora::fijar_carpeta(t / "log"));
  fs::remove_all(t / "log");
  escribir_todo(t / "log", "");
  bitacora::registrar_evento(Nivel::ERROR, "perdido", {bitacora::texto("a", "b")});
  EXPECT_EQ(leer_todo(t / "log"), "");

  // The current log is a folder: the open fails and is reported.
  ASSERT_TRUE(fs::create_directories(t / "d" / std::string(bitacora::kArchivo)));
  auto a = bitacora::anexar_linea(t / "d", "x");
  ASSERT_FALSE(a);
  EXPECT_EQ(a.error().rfind("no se pudo abrir ", 0), 0u) << a.error();
}

TEST(Archivo, CarpetaDeSoloLecturaPierdeEventosEnSilencio) {
  if (::geteuid() == 0) GTEST_SKIP() << "root writes into read-only folders";
  CarpetaTemporal t;
  ASSERT_TRUE(bitacora::fijar_carpeta(t / "ro"));
  fs::permissions(t / "ro", fs::perms::owner_read | fs::perms::owner_exec);
  bitacora::registrar_evento(Nivel::INFO, "perdido");
  fs::permissions(t / "ro", fs::perms::owner_all);
  EXPECT_FALSE(fs::exists(t / "ro" / std::string(bitacora::kArchivo)));
}

}  // namespace
