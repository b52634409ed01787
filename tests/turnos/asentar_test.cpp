// Settling a reply: the message, its outbox row and the conversation's bump in one
// transaction, refused when the burst or the automatic mode changed meanwhile, on the
// encrypted database with the application's schema.
#include "turnos/asentar.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <functional>
#include <future>

#include "herramientas/banco_turnos.h"
#include "entrada/salida.h"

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
  std::vector<std::string> ids;

  explicit Escena(int filas = 2) {
    b.conversacion(cv, jid);
    for (int i = 1; i <= filas; ++i) {
      ids.push_back(id_de("in_", static_cast<std::uint64_t>(i)));
      b.fila({.id = ids.back(), .jid = jid, .estado = "done", .provider_timestamp = 1765832400 + i}, cv);
    }
  }
  cola::GuardaRafaga guarda(std::int64_t seq = 0) const { return {jid, ids, seq}; }
  plataforma::Resultado<std::string> asentar(const std::string& texto, const cola::GuardaRafaga& g,
                                             const std::string& agente = "",
                                             const avisos::Notificador* avisador = nullptr) {
    return cola::asentar(b.bd(), agente.empty() ? b.agente : agente, cv, texto, kTurno, kAhora, g, avisador);
  }
  std::size_t salientes() const {
    return b.filas("SELECT id FROM lunvare_mensajes WHERE direction = 'outbound'").size();
  }
  std::size_t outbox() const { return b.filas("SELECT id FROM lunvare_outbox").size(); }
};

TEST(Asentar, EscribeMensajeOutboxYBumpConElOrdenSiguiente) {
  Escena e;  // two inbound messages landed with orden 1 and 2
  const std::string texto = "  Hola, ya te ayudo.\n";
  auto r = e.asentar(texto, e.guarda());
  ASSERT_TRUE(r) << r.error();
  ASSERT_EQ(r->size(), 28u);
  EXPECT_EQ(r->rfind("msg_", 0), 0u);

  const Json m = e.b.filas("SELECT * FROM lunvare_mensajes WHERE id = ?", {*r})[0];
  EXPECT_EQ(m["conversacion_id"], e.cv);
  EXPECT_EQ(m["agente_id"], e.b.agente);
  EXPECT_EQ(m["direction"], "outbound");
  EXPECT_EQ(m["status"], "pending");
  EXPECT_EQ(m["automatic"], 1);
  EXPECT_EQ(m["message_type"], "text");
  EXPECT_EQ(m["content"], texto);  // stored untrimmed
  EXPECT_EQ(m["orden"], 3);
  EXPECT_EQ(m["created_at"], kAhora);
  EXPECT_EQ(m["updated_at"], kAhora);

  const std::string clave = salida::clave_idempotencia("baileys", e.cv, kTurno);
  const Json o = e.b.filas("SELECT * FROM lunvare_outbox")[0];
  EXPECT_EQ(o["id"], "ob_" + clave.substr(0, 24));
  EXPECT_EQ(o["idempotency_key"], clave);
  EXPECT_EQ(o["mensaje_id"], *r);
  EXPECT_EQ(o["estado"], "pending");
  EXPECT_EQ(o["attempts"], 0);

  const Json c = e.b.filas("SELECT last_interaction_at, updated_at FROM lunvare_conversaciones WHERE id = ?", {e.cv})[0];
  EXPECT_EQ(c, (Json{{"last_interaction_at", kAhora}, {"updated_at", kAhora}}));
}

// Records each new-message notice and whether, at that moment, another owner of the
// database reads the message: only a committed row is visible outside the settle's
// transaction (a notice sent inside it would find the gate held: the read waits, and
// is only looked at again once the test is over).
struct Oyente final : avisos::Notificador {
  tl_db::Db* bd = nullptr;
  struct Aviso {
    std::string conversacion, mensaje;
    bool visible;
  };
  mutable std::vector<Aviso> nuevos;
  mutable std::vector<std::future<bool>> lecturas;
  mutable int actualizados = 0;

  void avisar_mensaje(std::string_view conversacion, std::string_view mensaje) const override {
    std::string id(mensaje);
    lecturas.push_back(std::async(std::launch::async, [this, id] {
      auto r = bd->consultar("SELECT id FROM lunvare_mensajes WHERE id = ?", Json::array({id}));
      return r && r->size() == 1;
    }));
    const bool listo = lecturas.back().wait_for(std::chrono::seconds(3)) == std::future_status::ready;
    nuevos.push_back({std::string(conversacion), id, listo && lecturas.back().get()});
  }
  void avisar_actualizado(std::string_view, std::string_view) const override { ++actualizados; }
};

