/*
 * Pins down the application context that the shell starts from: identity, window, package data,
 * content policy and updater settings. The tests build it from an asset table, or call the policy,
 * version and address helpers directly, and compare the results with literal values or with the
 * build settings in ajustes. A deliberate change to one of those literals has to be made here as
 * well.
 */
#include "arranque/contexto.h"

#include <gtest/gtest.h>

#include "arranque/autoactualizacion.h"
#include "arranque/ajustes.h"

namespace {

TEST(Contexto, IdentidadVentanaYPaquete) {
  auto c = lib::generar_contexto(lib::TablaActivos());
  EXPECT_EQ(c.identidad.nombre_producto, "Tovik Lunvare");
  EXPECT_EQ(c.identidad.nombre_producto.size(), 13u);
  EXPECT_EQ(c.identidad.version, "0.1.0");
  EXPECT_EQ(c.identidad.identificador, "com.brenu.tovikLunvare");
  ASSERT_EQ(c.ventanas.size(), 1u);
  const auto& v = c.ventanas[0];
  EXPECT_EQ(v.etiqueta, "main");
  EXPECT_EQ(v.pagina, "index.html");
  EXPECT_EQ(v.titulo, c.identidad.nombre_producto);
  EXPECT_EQ(c.paquete.nombre, c.identidad.nombre_producto);
  EXPECT_EQ((std::pair{v.ancho, v.alto}), (std::pair{1200, 800}));
  EXPECT_EQ((std::pair{v.ancho_minimo, v.alto_minimo}), (std::pair{900, 600}));
  EXPECT_TRUE(v.redimensionable && v.maximizable && v.minimizable && v.cerrable && v.visible);
  EXPECT_FALSE(v.pantalla_completa || v.maximizada || v.centrada || v.teclas_zoom || v.incognito);
  EXPECT_EQ(c.paquete.version, (lib::VersionSemantica{0, 1, 0}));
  EXPECT_EQ(c.paquete.descripcion, "Tovik Lunvare \xe2\x80\x94 agente de WhatsApp 100% local");
  // Counted in bytes: the text has 45 characters, but the dash takes three bytes in UTF-8.
  EXPECT_EQ(c.paquete.descripcion.size(), 47u);
  EXPECT_EQ(c.paquete.nombre_paquete, "tovik-lunvare");
  EXPECT_EQ(c.paquete.autores, std::vector<std::string>{lib::ajustes::kOrganizacion});
  EXPECT_EQ(c.icono_ventana.size(), 4096u);
  EXPECT_EQ(c.iconos.size(), 5u);
  EXPECT_EQ(c.desarrollo.puerto, 1442);
  EXPECT_EQ(c.desarrollo.ruta, "/");
  EXPECT_EQ(c.desarrollo.esquema, "http");
  // An exact count, so granting or dropping a single permission fails here until the number is
  // updated.
  EXPECT_EQ(c.permisos.permitidas().size(), 98u);
}

// The outside services' origins follow the shell's own sources in their fixed order;
// a service this build is not configured with leaves no source behind, not even a
// blank.
TEST(Contexto, PoliticaEnSuOrden) {
  std::string conectar = "'self' ipc: http://ipc.localhost";
  for (const std::string origen : {lib::ajustes::kOrigenAutenticacion, lib::ajustes::kOrigenApi, lib::ajustes::kOrigenChat}) {
    if (!origen.empty()) conectar += " " + origen;
  }
  const std::string politica = lib::politica_contenido();
  EXPECT_EQ(politica, "default-src 'self'; script-src 'self' 'wasm-unsafe-eval'; "
                      "style-src 'self' 'unsafe-inline'; img-src 'self' data: blob:; "
                      "font-src 'self' data:; connect-src " + conectar);
  EXPECT_EQ(politica.find("  "), std::string::npos);
  EXPECT_FALSE(politica.ends_with(" ") || politica.ends_with(";"));
}

TEST(Contexto, AjustesDelActualizador) {
  auto c = lib::generar_contexto(lib::TablaActivos());
  const auto& u = c.complementos.at("updater");
  EXPECT_EQ(u.size(), 2u);
  EXPECT_EQ(u.begin().key(), "endpoints");
  // The build setting, whatever it is: one HTTPS feed, or none at all.
  const std::string feed = lib::ajustes::kFeedActualizaciones;
  if (feed.empty()) {
    EXPECT_EQ(u["endpoints"], nlohmann::ordered_json::array());
  } else {
    ASSERT_EQ(u["endpoints"].size(), 1u);
    EXPECT_EQ(u["endpoints"][0], feed);
    EXPECT_TRUE(feed.starts_with("https://"));
  }
  // The conversion throws if the value is not a string. The key must then pass the updater's own
  // parser, so a malformed one fails here rather than at the first update.
  std::string clave = u["pubkey"];
  EXPECT_EQ(clave.size(), 152u);
  EXPECT_TRUE(lib::leer_clave_actualizacion(clave).has_value());
}

TEST(Contexto, VersionesYDirecciones) {
  EXPECT_EQ(lib::analizar_version("10.20.3"), (lib::VersionSemantica{10, 20, 3}));
  // Too few parts, a part that is not a number, a leading zero, a fourth part and a sign are all
  // refused.
  for (const char* malo : {"", "1", "1.2", "1.2.x", "01.2.3", "1.2.3.4", "-1.2.3"}) {
    EXPECT_THROW(lib::analizar_version(malo), std::invalid_argument) << malo;
  }
  auto u = lib::analizar_url("https://h.example/a/b");
  EXPECT_EQ(u.host, "h.example");
  // The address names no port, so 443 comes from the https scheme.
  EXPECT_EQ(u.puerto, 443);
  EXPECT_EQ(u.ruta, "/a/b");
  // No scheme, no host, port zero and a port above 65535. Cut to 16 bits, 70000 would pass as
  // 4464, so the range must be checked before narrowing.
  for (const char* malo : {"sin-esquema", "http://:80/", "http://h:0/", "http://h:70000/"}) {
    EXPECT_THROW(lib::analizar_url(malo), std::invalid_argument) << malo;
  }
}

TEST(Contexto, ElHiloDelContextoLlevaLaTablaYDevuelveElContexto) {
  // The table is moved in, so finding the page in the returned context shows that it arrived
  // whole. Failure comes back as a value with an error text, unlike the parsers above, which
  // throw.
  auto tabla = lib::TablaActivos::desde_archivos({{"/index.html", {'<', 'p', '>'}}});
  auto c = lib::crear_contexto(std::move(tabla));
  ASSERT_TRUE(c.has_value()) << c.error();
  EXPECT_TRUE(c->activos.obtener("/index.html").has_value());
  EXPECT_EQ(c->identidad.nombre_producto, "Tovik Lunvare");
}

}  // namespace
