// The shell in a real window under the test display: the embedded page, the command
// bridge both ways, the page's content-security policy, page loads and the end of the
// loop. Each test runs one shell on this process's main thread and ends its loop.
#include "arranque/shell.h"

#include <cairo.h>
#include <glib.h>
#include <gtest/gtest.h>
#include <stdlib.h>

#include <atomic>
#include <csignal>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <nlohmann/json.hpp>
#include <thread>

#include "arranque/activos_embebidos.h"
#include "plataforma/hilo.h"
#include "servidor_prueba.h"
#include "herramientas/carpeta_temporal.h"
#include "herramientas/requisitos.h"

namespace lib {
DescriptorActivos descriptor_pagina_prueba();
}

namespace {

using Json = nlohmann::json;

constexpr int kLimiteSegundos = 30;

// Runs `f` on the loop after `ms` milliseconds.
void despues(guint ms, std::function<void()> f) {
  g_timeout_add_full(
      G_PRIORITY_DEFAULT, ms,
      [](gpointer p) -> gboolean {
        (*static_cast<std::function<void()>*>(p))();
        return G_SOURCE_REMOVE;
      },
      new std::function<void()>(std::move(f)),
      [](gpointer p) { delete static_cast<std::function<void()>*>(p); });
}
constexpr int kCodigoAgotado = 124;

// Polls the window's size until it differs from the one it had (the window system
// answers a resize in its own time), then ends the loop; gives up after 10 s.
void esperar_tamano(lib::Shell& s, int& ancho, int& alto, int ancho_previo, int alto_previo,
                    int intentos = 200) {
  s.tamano_ventana(ancho, alto);
  if ((ancho != ancho_previo || alto != alto_previo) || intentos == 0) {
    s.aplicacion().salir(0);
    return;
  }
  despues(50, [&s, &ancho, &alto, ancho_previo, alto_previo, intentos] {
    esperar_tamano(s, ancho, alto, ancho_previo, alto_previo, intentos - 1);
  });
}

class ShellTest : public ::testing::Test {
 protected:
  void SetUp() override {
    TL_REQUIERE(herramientas::hay_pantalla(), "sin DISPLAY no hay ventana que probar");
    ajustes.directorio_datos = carpeta_;
  }

  static lib::Contexto contexto_prueba() {
    return lib::generar_contexto(lib::TablaActivos(lib::descriptor_pagina_prueba()));
  }

  // Runs a shell until something ends its loop; `al_cargar` sees every finished load
  // with its ordinal. Answers the loop's exit code (kCodigoAgotado after the limit).
  int correr(lib::Contexto ctx, std::function<void(lib::Shell&, int)> al_cargar) {
    lib::Shell* shell = nullptr;
    int cargas = 0;
    ajustes.al_terminar_carga = [&] { al_cargar(*shell, ++cargas); };
    auto s = lib::Shell::construir(std::move(ctx), ajustes);
    EXPECT_TRUE(s.has_value()) << s.error();
    if (!s) return -1;
    shell = s->get();
    guint limite = g_timeout_add_seconds(
        kLimiteSegundos,
        [](gpointer p) -> gboolean {
          static_cast<lib::Shell*>(p)->aplicacion().salir(kCodigoAgotado);
          return G_SOURCE_REMOVE;
        },
        shell);
    int codigo = shell->ejecutar();
    if (codigo != kCodigoAgotado) g_source_remove(limite);
    return codigo;
  }

  // Runs an async function body in the page after its first load and answers its
  // result parsed.
  Json en_pagina(lib::Contexto ctx, std::string cuerpo) {
    Json resultado;
    int codigo = correr(std::move(ctx), [&](lib::Shell& s, int n) {
      if (n != 1) return;
      s.evaluar(cuerpo, [&](plataforma::Resultado<std::string> r) {
        if (r) {
          resultado = Json::parse(*r);
        } else {
          ADD_FAILURE() << r.error();
        }
        s.aplicacion().salir(0);
      });
    });
    EXPECT_EQ(codigo, 0);
    return resultado;
  }