TEST(Asentar, ElMensajeAsentadoSeAnunciaUnaVezYYaConfirmado) {
  Escena e;
  Oyente oyente;
  oyente.bd = &e.b.bd();
  auto r = e.asentar("Hola", e.guarda(), "", &oyente);
  ASSERT_TRUE(r) << r.error();
  ASSERT_EQ(oyente.nuevos.size(), 1u);
  EXPECT_EQ(oyente.nuevos[0].conversacion, e.cv);
  EXPECT_EQ(oyente.nuevos[0].mensaje, *r);
  EXPECT_TRUE(oyente.nuevos[0].visible) << "announced before its transaction committed";

  // The same turn again writes nothing and announces nothing: its message was announced.
  auto otra = e.asentar("Hola", e.guarda(), "", &oyente);
  ASSERT_TRUE(otra) << otra.error();
  EXPECT_EQ(*otra, *r);
  // A settle that is refused, and one whose writes roll back, announce nothing either.
  Escena f;
  oyente.bd = &f.b.bd();
  cola::GuardaRafaga crecida = f.guarda();
  crecida.ids.pop_back();
  auto rechazada = f.asentar("Hola", crecida, "", &oyente);
  ASSERT_FALSE(rechazada);
  EXPECT_EQ(rechazada.error(), cola::kTextoRafaga);
  auto deshecha = cola::asentar(f.b.bd(), f.b.agente, f.cv, "Hola", "   ", kAhora, f.guarda(), &oyente);
  ASSERT_FALSE(deshecha);
  EXPECT_EQ(oyente.nuevos.size(), 1u);
  EXPECT_EQ(oyente.actualizados, 0);
}

TEST(Asentar, UnaConversacionSinMensajesEmpiezaEnUno) {
  Escena e(0);
  // A row still 'pending' has no message yet, but it is the burst.
  e.ids.push_back(id_de("in_", 1));
  e.b.fila({.id = e.ids.back(), .jid = e.jid});
  auto r = e.asentar("Hola", e.guarda());
  ASSERT_TRUE(r) << r.error();
  EXPECT_EQ(e.b.filas("SELECT orden FROM lunvare_mensajes WHERE id = ?", {*r})[0]["orden"], 1);
}

TEST(Asentar, DosVecesElMismoTurnoEsUnMensajeYUnaFila) {
  Escena e;
  auto primero = e.asentar("Hola", e.guarda());
  ASSERT_TRUE(primero) << primero.error();
  // The second settle finds the turn's outbox row before any other check, so it
  // returns the first id even once the conversation left automatic mode.
  e.b.ok("UPDATE lunvare_conversaciones SET automatic = 0 WHERE id = ?", {e.cv});
  auto segundo = e.asentar("Hola otra vez", e.guarda());
  ASSERT_TRUE(segundo) << segundo.error();
  EXPECT_EQ(*segundo, *primero);
  EXPECT_EQ(e.salientes(), 1u);
  EXPECT_EQ(e.outbox(), 1u);
}

TEST(Asentar, LasFilasEnOtroOrdenNoSonUnCambio) {
  Escena e(3);
  auto g = e.guarda();
  std::reverse(g.ids.begin(), g.ids.end());
  auto r = e.asentar("Hola", g);
  EXPECT_TRUE(r) << r.error();
}

