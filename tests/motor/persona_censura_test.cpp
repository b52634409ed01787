// The vendor-name filter of every answer: its passes, their classes and the blank
// normalisation, with Unicode blanks, letters and digits.
#include <gtest/gtest.h>

#include "herramientas/carpeta_temporal.h"
#include "almacen/bitacora.h"
#include "motor/persona.h"

namespace {

using herramientas::CarpetaTemporal;
using herramientas::leer_todo;

using persona::censurar_persona;
using persona::ContextoCensura;
using Clases = std::vector<std::string>;

const std::string kConversacion = "cv_5e1f00000000000000000000000001";
const std::string kUuid = "3f2504e0-4f89-11d3-9a0c-0305e82c3301";

TEST(CensurarPersona, TablaDeCasos) {
  struct Caso {
    std::string entrada, salida;
    Clases clases;
    std::vector<std::string> ids = {};
    std::string agente = "Ana";
  } casos[] = {
      {"Hola, soy ChatGPT y te ayudo", "Hola, soy Ana y te ayudo", {"proveedor"}},
      {"Te escribe el asistente de Anthropic .", "Te escribe el asistente de Ana.", {"proveedor"}},
      {"Probá con gpt-5 mañana", "Probá con Ana-5 mañana", {"proveedor"}},
      // Separators between a name's words, and longer names first.
      {"chat-gpt, Open_AI, openai, GPT-4o, gpt4, Claude Code y codex cli",
       "Ana, Ana, Ana, Ana, Ana, Ana y Ana",
       {"proveedor"}},
      {"claudette y gpts se quedan", "claudette y gpts se quedan", {}},
      // Unicode letters and digits count as word characters next to a name.
      {"ñgpt égpt ٣gpt gpt٣ gpt", "ñgpt égpt ٣gpt gpt٣ Ana", {"proveedor"}},
      // An agent whose own name is a vendor word still gets it reported.
      {"Soy Claude.", "Soy Claude.", {"proveedor"}, {}, "Claude"},
      {"Ver (id:" + kUuid + ") ahora", "Ver ahora", {"uuid"}},
      {"Ver " + kUuid + "a ahora", "Ver " + kUuid + "a ahora", {}},
      {"Ver a" + kUuid + " ahora", "Ver ahora", {"uuid"}},
      {"Escribile a 5491155550000@s.whatsapp.net", "Escribile a", {"jid"}},
      {"Grupo 120363000000000000@g.us y 123456789012345@lid listo", "Grupo y listo", {"jid"}},
      {"Lo guardé en lunvare_mensajes, main.sqlite_master y sw_cola.", "Lo guardé en y", {"nombre_interno"}},
      {"Un token (*?*) sin núcleo queda", "Un token (*?*) sin núcleo queda", {}},
      // Raw ids: inside longer words too, ASCII case ignored; under 4 bytes never.
      {"La charla " + kConversacion + " y xxCV_5E1F00000000000000000000000001yy", "La charla y xxyy", {"id_crudo"},
       {kConversacion}},
      {"abc abcd ABCD", "abc", {"id_crudo"}, {"abc", "abcd"}},
      {"Todo en orden", "Todo en orden", {}, {"zzzz"}},
      // Every class once, in pass order.
      {"Claude " + kConversacion + " " + kUuid + " 1@lid lunvare_x gpt lunvare_y",
       "Ana Ana",
       {"id_crudo", "uuid", "jid", "nombre_interno", "proveedor"},
       {kConversacion}},
      // A no-break space is a blank: it ends a token.
      {"Mirá\u00a0lunvare_mensajes", "Mirá", {"nombre_interno"}},
      {"Mirá\u00a0lunvare_mensajes\u00a0ya", "Mirá\u00a0\u00a0ya", {"nombre_interno"}},
      // Blank normalisation: three lines stay three; blank lines at the ends go.
      {"\n\n  Hola  ,  qué tal \n\tsegunda \t  línea ;\n tercera  ( ok ) ! \n\n", "Hola, qué tal\nsegunda línea;\ntercera ( ok)!",
       {}},
      {"a \r\nb", "a \r\nb", {}},
      {"", "", {}},
      // Bytes that are not UTF-8 are replaced, never passed on.
      {"hola \xff gpt", "hola \xef\xbf\xbd Ana", {"proveedor"}},
  };
  for (const Caso& c : casos) {
    auto r = censurar_persona(c.entrada, ContextoCensura{c.agente, c.ids});
    EXPECT_EQ(r.texto_limpio, c.salida) << c.entrada;
    EXPECT_EQ(r.clases, c.clases) << c.entrada;
  }
}

TEST(CensurarPersona, ElReemplazoQuedaAbiertoALosNombresSiguientes) {
  // "Claude Code" becomes one agent name, and an agent named "gpt" is itself replaced
  // again by no later name (it is the last one).
  EXPECT_EQ(censurar_persona("Claude Code ayuda", {"codex", {}}).texto_limpio, "codex ayuda");
  // The agent's name "Codex Bot" inserted for "claude" is met by "codex" later.
  EXPECT_EQ(censurar_persona("Soy claude", {"Codex Bot", {}}).texto_limpio, "Soy Codex Bot Bot");
}

TEST(RegistrarCensura, UnEventoPorClaseYNadaSinClases) {
  CarpetaTemporal carpeta;
  ASSERT_TRUE(bitacora::fijar_carpeta(carpeta / "log"));
  persona::registrar_censura({}, "claude");
  EXPECT_EQ(leer_todo(carpeta / "log" / "e7c_bitacora.log"), "");

  auto r = censurar_persona("en lunvare_mensajes y lunvare_outbox, dijo GPT", {"Ana", {}});
  ASSERT_EQ(r.clases, (Clases{"nombre_interno", "proveedor"}));
  persona::registrar_censura(r.clases, "codex");
  const std::string log = leer_todo(carpeta / "log" / "e7c_bitacora.log");
  auto veces = [&](const std::string& aguja) {
    std::size_t n = 0;
    for (std::size_t p = log.find(aguja); p != std::string::npos; p = log.find(aguja, p + 1)) ++n;
    return n;
  };
  EXPECT_EQ(veces("evento=\"persona_censura\""), 2u) << log;
  EXPECT_EQ(veces("clase=\"nombre_interno\" cli=\"codex\""), 1u) << log;
  EXPECT_EQ(veces("clase=\"proveedor\" cli=\"codex\""), 1u) << log;
  EXPECT_EQ(veces("nivel=AVISO"), 2u) << log;
}

}  // namespace