  lib::AjustesShell ajustes;
  herramientas::CarpetaTemporal temporal_{"tl-shell"};
  std::string carpeta_ = temporal_.ruta().string();
};

TEST_F(ShellTest, LaVentanaAbreLaPaginaEmbebida) {
  auto ctx = lib::generar_contexto(lib::TablaActivos(lib::descriptor_activos()));
  std::filesystem::create_directories(TL_ARTEFACTOS);
  const std::string captura = std::string(TL_ARTEFACTOS) + "/ventana-principal.png";
  std::filesystem::remove(captura);
  int ancho = 0, alto = 0, ancho_reducido = 0, alto_reducido = 0;
  std::string direccion, titulo, titulo_pagina;
  int codigo = correr(std::move(ctx), [&](lib::Shell& s, int n) {
    if (n != 1) return;
    s.tamano_ventana(ancho, alto);
    direccion = s.direccion();
    titulo = s.titulo();
    s.evaluar("return document.title;", [&](plataforma::Resultado<std::string> r) {
      titulo_pagina = r ? Json::parse(*r).get<std::string>() : r.error();
      s.capturar(captura, [&](plataforma::Vacio c) {
        EXPECT_TRUE(c.has_value()) << c.error();
        s.redimensionar(500, 300);
        esperar_tamano(s, ancho_reducido, alto_reducido, 1200, 800);
      });
    });
  });
  ASSERT_EQ(codigo, 0);
  EXPECT_EQ(direccion, "tovik://localhost/index.html");
  EXPECT_EQ(titulo, "Tovik Lunvare");
  EXPECT_EQ(titulo_pagina, "Tovik Lunvare");
  EXPECT_EQ((std::pair{ancho, alto}), (std::pair{1200, 800}));
  EXPECT_EQ((std::pair{ancho_reducido, alto_reducido}), (std::pair{900, 600}));
  cairo_surface_t* png = cairo_image_surface_create_from_png(captura.c_str());
  ASSERT_EQ(cairo_surface_status(png), CAIRO_STATUS_SUCCESS) << captura;
  EXPECT_EQ(cairo_image_surface_get_width(png), 1200);
  EXPECT_EQ(cairo_image_surface_get_height(png), 800);
  cairo_surface_destroy(png);
}

// A dispatcher standing in for the application's: it records what reached it and
// answers some commands inline and some from another thread.
struct DespachadorDePrueba {
  std::vector<std::pair<std::string, std::string>> recibidas;  // main thread only
  std::vector<std::thread> hilos;