// Every refusal writes nothing: no message, no outbox row, no bump.
TEST(Asentar, RechazosQueNoEscribenNada) {
  struct Caso {
    const char* nombre;
    std::function<void(Escena&, cola::GuardaRafaga&)> preparar;
    std::string texto;  // empty: the conversation-of-another-agent text
  };
  const std::vector<Caso> casos = {
      {"secuencia crecida (apagada y prendida)",
       [](Escena& e, cola::GuardaRafaga&) {
         e.b.ok("UPDATE lunvare_conversaciones SET automatic = 0 WHERE id = ?", {e.cv});
         e.b.ok("UPDATE lunvare_conversaciones SET automatic = 1 WHERE id = ?", {e.cv});
       },
       std::string(cola::kTextoHandoff)},
      {"apagada",
       [](Escena& e, cola::GuardaRafaga&) { e.b.ok("UPDATE lunvare_conversaciones SET automatic = 0 WHERE id = ?", {e.cv}); },
       std::string(cola::kTextoHandoff)},
      {"fila nueva pendiente",
       [](Escena& e, cola::GuardaRafaga&) { e.b.fila({.id = id_de("in_", 50), .jid = e.jid}); },
       std::string(cola::kTextoRafaga)},
      {"fila nueva aterrizada",
       [](Escena& e, cola::GuardaRafaga&) { e.b.fila({.id = id_de("in_", 50), .jid = e.jid, .estado = "done"}, e.cv); },
       std::string(cola::kTextoRafaga)},
      {"fila que salió (descartada)",
       [](Escena& e, cola::GuardaRafaga& g) {
         // A row of the burst, still pending when the generation started.
         g.ids.push_back(id_de("in_", 50));
         e.b.fila({.id = g.ids.back(), .jid = e.jid});
         e.b.ok("UPDATE lunvare_inbox SET estado = 'discarded' WHERE id = ?", {g.ids.back()});
       },
       std::string(cola::kTextoRafaga)},
      {"fila cubierta por otro turno",
       [](Escena& e, cola::GuardaRafaga&) {
         e.b.ok("UPDATE lunvare_inbox SET covered_by = 't_otro' WHERE id = ?", {e.ids[1]});
       },
       std::string(cola::kTextoRafaga)},
      {"la guarda nombra una fila de más",
       [](Escena&, cola::GuardaRafaga& g) { g.ids.push_back(id_de("in_", 99)); }, std::string(cola::kTextoRafaga)},
  };
  for (const auto& c : casos) {
    SCOPED_TRACE(c.nombre);
    Escena e;
    auto g = e.guarda();
    c.preparar(e, g);
    const Json antes = e.b.filas("SELECT * FROM lunvare_conversaciones");
    auto r = e.asentar("Hola", g);
    ASSERT_FALSE(r);
    EXPECT_EQ(r.error(), c.texto);
    EXPECT_EQ(e.salientes(), 0u);
    EXPECT_EQ(e.outbox(), 0u);
    EXPECT_EQ(e.b.filas("SELECT * FROM lunvare_conversaciones"), antes);
  }
  EXPECT_EQ(cola::kTextoHandoff.size(), 67u);
  EXPECT_EQ(cola::kTextoRafaga.size(), 57u);
}

TEST(Asentar, LaConversacionDeOtroAgente) {
  Escena e;
  const std::string otro = id_de("ag_", 2);
  e.b.ok("INSERT INTO lunvare_agentes (id, name, cli, created_at, updated_at) VALUES (?1, 'Beto', 'claude', ?2, ?2)",
         {otro, kAhora});
  auto r = e.asentar("Hola", e.guarda(), otro);
  ASSERT_FALSE(r);
  EXPECT_EQ(r.error(), "la conversación " + e.cv + " no es del agente " + otro);
  EXPECT_EQ(e.salientes(), 0u);
}

TEST(Asentar, UnFalloDelOutboxDeshaceElMensaje) {
  Escena e;
  // A blank turn key is refused by the outbox after the message was inserted.
  auto r = cola::asentar(e.b.bd(), e.b.agente, e.cv, "Hola", "   ", kAhora, e.guarda());
  ASSERT_FALSE(r);
  EXPECT_EQ(r.error().rfind("encolar: intent inválido", 0), 0u) << r.error();
  EXPECT_EQ(e.salientes(), 0u);
  EXPECT_EQ(e.outbox(), 0u);
}

TEST(Asentar, FallosDeLaBaseLlevanSuPaso) {
  struct Caso {
    const char* sql;
    const char* prefijo;
  };
  for (const Caso& c : {Caso{"DROP TABLE lunvare_outbox", "intento previo: prepare: no such table"},
                        Caso{"ALTER TABLE lunvare_conversaciones RENAME TO otra", "vigencia al asentar: prepare: "}}) {
    SCOPED_TRACE(c.sql);
    Escena e;
    e.b.ok("PRAGMA foreign_keys = OFF");
    e.b.ok(c.sql);
    auto r = e.asentar("Hola", e.guarda());
    ASSERT_FALSE(r);
    EXPECT_EQ(r.error().rfind(c.prefijo, 0), 0u) << r.error();
  }
  EXPECT_EQ(cola::error_bump_conversacion("x"), "bump de conversación: x");
}

}  // namespace
