#include "arranque/permisos.h"

#include <gtest/gtest.h>

#include <set>

namespace {

const lib::SitiosAlcance kSitios{"https://www.m.example", "https://chat.m.example",
                                 "https://m.example"};

TEST(Permisos, LosGruposDefinen174ComandosY348Permisos) {
  auto c = lib::ConjuntoPermisos::generar(kSitios);
  std::size_t comandos = 0;
  for (const auto& g : c.grupos()) {
    comandos += g.comandos.size();
    std::set<std::string> unicos(g.comandos.begin(), g.comandos.end());
    EXPECT_EQ(unicos.size(), g.comandos.size()) << g.nombre;
  }
  EXPECT_EQ(comandos, 174u);
  auto permisos = c.permisos_definidos();
  EXPECT_EQ(std::set<std::string>(permisos.begin(), permisos.end()).size(), 348u);
  EXPECT_NE(std::find(permisos.begin(), permisos.end(), "core:menu:allow-remove-at"),
            permisos.end());
  EXPECT_NE(std::find(permisos.begin(), permisos.end(), "process:deny-exit"), permisos.end());
}

TEST(Permisos, LaVentanaMainTiene98ClavesConUnaEntradaCadaUna) {
  auto c = lib::ConjuntoPermisos::generar(kSitios);
  EXPECT_EQ(c.permitidas().size(), 98u);
  std::map<std::string, int> por_grupo;
  for (const auto& [clave, entradas] : c.permitidas()) {
    ASSERT_EQ(entradas.size(), 1u) << clave;
    EXPECT_EQ(entradas[0].ventanas, "main");
    EXPECT_TRUE(entradas[0].solo_local);
    EXPECT_EQ(entradas[0].alcance.has_value(), clave == "plugin:shell|open") << clave;
    por_grupo[clave.substr(7, clave.find('|') - 7)]++;
  }
  const std::map<std::string, int> esperado = {
      {"app", 8},  {"event", 4},     {"image", 5}, {"menu", 22},   {"path", 8},     {"process", 1},
      {"resources", 1}, {"shell", 1}, {"tray", 12}, {"updater", 4}, {"webview", 4}, {"window", 28}};
  EXPECT_EQ(por_grupo, esperado);
}

TEST(Permisos, ComprobacionDeLlamadasDeLaVentanaMain) {
  auto c = lib::ConjuntoPermisos::generar(kSitios);
  struct Caso {
    std::string clave;
    bool pasa;
  };
  const Caso casos[] = {
      {"plugin:process|restart", true},
      {"plugin:process|exit", false},
      {"plugin:shell|open", true},
      {"plugin:shell|execute", false},
      {"plugin:shell|spawn", false},
      {"plugin:shell|kill", false},
      {"plugin:shell|stdin_write", false},
      {"plugin:window|title", true},
      {"plugin:window|set_title", false},
      {"plugin:window|close", false},
      {"plugin:updater|download_and_install", true},
      {"plugin:updater|check", true},
      {"plugin:event|listen", true},
      {"plugin:event|unlisten", true},
      {"plugin:resources|close", true},
      {"plugin:app|version", true},
      {"plugin:app|app_hide", false},
      {"plugin:webview|print", false},
      {"plugin:Window|title", false},
      {"plugin:window|title ", false},
      {"plugin:nada|x", false},
  };
  for (const auto& caso : casos) {
    auto r = c.comprobar(caso.clave, "main", true);
    EXPECT_EQ(r.has_value(), caso.pasa) << caso.clave;
    if (!caso.pasa) {
      EXPECT_EQ(r.error(), "Command " + caso.clave + " not allowed by ACL");
    }
  }
}

TEST(Permisos, OtraVentanaOUnOrigenRemotoNoPasanNunca) {
  auto c = lib::ConjuntoPermisos::generar(kSitios);
  for (const auto& [clave, entradas] : c.permitidas()) {
    EXPECT_FALSE(c.comprobar(clave, "otra", true).has_value()) << clave;
    EXPECT_FALSE(c.comprobar(clave, "mainx", true).has_value()) << clave;
    EXPECT_FALSE(c.comprobar(clave, "main", false).has_value()) << clave;
  }
}

TEST(Permisos, ElAlcanceDeAbrir) {
  auto c = lib::ConjuntoPermisos::generar(kSitios);
  auto r = c.comprobar("plugin:shell|open", "main", true);
  ASSERT_TRUE(r.has_value());
  const auto& alcance = (*r)->alcance;
  ASSERT_TRUE(alcance.has_value());
  ASSERT_EQ(alcance->permitir.size(), 3u);
  EXPECT_EQ(alcance->permitir[0].dump(), R"({"url":"https://www.m.example"})");
  EXPECT_EQ(alcance->permitir[1].dump(), R"({"url":"https://chat.m.example/*"})");
  EXPECT_EQ(alcance->permitir[2].dump(), R"({"url":"https://m.example/*"})");
  EXPECT_TRUE(alcance->denegar.empty());

  // A build without a chat-service host: no entry for it, not a bare "/*".
  auto sin_chat = lib::ConjuntoPermisos::generar({kSitios.inicio_www, "", kSitios.sitio});
  auto a = sin_chat.comprobar("plugin:shell|open", "main", true);
  ASSERT_TRUE(a.has_value() && (*a)->alcance.has_value());
  ASSERT_EQ((*a)->alcance->permitir.size(), 2u);
  EXPECT_EQ((*a)->alcance->permitir[0].dump(), R"({"url":"https://www.m.example"})");
  EXPECT_EQ((*a)->alcance->permitir[1].dump(), R"({"url":"https://m.example/*"})");
}

TEST(Permisos, NombreDePermiso) {
  EXPECT_EQ(lib::nombre_permiso("allow-", "remove_at"), "allow-remove-at");
  EXPECT_EQ(lib::nombre_permiso("deny-", "set_as_windows_menu_for_nsapp"),
            "deny-set-as-windows-menu-for-nsapp");
}

}  // namespace