  lib::Despachador despachador() {
    return [this](lib::Aplicacion& app, const lib::Peticion& p, lib::Respuesta r) {
      recibidas.emplace_back(p.nombre, p.argumentos);
      if (p.nombre == "eco") {
        r.ok(p.argumentos);
      } else if (p.nombre == "eco_asincrono") {
        hilos.emplace_back([r, args = p.argumentos] {
          std::this_thread::sleep_for(std::chrono::milliseconds(30));
          r.ok(args);
        });
      } else if (p.nombre == "fallar") {
        r.error("la base de datos está cerrada");
      } else if (p.nombre == "emitir_evento") {
        r.ok("null");
        hilos.emplace_back([&app] { app.emitir("lunvare://transporte", R"({"z":1,"a":"ñ"})"); });
      } else if (p.nombre == "olvidada") {
        // handled, but the reply is dropped without an answer
      } else {
        return false;
      }
      return true;
    };
  }
  ~DespachadorDePrueba() {
    for (auto& h : hilos) h.join();
  }
};

TEST_F(ShellTest, ElPuenteLlevaOrdenesYEventosEntreLaPaginaYElDespachador) {
  DespachadorDePrueba d;
  ajustes.despachador = d.despachador();
  Json r = en_pagina(contexto_prueba(), R"JS(
    const tl = window.__TL__;
    const r = {};
    const texto = (p) => p.then((v) => JSON.stringify(v), (e) => 'error: ' + e);
    r.eco = await texto(tl.invocar('eco', { z: 1, a: [1, 2], m: 'ñ' }));
    r.asincrono = await texto(tl.invocar('eco_asincrono', { x: 2 }));
    r.fallo = await texto(tl.invocar('fallar', {}));
    r.inexistente = await texto(tl.invocar('Eco', {}));
    r.olvidada = await texto(tl.invocar('olvidada', {}));
    r.exit = await texto(tl.invocar('plugin:process|exit', { code: 0 }));
    r.set_title = await texto(tl.invocar('plugin:window|set_title', { value: 'x' }));
    r.title = await texto(tl.invocar('plugin:window|title'));
    r.abrir_file = await texto(tl.invocar('plugin:shell|open', { path: 'file:///etc/passwd' }));
    const llegado = new Promise((res) => {
      tl.escuchar('lunvare://transporte', (e) => res(e)).then(() => tl.invocar('emitir_evento'));
    });
    const tiempo = new Promise((res) => setTimeout(() => res('sin evento'), 5000));
    const ev = await Promise.race([llegado, tiempo]);
    r.evento = typeof ev === 'string' ? ev : { event: ev.event, payload: JSON.stringify(ev.payload) };
    return r;
  )JS");
  EXPECT_EQ(r["eco"], R"({"z":1,"a":[1,2],"m":"ñ"})");  // key order kept
  EXPECT_EQ(r["asincrono"], R"({"x":2})");
  EXPECT_EQ(r["fallo"], "error: la base de datos está cerrada");
  EXPECT_EQ(r["inexistente"], "error: la orden Eco no existe");
  EXPECT_EQ(r["olvidada"], "error: la orden olvidada terminó sin respuesta");
  EXPECT_EQ(r["exit"], "error: Command plugin:process|exit not allowed by ACL");
  EXPECT_EQ(r["set_title"], "error: Command plugin:window|set_title not allowed by ACL");
  EXPECT_EQ(r["title"], "\"Tovik Lunvare\"");
  EXPECT_EQ(r["abrir_file"], "error: no se puede abrir la dirección file:///etc/passwd");
  EXPECT_EQ(r["evento"], (Json{{"event", "lunvare://transporte"}, {"payload", R"({"z":1,"a":"ñ"})"}}));
  ASSERT_GE(d.recibidas.size(), 2u);
  EXPECT_EQ(d.recibidas[0], (std::pair<std::string, std::string>{"eco", R"({"z":1,"a":[1,2],"m":"ñ"})"}));
  // Shell commands never reach the application's dispatcher.
  for (const auto& [nombre, args] : d.recibidas) EXPECT_FALSE(nombre.starts_with("plugin:")) << nombre;
}

TEST_F(ShellTest, LaPoliticaDeLaPaginaSeCumple) {
  Json r = en_pagina(contexto_prueba(), R"JS(
    const r = {};
    r.enLinea = window.enLinea || null;
    for (let i = 0; i < 100 && window.moduloCargado !== true; i++) {
      await new Promise((res) => setTimeout(res, 50));
    }
    r.modulo = window.moduloCargado === true;
    const s = document.createElement('script');
    s.textContent = 'window.sinHash = true;';
    document.head.appendChild(s);
    r.sinHash = window.sinHash === true;
    r.fuera = await fetch('https://fuera.example/datos').then(() => 'permitido', () => 'rechazado');
    const propio = await fetch('/datos.json');
    r.propio = [propio.status, propio.headers.get('content-type'), (await propio.json()).hola];
    r.color = getComputedStyle(document.getElementById('estilo')).color;
    // Violation reports arrive in their own time.
    for (let i = 0; i < 100 && window.violaciones.length < 2; i++) {
      await new Promise((res) => setTimeout(res, 50));
    }
    r.violaciones = window.violaciones.slice().sort();
    return r;
  )JS");
  EXPECT_EQ(r["enLinea"], "corrió");  // its hash is in the policy
  EXPECT_EQ(r["modulo"], true);
  EXPECT_EQ(r["sinHash"], false);
  EXPECT_EQ(r["fuera"], "rechazado");
  EXPECT_EQ(r["propio"], (Json{200, "application/json", "mundo"}));
  EXPECT_EQ(r["color"], "rgb(255, 0, 0)");
  EXPECT_EQ(r["violaciones"], (Json{"connect-src", "script-src-elem"}));
}

TEST_F(ShellTest, CadaCargaDeLaPaginaLlamaAlGanchoYOlvidaLosOyentes) {
  int cargas_gancho = 0;
  ajustes.al_cargar_pagina = [&](lib::Aplicacion&) { ++cargas_gancho; };
  std::size_t oyentes_antes = 0, oyentes_despues = 0;
  int codigo = correr(contexto_prueba(), [&](lib::Shell& s, int n) {
    if (n == 1) {
      s.evaluar("await window.__TL__.escuchar('x', () => {}); return true;",
                [&](plataforma::Resultado<std::string>) {
                  oyentes_antes = s.puente().emitir("x", "null");
                  s.evaluar("location.reload(); return true;", [](plataforma::Resultado<std::string>) {});
                });
    } else {
      oyentes_despues = s.puente().emitir("x", "null");
      s.aplicacion().salir(0);
    }
  });
  EXPECT_EQ(codigo, 0);
  EXPECT_EQ(cargas_gancho, 2);
  EXPECT_EQ(oyentes_antes, 1u);
  EXPECT_EQ(oyentes_despues, 0u);
}

TEST_F(ShellTest, SigintYSigtermTerminanElBucleYCorreLaSalida) {
  for (int senal : {SIGINT, SIGTERM}) {
    SCOPED_TRACE(senal);
    int setups = 0, salidas = 0, codigo_salida = -1;
    ajustes.gancho_setup = [&](lib::Aplicacion&) -> plataforma::Vacio {
      ++setups;
      return {};
    };
    ajustes.al_salir = [&](lib::Aplicacion&, int c) {
      ++salidas;
      codigo_salida = c;
    };
    int codigo = correr(contexto_prueba(), [&](lib::Shell&, int n) {
      if (n == 1) std::raise(senal);
    });
    EXPECT_EQ(codigo, 0);
    EXPECT_EQ(setups, 1);
    EXPECT_EQ(salidas, 1);
    EXPECT_EQ(codigo_salida, 0);
  }
}

// The program notes stop requests from its first line; one made before the window
// exists ends the loop before it turns, through the exit handler, once.
TEST_F(ShellTest, UnaParadaPedidaAntesDeLaVentanaTerminaPorLaSalida) {
  for (int senal : {SIGINT, SIGTERM}) {
    SCOPED_TRACE(senal);
    int setups = 0, salidas = 0;
    ajustes.gancho_setup = [&](lib::Aplicacion&) -> plataforma::Vacio {
      ++setups;
      return {};
    };
    ajustes.al_salir = [&](lib::Aplicacion&, int) { ++salidas; };
    plataforma::aplazar_parada();
    std::raise(senal);  // noted, not fatal
    EXPECT_EQ(correr(contexto_prueba(), [](lib::Shell&, int) {}), 0);
    EXPECT_EQ(setups, 0);
    EXPECT_EQ(salidas, 1);
  }
  // Taken once: a later shell runs as usual.
  EXPECT_FALSE(plataforma::tomar_parada_aplazada());
}

TEST_F(ShellTest, UnGanchoDeArranqueFallidoTerminaConElCodigo101) {
  int salidas = 0;
  ajustes.gancho_setup = [](lib::Aplicacion&) -> plataforma::Vacio {
    return plataforma::fallo("no arranca la bomba");
  };
  ajustes.al_salir = [&](lib::Aplicacion&, int) { ++salidas; };
  EXPECT_EQ(correr(contexto_prueba(), [](lib::Shell&, int) {}), 101);
  EXPECT_EQ(salidas, 1);
}

TEST_F(ShellTest, LosEnlacesBlankSeAbrenFueraPorElShell) {
  std::vector<std::string> abiertas;
  ajustes.abrir_direccion = [&](const std::string& d) -> plataforma::Vacio {
    abiertas.push_back(d);
    return {};
  };
  Json r = en_pagina(contexto_prueba(), R"JS(
    const clic = (href, target) => {
      const a = document.createElement('a');
      a.href = href;
      if (target) a.target = target;
      const dentro = document.createElement('span');
      a.appendChild(dentro);
      document.body.appendChild(a);
      dentro.click();  // the nearest enclosing link counts
      a.remove();
    };
    clic('https://chat.brenu.example/login', '_blank');
    clic('mailto:hola@brenu.example', '_blank');
    clic('#ancla', '');  // no "_blank": the page's own navigation, nothing opened
    clic('file:///etc/passwd', '_blank');
    // The bridge answers in order: once this reply is back, the opens were handled.
    await window.__TL__.invocar('plugin:app|name');
    return location.href;
  )JS");
  EXPECT_EQ(r, "tovik://localhost/index.html#ancla");
  EXPECT_EQ(abiertas, (std::vector<std::string>{"https://chat.brenu.example/login",
                                                "mailto:hola@brenu.example"}));
}

TEST_F(ShellTest, LaPaginaActualizaConEventosDeProgreso) {
  prueba::Servidor servidor;
  prueba::Llave llave;
  const std::string nuevo(50000, 'n');
  servidor.poner("/programa", nuevo);
  servidor.poner("/latest.json", prueba::feed("0.2.0", servidor.base() + "/programa", llave.firma(nuevo)));
  const std::string destino = carpeta_ + "/programa";
  std::ofstream(destino) << "viejo";
  lib::AjustesActualizador a;
  a.endpoints = {servidor.base() + "/latest.json"};
  a.clave = llave.publica();
  a.actual = {0, 1, 0};
  a.destino = destino;
  a.permitir_http = true;
  ajustes.actualizador = a;
  Json r = en_pagina(contexto_prueba(), R"JS(
    const tl = window.__TL__;
    const h = await tl.invocar('plugin:updater|check', { timeout: 5000 });
    const eventos = [];
    const id = tl.registrarFuncion((e) => eventos.push(e.event));
    await tl.invocar('plugin:updater|download_and_install', { rid: h.rid, onEvent: id });
    for (let i = 0; i < 100 && eventos[eventos.length - 1] !== 'Finished'; i++) {
      await new Promise((res) => setTimeout(res, 30));
    }
    return { version: h.version, eventos: eventos.filter((e, i) => e !== eventos[i - 1]) };
  )JS");
  EXPECT_EQ(r["version"], "0.2.0");
  EXPECT_EQ(r["eventos"], (Json{"Started", "Progress", "Finished"}));
  std::ifstream f(destino, std::ios::binary);
  EXPECT_EQ(std::string((std::istreambuf_iterator<char>(f)), std::istreambuf_iterator<char>()), nuevo);
}

TEST_F(ShellTest, SinCarpetaDeDatosNoSeConstruye) {
  ajustes.directorio_datos.clear();
  auto s = lib::Shell::construir(contexto_prueba(), ajustes);
  ASSERT_FALSE(s.has_value());
  EXPECT_EQ(s.error(), "falta la carpeta de datos de la vista");
}

}  // namespace
