// Hand-over to a person: the marker, the notice, one open row per conversation and
// the automatic mode switched off, on the encrypted database with the schema.
#include "turnos/handoff.h"

#include <gtest/gtest.h>

#include <chrono>
#include <future>
#include <string>
#include <vector>

#include "herramientas/banco_turnos.h"

namespace {

using banco_turnos::Banco;
using banco_turnos::id_de;
using banco_turnos::jid_de;
using banco_turnos::kAhora;
using tl_db::Json;

const std::string kTurno = "t_" + id_de("", 9).substr(0, 24);

struct Escena {
  Banco b;
  std::string cv = id_de("cv_", 1);
  std::string jid = jid_de(1);
  std::vector<std::string> ids{id_de("in_", 1)};

  Escena() {
    b.conversacion(cv, jid);
    b.fila({.id = ids[0], .jid = jid, .estado = "done"}, cv);
  }
  cola::GuardaRafaga guarda() const { return {jid, ids, 0}; }
  void aviso(const Json& texto) {
    b.ok("INSERT INTO lunvare_agente_config (agente_id, send_to_human_message, updated_at) VALUES (?, ?, ?)",
         {b.agente, texto, kAhora});
  }
  Json abiertos() const { return b.filas("SELECT * FROM lunvare_handoff WHERE resolved_at IS NULL"); }
  Json automatic() const {
    return b.filas("SELECT automatic FROM lunvare_conversaciones WHERE id = ?", {cv})[0]["automatic"];
  }
  std::size_t salientes() const {
    return b.filas("SELECT id FROM lunvare_mensajes WHERE direction = 'outbound'").size();
  }
  std::size_t outbox() const { return b.filas("SELECT id FROM lunvare_outbox").size(); }
};

TEST(Marcador, SoloAlPrincipioTrasBlancos) {
  struct Caso {
    const char* respuesta;
    std::optional<std::string> resto;
  };
  const Caso casos[] = {
      {"[PASAR_A_HUMANO]", ""},
      {"[PASAR_A_HUMANO]\n  quiere hablar con el dueño  \n", "quiere hablar con el dueño"},
      {" \n\t[PASAR_A_HUMANO] reclamo", "reclamo"},
      {"\u00a0\u2003[PASAR_A_HUMANO]x", "x"},  // Unicode white space counts
      {"ok [PASAR_A_HUMANO]", std::nullopt},
      {".[PASAR_A_HUMANO]", std::nullopt},
      {"[PASAR_A_HUMANO", std::nullopt},
      {"[pasar_a_humano]", std::nullopt},
      {"", std::nullopt},
  };
  for (const Caso& c : casos) {
    EXPECT_EQ(handoff::detectar_marcador(c.respuesta), c.resto) << c.respuesta;
  }
}

TEST(Aviso, RecortadoYVacioCuandoNoHay) {
  Escena e;
  EXPECT_EQ(handoff::mensaje_derivacion(e.b.bd(), e.b.agente), "");  // no row
  e.aviso("  Te paso con una persona.\n");
  EXPECT_EQ(handoff::mensaje_derivacion(e.b.bd(), e.b.agente), "Te paso con una persona.");
  e.b.ok("UPDATE lunvare_agente_config SET send_to_human_message = ' \t '");
  EXPECT_EQ(handoff::mensaje_derivacion(e.b.bd(), e.b.agente), "");
  e.b.ok("DROP TABLE lunvare_agente_config");
  auto r = handoff::mensaje_derivacion(e.b.bd(), e.b.agente);
  ASSERT_FALSE(r);
  EXPECT_EQ(r.error().rfind("config de derivación: prepare: no such table", 0), 0u) << r.error();
}

TEST(Abrir, UnaFilaAbiertaPorConversacionYLaIaApagada) {
  Escena e;
  auto primera = handoff::abrir_handoff(e.b.bd(), e.b.agente, e.cv, std::nullopt, "agente", "reclamo", kAhora);
  ASSERT_TRUE(primera) << primera.error();
  EXPECT_TRUE(primera->creada);
  EXPECT_EQ(primera->id.size(), 27u);
  EXPECT_EQ(primera->id.rfind("ho_", 0), 0u);
  EXPECT_EQ(primera->motivo, "reclamo");
  EXPECT_EQ(e.automatic(), 0);
  const Json fila = e.abiertos()[0];
  EXPECT_EQ(fila["origen"], "agente");
  EXPECT_EQ(fila["agente_id"], e.b.agente);
  EXPECT_EQ(fila["mensaje_id"], nullptr);
  EXPECT_EQ(fila["notified_at"], nullptr);
  EXPECT_EQ(fila["created_at"], kAhora);

  // Switched on again by hand, a second opening keeps the open row and its motivo
  // and still switches the AI off.
  e.b.ok("UPDATE lunvare_conversaciones SET automatic = 1 WHERE id = ?", {e.cv});
  auto segunda = handoff::abrir_handoff(e.b.bd(), e.b.agente, e.cv, std::nullopt, "validador", "otro", kAhora);
  ASSERT_TRUE(segunda) << segunda.error();
  EXPECT_FALSE(segunda->creada);
  EXPECT_EQ(segunda->id, primera->id);
  EXPECT_EQ(segunda->motivo, "reclamo");
  EXPECT_EQ(e.abiertos().size(), 1u);
  EXPECT_EQ(e.automatic(), 0);

  // Once resolved, a new one opens beside it.
  e.b.ok("UPDATE lunvare_handoff SET resolved_at = ?", {kAhora});
  auto tercera = handoff::abrir_handoff(e.b.bd(), e.b.agente, e.cv, std::nullopt, "agente", "de nuevo", kAhora);
  ASSERT_TRUE(tercera) << tercera.error();
  EXPECT_TRUE(tercera->creada);
  EXPECT_EQ(e.b.filas("SELECT id FROM lunvare_handoff").size(), 2u);
}

TEST(Abrir, ElMotivoSeCortaEnQuinientosCaracteres) {
  Escena e;
  std::string largo;
  for (int i = 0; i < 600; ++i) largo += "ñ";  // two bytes each
  auto r = handoff::abrir_handoff(e.b.bd(), e.b.agente, e.cv, std::nullopt, "agente", largo, kAhora);
  ASSERT_TRUE(r) << r.error();
  const Json fila = e.b.filas("SELECT motivo, length(motivo) AS n FROM lunvare_handoff")[0];
  EXPECT_EQ(fila["n"], 500);
  EXPECT_EQ(fila["motivo"], largo.substr(0, 1000));
  EXPECT_EQ(r->motivo, largo.substr(0, 1000));
}

TEST(Abrir, UnFalloDeshaceLaFilaYElApagado) {
  Escena e;
  // Another agent's id breaks the row's reference to the conversation.
  const std::string otro = id_de("ag_", 2);
  e.b.ok("INSERT INTO lunvare_agentes (id, name, cli, created_at, updated_at) VALUES (?1, 'Beto', 'claude', ?2, ?2)",
         {otro, kAhora});
  auto r = handoff::abrir_handoff(e.b.bd(), otro, e.cv, std::nullopt, "agente", "x", kAhora);
  ASSERT_FALSE(r);
  EXPECT_EQ(r.error().rfind("abrir handoff: ", 0), 0u) << r.error();
  EXPECT_EQ(e.abiertos().size(), 0u);
  EXPECT_EQ(e.automatic(), 1);
}

// The new-message notices a hand-over gives the page, each with what another owner of
// the database reads at that moment of the message and of its conversation, as the
// page reads them when it hears of it. A notice given inside a transaction would find
// the gate held: the read waits, and is only looked at again once the test is over.
struct Oyente final : avisos::Notificador {
  tl_db::Db* bd = nullptr;
  struct Aviso {
    std::string conversacion, mensaje;
    Json visto;  // {mensaje, automatic, abiertos}; null when the read did not answer
  };
  mutable std::vector<Aviso> nuevos;
  mutable std::vector<std::future<Json>> lecturas;
  mutable int actualizados = 0;

