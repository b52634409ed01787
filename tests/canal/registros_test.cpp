// The daemon's mapped journal records (sidecar/pruebas/registros-mapeados.json,
// checked against the daemon's mapper by the sidecar suite) read by the back end's
// event parser as the daemon meant them.
#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>

#include <nlohmann/json.hpp>

#include "canal/cliente.h"
#include "entrada/actualizacion.h"
#include "entrada/inbound.h"

namespace {

using nlohmann::json;

// The shared fixture, or null when it cannot be read.
json fixture_compartido() {
  const char* sidecar = std::getenv("TL_SIDECAR");
  if (sidecar == nullptr) return nullptr;
  std::ifstream f(std::string(sidecar) + "/pruebas/registros-mapeados.json");
  return f ? json::parse(f, nullptr, false) : json(nullptr);
}

TEST(RegistrosMapeados, TheParserReadsWhatTheDaemonWrites) {
  const json fixture = fixture_compartido();
  ASSERT_TRUE(fixture.is_object());
  ASSERT_FALSE(fixture.at("mensajes").empty());
  for (const auto& m : fixture.at("mensajes")) {
    const std::string nombre = m["nombre"];
    // Through the journal client's batch reader, as the journal pass receives it.
    auto lote = canal::leer_lote(json{{"eventos", {{{"seq", 1}, {"tipo", m["tipo"]}, {"record", m["record"]}, {"corrupto", false}}}}});
    ASSERT_TRUE(lote) << nombre;
    auto e = inbound::leer_evento((*lote)[0].record);
    const auto& espera = m["espera"];
    EXPECT_EQ(e.tipo, espera["tipo"]) << nombre;
    EXPECT_EQ(e.message_id, espera["message_id"].get<std::string>()) << nombre;
    EXPECT_EQ(e.from_me, espera["from_me"].get<bool>()) << nombre;
    EXPECT_EQ(e.timestamp, espera["timestamp"].get<std::int64_t>()) << nombre;
    if (espera.contains("texto")) {
      EXPECT_EQ(e.texto, espera["texto"].get<std::string>()) << nombre;
    }
    EXPECT_TRUE(e.remote_jid.has_value()) << nombre;
  }
}

// Receipts and edits in every shape the library delivers them: each record the daemon
// journals gives the update reader the id, status and edit text the fixture expects.
TEST(RegistrosMapeados, TheUpdateReaderTakesEveryReceiptAndEdit) {
  const json fixture = fixture_compartido();
  ASSERT_TRUE(fixture.is_object());
  ASSERT_FALSE(fixture.at("actualizaciones").empty());
  for (const auto& c : fixture.at("actualizaciones")) {
    const std::string nombre = c["nombre"];
    ASSERT_EQ(c["registros"].size(), c["espera"].size()) << nombre;
    for (std::size_t i = 0; i < c["registros"].size(); ++i) {
      const auto& r = c["registros"][i];
      const auto& espera = c["espera"][i];
      auto lote = canal::leer_lote(json{{"eventos", {{{"seq", 1}, {"tipo", r["tipo"]}, {"record", r["record"]}, {"corrupto", false}}}}});
      ASSERT_TRUE(lote) << nombre;
      if (espera.is_null()) {
        EXPECT_NE((*lote)[0].tipo, "update") << nombre;
        continue;
      }
      ASSERT_EQ((*lote)[0].tipo, "update") << nombre;
      const auto a = actualizacion::leer_actualizacion((*lote)[0].record);
      EXPECT_EQ(a.id, espera["id"].get<std::string>()) << nombre;
      if (espera.contains("estado")) {
        EXPECT_EQ(a.estado, espera["estado"].get<std::string>()) << nombre;
      } else {
        EXPECT_FALSE(a.estado) << nombre;
      }
      if (espera.contains("edicion")) {
        EXPECT_EQ(a.edicion, espera["edicion"].get<std::string>()) << nombre;
      } else {
        EXPECT_FALSE(a.edicion) << nombre;
      }
    }
  }
}

}  // namespace
