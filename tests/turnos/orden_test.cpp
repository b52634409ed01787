// Conversation claims, the automatic read, the burst of waiting customer rows and its
// cover, on the encrypted database with the application's schema.
#include "turnos/orden.h"

#include <gtest/gtest.h>

#include <atomic>
#include <latch>
#include <limits>
#include <map>
#include <thread>

#include "herramientas/banco_turnos.h"

namespace {

using banco_turnos::Banco;
using banco_turnos::id_de;
using banco_turnos::jid_de;
using banco_turnos::kAhora;
using tl_db::Json;

// A holder other than the token this process gets from dueno_proceso(), for the cases where
// someone else has the conversation.
const std::string kOtroDueno = id_de("", 77) + "00000000";

// Reads the three claim columns straight from the table, so a check rests on what was stored and
// not on what claim() returned. The [0] needs the row to exist, so callers create the conversation
// first.
Json claim_guardado(const Banco& b, const std::string& cv) {
  return b.filas("SELECT agent_writing, agent_writing_owner, agent_writing_since FROM lunvare_conversaciones WHERE id = ?",
                 {cv})[0];
}

TEST(Claim, UnaConversacionLibreSeTomaYSoloSuDuenoLaSuelta) {
  Banco b;
  const std::string cv = id_de("cv_", 1), yo = orden::dueno_proceso();
  ASSERT_EQ(yo.size(), 32u);
  b.conversacion(cv, jid_de(1));

  // The result has two layers. The outer one fails on an error, with its message; the inner one is
  // empty when the conversation is already held. Callers must test both before reading the claim.
  auto primero = orden::claim(b.bd(), cv, yo, kAhora);
  ASSERT_TRUE(primero) << primero.error();
  ASSERT_TRUE(*primero);
  EXPECT_EQ((*primero)->conversacion_id, cv);
  EXPECT_EQ((*primero)->agent_writing_owner, yo);
  EXPECT_EQ((*primero)->agent_writing_since, kAhora);
  EXPECT_EQ(claim_guardado(b, cv), (Json{{"agent_writing", 1}, {"agent_writing_owner", yo}, {"agent_writing_since", kAhora}}));

  // Held: busy for the same owner token as for any other, and the row keeps its holder.
  for (const std::string& dueno : {yo, kOtroDueno}) {
    // The refused attempt carries a time one second later than the first. The check after the loop
    // finds agent_writing_since still at kAhora, so a refusal does not refresh the claim.
    auto otra = orden::claim(b.bd(), cv, dueno, "2026-12-15T21:00:01.000Z");
    ASSERT_TRUE(otra) << otra.error();
    EXPECT_FALSE(*otra) << dueno;
  }
  EXPECT_EQ(claim_guardado(b, cv)["agent_writing_since"], kAhora);

  // A release by the wrong owner is not an error: it answers false and leaves the row held. The
  // rightful owner's release answers true and resets all three columns together, and repeating it
  // answers false because nothing is held any more.
  auto ajena = orden::liberar(b.bd(), cv, kOtroDueno);
  ASSERT_TRUE(ajena) << ajena.error();
  EXPECT_FALSE(*ajena);
  EXPECT_EQ(claim_guardado(b, cv)["agent_writing"], 1);
  EXPECT_EQ(orden::liberar(b.bd(), cv, yo), true);
  EXPECT_EQ(claim_guardado(b, cv), (Json{{"agent_writing", 0}, {"agent_writing_owner", nullptr}, {"agent_writing_since", nullptr}}));
  EXPECT_EQ(orden::liberar(b.bd(), cv, yo), false);
  auto de_nuevo = orden::claim(b.bd(), cv, kOtroDueno, kAhora);
  ASSERT_TRUE(de_nuevo && *de_nuevo);
}

TEST(Claim, UnaConversacionInexistenteEsUnFallo) {
  Banco b;
  const std::string cv = id_de("cv_", 404);
  // A missing conversation must not look like a busy one, so claim() answers with an error here
  // and not with an empty value. liberar() makes no such difference and just says false.
  auto r = orden::claim(b.bd(), cv, orden::dueno_proceso(), kAhora);
  ASSERT_FALSE(r);
  EXPECT_EQ(r.error(), "claim sobre una conversación inexistente: " + cv);
  EXPECT_EQ(orden::liberar(b.bd(), cv, orden::dueno_proceso()), false);
}

TEST(Claim, FallosDeLaBase) {
  Banco b;
  const std::string cv = id_de("cv_", 1);
  b.conversacion(cv, jid_de(1));
  // With the table renamed, each call fails while its statement is being prepared. The checks use
  // rfind(prefix, 0) == 0, which means "starts with", so each function must put its own name in
  // front of the database's message.
  ASSERT_TRUE(b.bd().ejecutar("ALTER TABLE lunvare_conversaciones RENAME TO otra"));
  auto r = orden::claim(b.bd(), cv, orden::dueno_proceso(), kAhora);
  ASSERT_FALSE(r);
  EXPECT_EQ(r.error().rfind("claim: prepare: no such table: lunvare_conversaciones", 0), 0u) << r.error();
  EXPECT_EQ(orden::liberar(b.bd(), cv, "x").error().rfind("liberar: prepare: ", 0), 0u);
  EXPECT_EQ(orden::rescatar(b.bd(), "x").error().rfind("rescatar: prepare: ", 0), 0u);
  EXPECT_EQ(orden::vigencia(b.bd(), cv).error().rfind("vigencia: prepare: ", 0), 0u);
}

// Two threads claim the same conversations at once, each under its own token: every
// conversation has exactly one winner, and the row names that winner.
TEST(Claim, DeDosQueReclamanALaVezGanaUnoSolo) {
  Banco b;
  constexpr int kConversaciones = 40;
  for (int i = 0; i < kConversaciones; ++i) b.conversacion(id_de("cv_", i), jid_de(i));
  const std::string duenos[2] = {id_de("", 1) + "aaaaaaaa", id_de("", 2) + "bbbbbbbb"};
  // Each thread writes only the map at its own index, and the maps are read after both joins, so
  // they need no lock. The failure counter is shared by both threads and therefore atomic.
  std::map<std::string, int> ganadas[2];
  std::atomic<int> fallos{0};
  // The count must match the number of threads: each one arrives and then waits for the other, so
  // the two loops start together. Both walk the conversations in the same order, which makes them
  // compete for the same rows.
  std::latch salida(2);
  auto reclamar = [&](int quien) {
    salida.arrive_and_wait();
    for (int i = 0; i < kConversaciones; ++i) {
      auto r = orden::claim(b.bd(), id_de("cv_", i), duenos[quien], kAhora);
      if (!r) ++fallos;
      else if (*r) ganadas[quien][id_de("cv_", i)] = 1;
    }
  };
  std::thread uno(reclamar, 0), otro(reclamar, 1);
  uno.join();
  otro.join();
  EXPECT_EQ(fallos.load(), 0);
  // The sum alone is not enough: one conversation won twice and another won by nobody would still
  // give 40. The loop below adds that no conversation is in both maps and that the stored owner is
  // the thread that believes it won.
  EXPECT_EQ(ganadas[0].size() + ganadas[1].size(), static_cast<std::size_t>(kConversaciones));
  for (int i = 0; i < kConversaciones; ++i) {
    const std::string cv = id_de("cv_", i);
    const int quien = ganadas[0].contains(cv) ? 0 : 1;
    EXPECT_FALSE(ganadas[1 - quien].contains(cv)) << cv;
    EXPECT_EQ(claim_guardado(b, cv)["agent_writing_owner"], duenos[quien]) << cv;
  }
}

TEST(Claim, RescatarLiberaSoloLasReclamacionesAjenas) {
  Banco b;
  const std::string yo = orden::dueno_proceso();
  for (int i = 1; i <= 3; ++i) b.conversacion(id_de("cv_", i), jid_de(i));
  // Conversation 1 is held by this process, 2 by another owner and 3 by nobody. rescatar() takes
  // the token to spare, so it frees only number 2 and returns 1; a second call finds nothing
  // foreign and returns 0.
  ASSERT_TRUE(orden::claim(b.bd(), id_de("cv_", 1), yo, kAhora));
  ASSERT_TRUE(orden::claim(b.bd(), id_de("cv_", 2), kOtroDueno, kAhora));
  auto r = orden::rescatar(b.bd(), yo);
  ASSERT_TRUE(r) << r.error();
  EXPECT_EQ(*r, 1u);
  EXPECT_EQ(claim_guardado(b, id_de("cv_", 1))["agent_writing_owner"], yo);
  EXPECT_EQ(claim_guardado(b, id_de("cv_", 2))["agent_writing"], 0);
  EXPECT_EQ(claim_guardado(b, id_de("cv_", 3))["agent_writing"], 0);
  EXPECT_EQ(orden::rescatar(b.bd(), yo), 0u);
  // The token is the process's: any thread gets the same one.
  std::string desde_otro_hilo;
  // The join comes before the comparison because the thread writes the string through a reference.
  std::thread([&] { desde_otro_hilo = orden::dueno_proceso(); }).join();
  EXPECT_EQ(desde_otro_hilo, yo);
}

TEST(Vigencia, ModoAutomaticoYSuContadorDeCambios) {
  Banco b;
  const std::string cv = id_de("cv_", 1);
  b.conversacion(cv, jid_de(1));
  // EXPECT is used because a googletest ASSERT cannot return from a lambda that yields a value.
  // After a failed read the pair (false, -1) comes back, which matches none of the expected
  // readings, whose counters are 0, 1 and 2.
  auto leer = [&] {
    auto v = orden::vigencia(b.bd(), cv);
    EXPECT_TRUE(v) << v.error();
    return v ? std::pair(v->automatic, v->automatic_seq) : std::pair(false, std::int64_t{-1});
  };
  EXPECT_EQ(leer(), std::pair(true, std::int64_t{0}));
  // The statement sets only automatic, yet the counter goes from 0 to 1, so whoever flips the mode
  // does not have to write automatic_seq as well. Comparing the counter catches an off-and-on
  // switch that the flag alone would hide.
  b.ok("UPDATE lunvare_conversaciones SET automatic = 0 WHERE id = ?", {cv});
  EXPECT_EQ(leer(), std::pair(false, std::int64_t{1}));
  // Switched back on: automatic again, but a reading taken before tells the switch.
  b.ok("UPDATE lunvare_conversaciones SET automatic = 1 WHERE id = ?", {cv});
  EXPECT_EQ(leer(), std::pair(true, std::int64_t{2}));
  // A missing conversation is an error and not "automatic off", so a caller can tell the two
  // apart.
  auto falta = orden::vigencia(b.bd(), id_de("cv_", 2));
  ASSERT_FALSE(falta);
  EXPECT_EQ(falta.error(), "vigencia de una conversación inexistente: " + id_de("cv_", 2));
}

// Only the customer's uncovered rows that intake has not given up on make the burst.
TEST(Rafaga, FiltroYContenidoDeCadaFila) {
  Banco b;
  const std::string cv = id_de("cv_", 1), jid = jid_de(1), otro_agente = id_de("ag_", 2);
  b.conversacion(cv, jid);
  b.ok("INSERT INTO lunvare_agentes (id, name, cli, created_at, updated_at) VALUES (?1, 'Beto', 'codex', ?2, ?2)",
       {otro_agente, kAhora});
  const std::int64_t pendiente =
      b.fila({.id = id_de("in_", 1), .jid = jid, .payload = banco_turnos::evento_texto("E1", "hola")});
  // Ten rows go in and four come out: 1, 3, 9 and 10. Row 2 is discarded, 4 failed, 5 is our own
  // message, 6 already belongs to a turn, 7 comes from another jid and 8 belongs to another agent.
  // The states processing and done do not exclude a row; what takes a finished row out is being
  // covered.
  b.fila({.id = id_de("in_", 2), .jid = jid, .estado = "discarded"});
  b.fila({.id = id_de("in_", 3), .jid = jid, .estado = "processing", .payload = "esto no es json"});
  b.fila({.id = id_de("in_", 4), .jid = jid, .estado = "failed"});
  b.fila({.id = id_de("in_", 5), .jid = jid, .from_me = 1});
  b.fila({.id = id_de("in_", 6), .jid = jid, .covered_by = "t_" + id_de("", 9)});
  b.fila({.id = id_de("in_", 7), .jid = jid_de(2)});
  b.fila({.id = id_de("in_", 8), .jid = jid, .agente = otro_agente});
  b.fila({.id = id_de("in_", 9), .jid = jid, .estado = "done",
          .payload = Json{{"message", {{"imageMessage", {{"caption", "foto"}}}}}}.dump()},
         cv);
  b.fila({.id = id_de("in_", 10), .jid = jid, .payload = Json{{"message", {{"audioMessage", Json::object()}}}}.dump()});

  auto r = orden::cargar_rafaga(b.bd(), b.agente, jid);
  ASSERT_TRUE(r) << r.error();
  ASSERT_EQ(r->size(), 4u);
  const orden::EventoRafaga& e = (*r)[0];
  // llegada is the number that the insert returned, while posicion counts from 1 within this
  // burst. The two need not agree once rows are filtered out or reordered.
  EXPECT_EQ(e.llegada, pendiente);
  EXPECT_EQ(e.id, id_de("in_", 1));
  EXPECT_EQ(e.provider_event_id, "wamid." + id_de("in_", 1));
  EXPECT_EQ(e.payload["key"]["id"], "E1");
  EXPECT_EQ(e.texto, "hola");
  EXPECT_EQ(e.posicion, 1u);
  // A payload that is not JSON keeps its row in the burst, with nothing to read.
  EXPECT_EQ((*r)[1].id, id_de("in_", 3));
  EXPECT_TRUE((*r)[1].payload.is_null());
  EXPECT_FALSE((*r)[1].texto);
  // For an image, the caption serves as the text.
  EXPECT_EQ((*r)[2].texto, "foto");
  EXPECT_FALSE((*r)[3].texto);  // audio carries no text
  for (std::size_t i = 0; i < r->size(); ++i) EXPECT_EQ((*r)[i].posicion, i + 1);

  // A customer with no rows gives an empty burst, which is a success and not an error.
  auto vacia = orden::cargar_rafaga(b.bd(), b.agente, jid_de(3));
  ASSERT_TRUE(vacia);
  EXPECT_TRUE(vacia->empty());
  b.ok("DROP TABLE lunvare_inbox_huerfano");
  b.ok("ALTER TABLE lunvare_inbox RENAME TO otra");
  EXPECT_EQ(orden::cargar_rafaga(b.bd(), b.agente, jid).error().rfind("rafaga: prepare: no such table", 0), 0u);
}

// Rows 1 to 4 with provider times 100, none, 90, none come out as 3, 4, 1, 2: a row
// without a time follows the row before it.
TEST(Rafaga, OrdenPorHoraDelProveedor) {
  Banco b;
  const std::string cv = id_de("cv_", 1), jid = jid_de(1);
  b.conversacion(cv, jid);
  // The times are text, and the order must still be numeric: compared as strings, "100" would come
  // before "90". Row 2 counts with row 1 at 100 and row 4 with row 3 at 90, and rows at the same
  // time keep their arrival order.
  const Json horas[] = {"100", nullptr, "90", nullptr};
  for (int i = 0; i < 4; ++i) b.fila({.id = id_de("in_", i + 1), .jid = jid, .provider_timestamp = horas[i]});
  auto r = orden::cargar_rafaga(b.bd(), b.agente, jid);
  ASSERT_TRUE(r) << r.error();
  std::vector<std::string> ids;
  for (const auto& e : *r) ids.push_back(e.id);
  EXPECT_EQ(ids, (std::vector<std::string>{id_de("in_", 3), id_de("in_", 4), id_de("in_", 1), id_de("in_", 2)}));
  for (std::size_t i = 0; i < r->size(); ++i) EXPECT_EQ((*r)[i].posicion, i + 1);

  // The read for the settle transaction keeps arrival order.
  auto en_tx = b.bd().transaccion(tl_db::dueno_del_hilo(),
                                  [&](sqlite3* c) { return orden::ids_rafaga(c, b.agente, jid); });
  ASSERT_TRUE(en_tx) << en_tx.error();
  // This read takes the caller's open connection and returns only ids. It finds the same four rows
  // as cargar_rafaga(), but as 1, 2, 3, 4 where the burst is 3, 4, 1, 2, so the two lists can be
  // compared as sets but not position by position.
  EXPECT_EQ(*en_tx, (std::vector<std::string>{id_de("in_", 1), id_de("in_", 2), id_de("in_", 3), id_de("in_", 4)}));
  b.ok("DROP TABLE lunvare_inbox_huerfano");
  b.ok("ALTER TABLE lunvare_inbox RENAME TO otra");
  // An error returned inside the transaction comes out of transaccion() with its message still at
  // the front. Its prefix differs from the one cargar_rafaga() uses, which tells the two reads
  // apart in a log.
  auto falla = b.bd().transaccion(tl_db::dueno_del_hilo(),
                                  [&](sqlite3* c) { return orden::ids_rafaga(c, b.agente, jid); });
  ASSERT_FALSE(falla);
  EXPECT_EQ(falla.error().rfind("ráfaga pendiente: prepare: no such table", 0), 0u) << falla.error();
}

TEST(Rafaga, OrdenDeCasosPequenos) {
  using T = std::optional<std::int64_t>;
  // In {none, 7, 3} the first row has no row before it to follow, so it stays in front, and then 3
  // goes before 7, giving arrivals 1, 3, 2. In the last case the minimum arrived third and leads,
  // the row without a time follows it, and then come -1 and 0, giving 3, 4, 2, 1.
  struct Caso {
    const char* nombre;
    std::vector<T> horas;        // in arrival order
    std::vector<int> esperados;  // arrival positions (1-based) in burst order
  } casos[] = {
      {"vacía", {}, {}},
      {"una fila", {std::nullopt}, {1}},
      {"sin horas: llegada", {std::nullopt, std::nullopt, std::nullopt}, {1, 2, 3}},
      {"horas iguales: llegada", {5, 5, 5}, {1, 2, 3}},
      {"lo anterior a la primera hora va delante", {std::nullopt, 7, 3}, {1, 3, 2}},
      {"negativas y el mínimo", {0, -1, std::numeric_limits<std::int64_t>::min(), std::nullopt}, {3, 4, 2, 1}},
  };
  for (const Caso& c : casos) {
    std::vector<orden::EventoRafaga> eventos;
    for (std::size_t i = 0; i < c.horas.size(); ++i) {
      orden::EventoRafaga e;
      // Only the arrival number and the time are filled in, so the order has to come from these
      // two alone.
      e.llegada = static_cast<std::int64_t>(i + 1);
      e.provider_timestamp = c.horas[i];
      eventos.push_back(std::move(e));
    }
    // Sorts the vector in place and also numbers posicion from 1, so nobody has to renumber
    // afterwards.
    orden::ordenar_rafaga(eventos);
    std::vector<int> vistos;
    for (std::size_t i = 0; i < eventos.size(); ++i) {
      vistos.push_back(static_cast<int>(eventos[i].llegada));
      EXPECT_EQ(eventos[i].posicion, i + 1) << c.nombre;
    }
    EXPECT_EQ(vistos, c.esperados) << c.nombre;
  }
}

// The provider time stamp as the inbox stores it (a text column), read through the
// burst.
TEST(Rafaga, HoraDelProveedorGuardadaComoTexto) {
  Banco b;
  const std::string jid = jid_de(1);
  b.conversacion(id_de("cv_", 1), jid);
  using T = std::optional<std::int64_t>;
  // Accepted text is one optional sign followed by ASCII decimal digits and nothing else, so
  // spaces, points, exponents and hexadecimal give no time. Leading zeros do not mean octal:
  // "0042" is 42. The limits are those of a signed 64-bit integer, and one step past either end
  // gives no time instead of a clamped value.
  const std::vector<std::pair<Json, T>> casos = {
      {"+42", 42},
      {" 42", std::nullopt},
      {"42 ", std::nullopt},
      {"4.2", std::nullopt},
      {"-7", -7},
      {"0042", 42},
      {"", std::nullopt},
      {"+", std::nullopt},
      {"-", std::nullopt},
      {"+-1", std::nullopt},
      {"++1", std::nullopt},
      {"0x10", std::nullopt},
      {"1e3", std::nullopt},
      {"9223372036854775807", std::numeric_limits<std::int64_t>::max()},
      {"9223372036854775808", std::nullopt},
      {"-9223372036854775808", std::numeric_limits<std::int64_t>::min()},
      {"-9223372036854775809", std::nullopt},
      {"١٢", std::nullopt},  // digits of another script
      {nullptr, std::nullopt},
  };
  // The burst comes back sorted by time, so a result's index says nothing about its case. The map
  // finds the case again by row id.
  std::map<std::string, std::size_t> caso_de;
  for (std::size_t i = 0; i < casos.size(); ++i) {
    caso_de[id_de("in_", i)] = i;
    b.fila({.id = id_de("in_", i), .jid = jid, .provider_timestamp = casos[i].first});
  }
  auto r = orden::cargar_rafaga(b.bd(), b.agente, jid);
  ASSERT_TRUE(r) << r.error();
  // A time stamp that cannot be read does not remove its row from the burst; the row just counts
  // as having no time.
  ASSERT_EQ(r->size(), casos.size());
  for (const auto& e : *r) {
    const auto& [guardada, esperada] = casos[caso_de.at(e.id)];
    EXPECT_EQ(e.provider_timestamp, esperada) << guardada.dump();
  }
  // Values of other JSON kinds, as a row could carry them.
  EXPECT_EQ(orden::marca_del_proveedor(Json(1765832400)), 1765832400);
  EXPECT_EQ(orden::marca_del_proveedor(Json(-3)), -3);
  // A number passes only if it is an integer that fits in a signed 64-bit value. 4.2 is not
  // rounded, the largest unsigned value does not wrap to -1, and true does not count as 1.
  EXPECT_EQ(orden::marca_del_proveedor(Json(4.2)), std::nullopt);
  EXPECT_EQ(orden::marca_del_proveedor(Json(std::numeric_limits<std::uint64_t>::max())), std::nullopt);
  EXPECT_EQ(orden::marca_del_proveedor(Json(true)), std::nullopt);
  EXPECT_EQ(orden::marca_del_proveedor(Json::array({1})), std::nullopt);
}

// updated_at is read together with the cover because it shows whether the row was written at all.
// The row must exist, since the first result is taken unchecked.
Json cobertura(const Banco& b, const std::string& id) {
  return b.filas("SELECT covered_by, updated_at FROM lunvare_inbox WHERE id = ?", {id})[0];
}

TEST(Cubrir, UnaFilaYaCubiertaNoSeCuentaNiCambia) {
  Banco b;
  const std::string jid = jid_de(1), turno = "t_" + id_de("", 5), otro_turno = "t_" + id_de("", 6);
  b.conversacion(id_de("cv_", 1), jid);
  const std::string ids[] = {id_de("in_", 1), id_de("in_", 2), id_de("in_", 3)};
  b.fila({.id = ids[0], .jid = jid});
  b.fila({.id = ids[1], .jid = jid, .covered_by = otro_turno});
  b.fila({.id = ids[2], .jid = jid});
  // The first cover wins. Three ids are passed and 2 is returned, because the middle row already
  // points at another turn; it keeps both that turn and its old updated_at.
  auto r = orden::cubrir(b.bd(), {ids[0], ids[1], ids[2]}, turno, kAhora);
  ASSERT_TRUE(r) << r.error();
  EXPECT_EQ(*r, 2u);
  EXPECT_EQ(cobertura(b, ids[0]), (Json{{"covered_by", turno}, {"updated_at", kAhora}}));
  EXPECT_EQ(cobertura(b, ids[1]), (Json{{"covered_by", otro_turno}, {"updated_at", banco_turnos::kAntes}}));
  EXPECT_EQ(cobertura(b, ids[2]), (Json{{"covered_by", turno}, {"updated_at", kAhora}}));
  // Again, by the same turn or another: nothing left to cover; an unknown id counts 0.
  EXPECT_EQ(orden::cubrir(b.bd(), {ids[0], ids[2]}, turno, "2026-12-15T22:00:00.000Z"), 0u);
  EXPECT_EQ(orden::cubrir(b.bd(), {id_de("in_", 99)}, otro_turno, kAhora), 0u);
  // The repeated call above passed 22:00, but the row still shows kAhora, so covering it again
  // wrote nothing.
  EXPECT_EQ(cobertura(b, ids[0])["updated_at"], kAhora);
}

TEST(Cubrir, SinIdsNoHaceNadaYSinTurnoSeNiega) {
  Banco b;
  const std::string jid = jid_de(1), id = id_de("in_", 1);
  b.conversacion(id_de("cv_", 1), jid);
  b.fila({.id = id, .jid = jid});
  // An empty list is answered with 0 before the turn is looked at, so even a blank turn is
  // accepted when there is nothing to cover.
  EXPECT_EQ(orden::cubrir(b.bd(), {}, "", kAhora), 0u);
  EXPECT_EQ(orden::cubrir(b.bd(), {}, "t_" + id_de("", 1), kAhora), 0u);
  // Blank includes Unicode spaces, here the ideographic space and the no-break space, so a check
  // limited to ASCII whitespace would let the last two through.
  for (const char* blanco : {"", " ", "\t\n", "\u3000", "\u00a0 "}) {
    auto r = orden::cubrir(b.bd(), {id}, blanco, kAhora);
    ASSERT_FALSE(r) << '"' << blanco << '"';
    EXPECT_EQ(r.error(), "cubrir sin turno: el vínculo causal necesita a quién apuntar");
  }
  EXPECT_TRUE(cobertura(b, id)["covered_by"].is_null());
}

// A statement that fails part-way undoes the rows covered before it.
TEST(Cubrir, UnFalloAMitadNoDejaNadaCubierto) {
  Banco b;
  const std::string jid = jid_de(1), ids[] = {id_de("in_", 1), id_de("in_", 2)};
  b.conversacion(id_de("cv_", 1), jid);
  for (const auto& id : ids) b.fila({.id = id, .jid = jid});
  // The trigger vetoes only the second row. In SQLite, RAISE(ABORT) backs out just the statement
  // that hit it, so if rows are written one by one, the first stays uncovered only because the
  // whole call is rolled back. The id is spliced into the SQL because a trigger body cannot hold
  // bound parameters.
  b.ok("CREATE TRIGGER prueba_cubrir BEFORE UPDATE ON lunvare_inbox WHEN NEW.id = '" + ids[1] +
       "' BEGIN SELECT RAISE(ABORT, 'fila vetada'); END");
  auto r = orden::cubrir(b.bd(), {ids[0], ids[1]}, "t_" + id_de("", 1), kAhora);
  ASSERT_FALSE(r);
  EXPECT_EQ(r.error(), "cubrir: execute: fila vetada");
  EXPECT_TRUE(cobertura(b, ids[0])["covered_by"].is_null());
}

// Two turns cover the same rows at once: each cover is one transaction, so every row
// points at the same turn and the two counts add up to the rows.
TEST(Cubrir, DosCoberturasALaVezNoSeMezclan) {
  Banco b;
  const std::string jid = jid_de(1);
  b.conversacion(id_de("cv_", 1), jid);
  std::vector<std::string> ids;
  for (int i = 0; i < 30; ++i) {
    ids.push_back(id_de("in_", i));
    b.fila({.id = ids.back(), .jid = jid});
  }
  const std::string turnos[2] = {"t_" + id_de("", 1), "t_" + id_de("", 2)};
  // One slot per thread, read only after both joins, so no lock is needed.
  std::uint64_t cubiertas[2] = {0, 0};
  std::latch salida(2);
  auto cubrir = [&](int quien) {
    salida.arrive_and_wait();
    auto r = orden::cubrir(b.bd(), ids, turnos[quien], kAhora);
    EXPECT_TRUE(r) << r.error();
    if (r) cubiertas[quien] = *r;
  };
  std::thread uno(cubrir, 0), otro(cubrir, 1);
  uno.join();
  otro.join();
  EXPECT_EQ(cubiertas[0] + cubiertas[1], ids.size());
  // Together with the sum this means one call covered all 30 rows and the other none. A split such
  // as 17 and 13 would pass the sum but fail here.
  EXPECT_TRUE(cubiertas[0] == 0 || cubiertas[1] == 0);
  // COUNT(DISTINCT) skips nulls, so a result of 1 would not reveal an uncovered row; the sum of 30
  // above rules that out.
  const Json distintos = b.filas("SELECT COUNT(DISTINCT covered_by) AS n FROM lunvare_inbox");
  EXPECT_EQ(distintos[0]["n"], 1);
}

}  // namespace