  void avisar_mensaje(std::string_view conversacion, std::string_view mensaje) const override {
    const std::string c(conversacion), m(mensaje);
    lecturas.push_back(std::async(std::launch::async, [db = bd, c, m] {
      auto r = db->consultar(
          "SELECT (SELECT COUNT(*) FROM lunvare_mensajes WHERE id = ?1) AS mensaje, automatic, "
          "(SELECT COUNT(*) FROM lunvare_handoff WHERE conversacion_id = ?2 AND resolved_at IS NULL) AS abiertos "
          "FROM lunvare_conversaciones WHERE id = ?2",
          Json::array({m, c}));
      return r && r->size() == 1 ? (*r)[0] : Json();
    }));
    const bool listo = lecturas.back().wait_for(std::chrono::seconds(3)) == std::future_status::ready;
    nuevos.push_back({c, m, listo ? lecturas.back().get() : Json()});
  }
  void avisar_actualizado(std::string_view, std::string_view) const override { ++actualizados; }
};

TEST(DelAgente, ConAvisoSeAsientaElAvisoYSeAbre) {
  Escena e;
  e.aviso("Te paso con una persona del equipo.");
  Oyente oyente;
  oyente.bd = &e.b.bd();
  auto r = handoff::derivar_del_agente(e.b.bd(), e.b.agente, e.cv, "pide factura", kTurno, kAhora, e.guarda(), &oyente);
  ASSERT_TRUE(r) << r.error();
  EXPECT_EQ(*r, kTurno);
  const Json m = e.b.filas("SELECT id, content, automatic FROM lunvare_mensajes WHERE direction = 'outbound'");
  ASSERT_EQ(m.size(), 1u);
  // The customer's notice shows in the open conversation like any reply, once, and
  // only after the hand-over committed: the list row read with it is already manual.
  ASSERT_EQ(oyente.nuevos.size(), 1u);
  EXPECT_EQ(oyente.nuevos[0].conversacion, e.cv);
  EXPECT_EQ(oyente.nuevos[0].mensaje, m[0]["id"]);
  EXPECT_EQ(oyente.nuevos[0].visto, (Json{{"mensaje", 1}, {"automatic", 0}, {"abiertos", 1}}));
  EXPECT_EQ(oyente.actualizados, 0);
  EXPECT_EQ(m[0]["content"], "Te paso con una persona del equipo.");  // the note is never sent
  EXPECT_EQ(m[0]["automatic"], 1);
  EXPECT_EQ(e.outbox(), 1u);
  ASSERT_EQ(e.abiertos().size(), 1u);
  EXPECT_EQ(e.abiertos()[0]["motivo"], "pide factura");
  EXPECT_EQ(e.abiertos()[0]["origen"], "agente");
  EXPECT_EQ(e.automatic(), 0);
  EXPECT_NE(e.b.bitacora().find("handoff_del_agente"), std::string::npos);
  EXPECT_NE(e.b.bitacora().find("con_aviso=true"), std::string::npos) << e.b.bitacora();

  // The same turn handed over again settles nothing new, so it announces nothing.
  auto otra = handoff::derivar_del_agente(e.b.bd(), e.b.agente, e.cv, "pide factura", kTurno, kAhora, e.guarda(), &oyente);
  ASSERT_TRUE(otra) << otra.error();
  EXPECT_EQ(oyente.nuevos.size(), 1u);
  EXPECT_EQ(e.salientes(), 1u);
}

TEST(DelAgente, UnAvisoAsentadoSeAnunciaAunqueLaAperturaFalle) {
  Escena e;
  e.aviso("Te paso con una persona.");
  e.b.ok("CREATE TRIGGER sin_handoff BEFORE INSERT ON lunvare_handoff BEGIN SELECT RAISE(ABORT, 'sin handoff'); END");
  Oyente oyente;
  oyente.bd = &e.b.bd();
  auto r = handoff::derivar_del_agente(e.b.bd(), e.b.agente, e.cv, "x", kTurno, kAhora, e.guarda(), &oyente);
  ASSERT_FALSE(r);
  EXPECT_EQ(r.error().rfind("abrir handoff: ", 0), 0u) << r.error();
  EXPECT_NE(r.error().find("sin handoff"), std::string::npos) << r.error();
  // The notice stays settled and the page hears of it; the conversation stays automatic.
  EXPECT_EQ(e.salientes(), 1u);
  ASSERT_EQ(oyente.nuevos.size(), 1u);
  EXPECT_EQ(oyente.nuevos[0].visto, (Json{{"mensaje", 1}, {"automatic", 1}, {"abiertos", 0}}));
  EXPECT_EQ(e.automatic(), 1);
}

TEST(DelAgente, SinAvisoNoSeEnviaNadaYLaTurnoParaCallado) {
  for (const Json& aviso : {Json(), Json("   ")}) {
    SCOPED_TRACE(aviso.dump());
    Escena e;
    if (!aviso.is_null()) e.aviso(aviso);
    auto r = handoff::derivar_del_agente(e.b.bd(), e.b.agente, e.cv, "", kTurno, kAhora, e.guarda());
    ASSERT_FALSE(r);
    EXPECT_EQ(r.error(), cola::kTextoHandoff);
    EXPECT_EQ(r.error().size(), 67u);
    EXPECT_EQ(e.salientes(), 0u);
    EXPECT_EQ(e.outbox(), 0u);
    ASSERT_EQ(e.abiertos().size(), 1u);
    EXPECT_EQ(e.abiertos()[0]["motivo"], handoff::kMotivoAgente);
    EXPECT_EQ(e.automatic(), 0);
    EXPECT_NE(e.b.bitacora().find("con_aviso=false"), std::string::npos) << e.b.bitacora();
  }
}

TEST(DelAgente, SiLaRafagaCrecioSeAbreIgualYSeRehace) {
  Escena e;
  e.aviso("Te paso con una persona.");
  e.b.fila({.id = id_de("in_", 2), .jid = e.jid});
  Oyente oyente;
  oyente.bd = &e.b.bd();
  auto r = handoff::derivar_del_agente(e.b.bd(), e.b.agente, e.cv, "x", kTurno, kAhora, e.guarda(), &oyente);
  ASSERT_FALSE(r);
  EXPECT_EQ(r.error(), cola::kTextoRafaga);
  EXPECT_EQ(e.salientes(), 0u);
  EXPECT_TRUE(oyente.nuevos.empty());
  EXPECT_EQ(e.abiertos().size(), 1u);
  EXPECT_EQ(e.automatic(), 0);
}

TEST(DelValidador, AbreSinEnviarYParaCallado) {
  Escena e;
  e.aviso("Te paso con una persona.");  // not used by this road
  auto r = handoff::derivar_por_validador(e.b.bd(), e.b.agente, e.cv, kAhora);
  ASSERT_FALSE(r);
  EXPECT_EQ(r.error(), cola::kTextoHandoff);
  EXPECT_EQ(e.salientes(), 0u);
  ASSERT_EQ(e.abiertos().size(), 1u);
  EXPECT_EQ(e.abiertos()[0]["origen"], "validador");
  EXPECT_EQ(e.abiertos()[0]["motivo"], handoff::kMotivoValidador);
  EXPECT_EQ(e.automatic(), 0);
}

}  // namespace
