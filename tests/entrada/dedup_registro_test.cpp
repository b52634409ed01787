// Registration of message events in the inbox, against the application's schema.
#include <gtest/gtest.h>

#include <chrono>
#include <future>
#include <string>
#include <variant>
#include <vector>

#include "herramientas/base_prueba.h"
#include "entrada/dedup.h"

namespace {

using base_prueba::kAhora;
using dedup::Json;
using std::string;

// Two agents, because a message id is unique per agent only: the tests file one event under both
// and expect a row for each.
const char* const kAgenteA = "ag_a";
const char* const kAgenteB = "ag_b";

// One database with both agents in place and an empty inbox. Cases that reuse an id build a new
// one each time, since a row left by the case before would turn an insertion into a duplicate.
struct Banco {
  std::shared_ptr<tl_db::Db> bd = base_prueba::abrir();
  Banco() {
    base_prueba::crear_agente(*bd, kAgenteA);
    base_prueba::crear_agente(*bd, kAgenteB);
  }
  // The time is fixed at kAhora here. A test that must show that a second reading leaves the
  // stored times alone calls dedup::registrar_entrante itself with a later one.
  plataforma::Resultado<dedup::ResultadoRegistro> registrar(const Json& evento,
                                                            const char* agente = kAgenteA,
                                                            bool descartar = false) {
    return dedup::registrar_entrante(*bd, agente, evento, kAhora, descartar);
  }
  // Whole rows in the order they were inserted, so comparing two snapshots catches a change in any
  // column, updated_at included. A failed query marks the test as failed and gives an empty array,
  // so callers can go on without an error to unwrap.
  Json filas() {
    auto r = bd->consultar("SELECT * FROM lunvare_inbox ORDER BY rowid");
    EXPECT_TRUE(r) << r.error();
    return r ? *r : Json::array();
  }
};

// A null id leaves `key.id` out altogether, which makes the registration key the event by its
// digest. The rest is constant, so two calls with the same arguments give equal events and thus
// the same digest.
Json mensaje(const char* id, bool de_mi = false) {
  Json clave = {{"remoteJid", "34600111222@s.whatsapp.net"}, {"fromMe", de_mi}};
  if (id != nullptr) clave["id"] = id;
  return {
      {"key", clave}, {"message", {{"conversation", "hola"}}}, {"messageTimestamp", 1765832400}};
}

// Whether another thread gets the database at once, and this thread can begin and end
// a transaction of its own: nothing was left open or held.
void esperar_puerta_libre(tl_db::Db& bd) {
  // The query must come from another thread: the thread that holds an open transaction can still
  // query through it, so asking from here would prove nothing. The future of std::async waits for
  // its thread when destroyed, so the captured reference to the database stays valid.
  auto otra = std::async(std::launch::async, [&bd] { return bd.consultar("SELECT 1 AS uno"); });
  ASSERT_EQ(otra.wait_for(std::chrono::seconds(5)), std::future_status::ready)
      << "another owner still waits at the gate";
  EXPECT_TRUE(otra.get());
  // SQLite refuses a BEGIN inside an open transaction, so success here shows that the code under
  // test closed its own. The ROLLBACK then leaves the database as it was for the caller.
  auto begin = bd.ejecutar("BEGIN IMMEDIATE");
  ASSERT_TRUE(begin) << begin.error();
  EXPECT_TRUE(bd.ejecutar("ROLLBACK"));
}

// Compares the complete row, so a column added to the inbox makes this test fail until its
// expected initial value is listed here.
TEST(RegistrarEntrante, LaFilaNuevaLlevaCadaColumna) {
  Banco b;
  // The id is padded and the members are out of alphabetical order on purpose: the key must come
  // out trimmed, while the payload must keep " ABC " as it came and be written with sorted
  // members.
  const Json evento = Json::parse(R"({"messageTimestamp": 1765832400, "pushName": "Ana",
      "key": {"remoteJid": "34600111222@s.whatsapp.net", "id": " ABC ", "fromMe": false},
      "message": {"conversation": "hola"}})");
  auto r = b.registrar(evento);
  ASSERT_TRUE(r) << r.error();
  const auto* nueva = std::get_if<dedup::Insertada>(&*r);
  ASSERT_NE(nueva, nullptr);
  EXPECT_EQ(nueva->clave, "ABC");
  // The row id is generated, so only its form can be checked: 32 lowercase hexadecimal digits. The
  // expected row below then takes the value from the result.
  ASSERT_EQ(nueva->id.size(), 32u);
  EXPECT_EQ(nueva->id.find_first_not_of("0123456789abcdef"), string::npos);

  Json filas = b.filas();
  ASSERT_EQ(filas.size(), 1u);
  // The payload is compact JSON with its members sorted, fromMe becomes the integer 0, and the
  // numeric timestamp is stored as text. Both the received and the created times are the caller's
  // clock, not the message's own timestamp.
  Json esperada = {
      {"id", nueva->id},
      {"agente_id", kAgenteA},
      {"provider_event_id", "ABC"},
      {"remote_jid", "34600111222@s.whatsapp.net"},
      {"from_me", 0},
      {"payload",
       R"({"key":{"fromMe":false,"id":" ABC ","remoteJid":"34600111222@s.whatsapp.net"},)"
       R"("message":{"conversation":"hola"},"messageTimestamp":1765832400,"pushName":"Ana"})"},
      {"estado", "pending"},
      {"attempts", 0},
      {"last_error", nullptr},
      {"mensaje_id", nullptr},
      {"provider_timestamp", "1765832400"},
      {"received_at", kAhora},
      {"processed_at", nullptr},
      {"created_at", kAhora},
      {"updated_at", kAhora},
      {"covered_by", nullptr},
      {"media_path", nullptr},
      {"media_mime", nullptr},
      {"media_size", nullptr},
      {"media_sha256", nullptr},
  };
  EXPECT_EQ(filas[0], esperada) << filas[0].dump(1);
}

TEST(RegistrarEntrante, DireccionYSelloGuardados) {
  struct Caso {
    const char* evento;
    const char* remote_jid;
    Json provider_timestamp;
    int from_me;
  };
  // An event without a chat gets the placeholder address, and one without a timestamp gets null. A
  // timestamp split in two halves is joined with the low half read as unsigned: low -1 and high 0
  // give 4294967295, not -1. Text is trimmed, so "  17 " is stored as "17", and a negative number
  // is kept as it is.
  const Caso casos[] = {
      {R"({"key":{"id":"E1"},"messageTimestamp":-5})", "desconocido@invalid", "-5", 0},
      {R"({"key":{"id":"E2","remoteJid":"1@g.us"}})", "1@g.us", nullptr, 0},
      {R"({"key":{"id":"E3","remoteJid":"x@lid","fromMe":true},"messageTimestamp":)"
       R"({"low":-1,"high":0}})",
       "x@lid", "4294967295", 1},
      {R"({"key":{"id":"E4"},"messageTimestamp":"  17 "})", "desconocido@invalid", "17", 0},
  };
  // One database serves all the cases because their ids, E1 to E4, differ; a repeated id would
  // come back as a duplicate and fail the Insertada check.
  Banco b;
  for (const Caso& c : casos) {
    SCOPED_TRACE(c.evento);
    auto r = b.registrar(Json::parse(c.evento));
    ASSERT_TRUE(r) << r.error();
    // Must stay an ASSERT: the std::get below throws if the variant holds another outcome.
    ASSERT_TRUE(std::holds_alternative<dedup::Insertada>(*r));
    auto fila = b.bd->consultar(
        "SELECT remote_jid, provider_timestamp, from_me FROM lunvare_inbox WHERE id = ?",
        Json::array({std::get<dedup::Insertada>(*r).id}));
    ASSERT_TRUE(fila && fila->size() == 1u);
    EXPECT_EQ((*fila)[0]["remote_jid"], c.remote_jid);
    EXPECT_EQ((*fila)[0]["provider_timestamp"], c.provider_timestamp);
    EXPECT_EQ((*fila)[0]["from_me"], c.from_me);
  }
}

TEST(RegistrarEntrante, DosVecesElMismoEventoDaUnaFilaYElDuplicadoNombraLaPrimera) {
  // One event with a WhatsApp id and one keyed by its digest.
  for (const Json& evento : {mensaje("ABC"), mensaje(nullptr)}) {
    SCOPED_TRACE(evento.dump());
    Banco b;
    auto primero = b.registrar(evento);
    ASSERT_TRUE(primero) << primero.error();
    ASSERT_TRUE(std::holds_alternative<dedup::Insertada>(*primero));
    // A reference into `primero`, which therefore has to outlive the comparisons below.
    const auto& nueva = std::get<dedup::Insertada>(*primero);

    // The same event again, re-read with its members in another order and other spacing.
    auto segundo = b.registrar(Json::parse(evento.dump(2)));
    ASSERT_TRUE(segundo) << segundo.error();
    const auto* dup = std::get_if<dedup::Duplicada>(&*segundo);
    ASSERT_NE(dup, nullptr);
    EXPECT_EQ(dup->id, nueva.id);
    // For the event without an id this compares digests: the second copy was parsed from indented
    // text, so equal keys show that the digest does not depend on spacing.
    EXPECT_EQ(dup->clave, nueva.clave);
    // No send was put in the outbox, so the duplicate is not an echo either.
    EXPECT_FALSE(dup->eco);
    EXPECT_EQ(b.filas().size(), 1u);

    // Another agent files its own copy.
    auto otro = b.registrar(evento, kAgenteB);
    ASSERT_TRUE(otro) << otro.error();
    ASSERT_TRUE(std::holds_alternative<dedup::Insertada>(*otro));
    // The two rows share the event key but not the row id, so a row id always points to one
    // agent's copy.
    EXPECT_NE(std::get<dedup::Insertada>(*otro).id, nueva.id);
    EXPECT_EQ(b.filas().size(), 2u);
  }
}

// Message ids are chosen by the sending client: an id already filed by another sender
// keeps its row as it was, and the second event is answered as another's, with its
// reason, for the caller to set aside; the same sender's event again is a duplicate.
TEST(RegistrarEntrante, ElIdDeOtroRemitenteNoSeGuardaEncima) {
  Banco b;
  auto primero = b.registrar(mensaje("3EB0C767D26A1D2B5F8A"));
  ASSERT_TRUE(primero) << primero.error();
  // Taken before the second sender's event, so the equality below proves that the refusal wrote
  // nothing: no new row, and no change to payload or times.
  const Json antes = b.filas();
  // Same id, but another chat and another kind of content. If the second event were taken for a
  // duplicate, its image would be lost without a trace; if it were stored over the first, the text
  // would be.
  Json ajeno = mensaje("3EB0C767D26A1D2B5F8A");
  ajeno["key"]["remoteJid"] = "5491166660456@s.whatsapp.net";
  ajeno["message"] = {{"imageMessage", {{"mimetype", "image/jpeg"}}}};
  auto r = b.registrar(ajeno);
  ASSERT_TRUE(r) << r.error();
  const auto* a = std::get_if<dedup::Ajena>(&*r);
  ASSERT_NE(a, nullptr);
  // The answer names the row that already holds the id, not a new one, since nothing was filed for
  // this event.
  EXPECT_EQ(a->id, std::get<dedup::Insertada>(*primero).id);
  EXPECT_EQ(a->clave, "3EB0C767D26A1D2B5F8A");
  EXPECT_EQ(a->motivo,
            "el id 3EB0C767D26A1D2B5F8A ya es de un mensaje de otro remitente: este no se guarda encima del primero");
  EXPECT_EQ(b.filas(), antes);
  // The refusal leaves the first sender's claim intact: its own event, read again, is still a
  // plain duplicate.
  auto otra_vez = b.registrar(mensaje("3EB0C767D26A1D2B5F8A"));
  ASSERT_TRUE(otra_vez);
  EXPECT_TRUE(std::holds_alternative<dedup::Duplicada>(*otra_vez));
  // Under another agent the id is a new row, whoever sent it.
  auto de_b = b.registrar(ajeno, kAgenteB);
  ASSERT_TRUE(de_b);
  EXPECT_TRUE(std::holds_alternative<dedup::Insertada>(*de_b));
}

// Two events share a sender when the chat, the direction and, in a group, the participant all
// agree. An address matches through its alternative form too: a hidden address whose remoteJidAlt
// is the number equals that number. When neither event names its chat they count as the same; when
// only one does, they do not.
TEST(MismoRemitente, PorChatDireccionYParticipante) {
  const string numero = "5491155550123@s.whatsapp.net", oculta = "99887766554433@lid", grupo = "120363025246125486@g.us";
  // The message body is identical in every case, so the key alone decides the answer.
  auto ev = [](Json clave) { return Json{{"key", std::move(clave)}, {"message", {{"conversation", "hola"}}}}; };
  const struct {
    const char* nombre;
    Json a, b;
    bool mismo;
  } casos[] = {
      {"el mismo chat", ev({{"remoteJid", numero}}), ev({{"remoteJid", numero}}), true},
      {"otro chat", ev({{"remoteJid", numero}}), ev({{"remoteJid", "5491166660456@s.whatsapp.net"}}), false},
      {"el número y su dirección oculta", ev({{"remoteJid", numero}}),
       ev({{"remoteJid", oculta}, {"remoteJidAlt", numero}}), true},
      {"la dirección oculta en los dos", ev({{"remoteJid", oculta}}), ev({{"remoteJid", oculta}}), true},
      {"el negocio y el cliente en un chat", ev({{"remoteJid", numero}, {"fromMe", true}}), ev({{"remoteJid", numero}}),
       false},
      {"un grupo y un chat directo", ev({{"remoteJid", grupo}, {"participant", numero}}), ev({{"remoteJid", numero}}),
       false},
      {"un participante del grupo dos veces", ev({{"remoteJid", grupo}, {"participant", numero}}),
       ev({{"remoteJid", grupo}, {"participant", oculta}, {"participantAlt", numero}}), true},
      {"dos participantes del grupo", ev({{"remoteJid", grupo}, {"participant", numero}}),
       ev({{"remoteJid", grupo}, {"participant", "5491166660456@s.whatsapp.net"}}), false},
      {"el mismo participante en dos grupos", ev({{"remoteJid", grupo}, {"participant", numero}}),
       ev({{"remoteJid", "120363000000000000@g.us"}, {"participant", numero}}), false},
      {"el negocio en un grupo", ev({{"remoteJid", grupo}, {"fromMe", true}}), ev({{"remoteJid", grupo}, {"fromMe", true}}),
       true},
      {"ninguno dice su chat", ev(Json::object()), ev(Json::object()), true},
      {"sólo uno dice su chat", ev(Json::object()), ev({{"remoteJid", numero}}), false},
  };
  for (const auto& c : casos) {
    EXPECT_EQ(dedup::mismo_remitente(c.a, c.b), c.mismo) << c.nombre;
    // The cases put the alternative address in `b` only, so the swapped call is what checks that
    // it is also looked up in the first argument.
    EXPECT_EQ(dedup::mismo_remitente(c.b, c.a), c.mismo) << c.nombre << " (the other way)";
  }
}

TEST(RegistrarEntrante, EcosYDescartes) {
  // Both discarded outcomes store the same 'discarded' row and differ only in the `eco` flag of
  // the result, so the row alone cannot tell them apart.
  enum class Espera { insertada, descartada_eco, descartada };
  struct Caso {
    const char* nombre;
    Json evento;
    const char* agente;
    bool descartar;
    Espera espera;
  };
  // An event is an echo only if it is from me, has an id, and that id, once trimmed, is in the
  // same agent's outbox: " ENV1\t" matches ENV1 for agent A, but ENV1 under agent B is an ordinary
  // insertion. Being an echo takes precedence over the caller's request to discard.
  const Caso casos[] = {
      {"own send echoed", mensaje("ENV1", true), kAgenteA, false, Espera::descartada_eco},
      {"own send, padded id", mensaje(" ENV1\t", true), kAgenteA, false, Espera::descartada_eco},
      {"own send, discard asked too", mensaje("ENV1", true), kAgenteA, true,
       Espera::descartada_eco},
      {"the id in another agent's outbox", mensaje("ENV1", true), kAgenteB, false,
       Espera::insertada},
      {"not from me", mensaje("ENV1", false), kAgenteA, false, Espera::insertada},
      {"from me, no id", mensaje(nullptr, true), kAgenteA, false, Espera::insertada},
      {"from me, unknown id", mensaje("OTRO", true), kAgenteA, false, Espera::insertada},
      {"discard asked", mensaje("OTRO", false), kAgenteA, true, Espera::descartada},
      {"discard asked, from me", mensaje("OTRO", true), kAgenteA, true, Espera::descartada},
  };
  for (const Caso& c : casos) {
    SCOPED_TRACE(c.nombre);
    Banco b;
    // The send belongs to agent A in every case, also in the one that registers under agent B,
    // which is how that case shows that outboxes are not shared.
    base_prueba::crear_envio(*b.bd, kAgenteA, "ENV1");
    auto r = b.registrar(c.evento, c.agente, c.descartar);
    ASSERT_TRUE(r) << r.error();
    string id, estado_esperado = "discarded";
    if (c.espera == Espera::insertada) {
      ASSERT_TRUE(std::holds_alternative<dedup::Insertada>(*r));
      id = std::get<dedup::Insertada>(*r).id;
      estado_esperado = "pending";
    } else {
      const auto* d = std::get_if<dedup::Descartada>(&*r);
      ASSERT_NE(d, nullptr);
      EXPECT_EQ(d->eco, c.espera == Espera::descartada_eco);
      id = d->id;
    }
    // A discarded event is still filed, so its id stays taken and a later copy is recognised as a
    // duplicate.
    auto fila = b.bd->consultar("SELECT estado, agente_id FROM lunvare_inbox WHERE id = ?",
                                Json::array({id}));
    ASSERT_TRUE(fila && fila->size() == 1u);
    EXPECT_EQ((*fila)[0]["estado"], estado_esperado);
    EXPECT_EQ((*fila)[0]["agente_id"], c.agente);
  }
}

TEST(RegistrarEntrante, UnEcoRepetidoEsDuplicadoYNoTocaLaFilaGuardada) {
  Banco b;
  // The journal's copy arrived before the outbox had the send id: stored 'pending'.
  auto antes = b.registrar(mensaje("ENV1", true));
  ASSERT_TRUE(antes && std::holds_alternative<dedup::Insertada>(*antes));
  // The send id reaches the outbox only now, so the same event that was an ordinary insertion
  // counts as an echo the next time it is read.
  base_prueba::crear_envio(*b.bd, kAgenteA, "ENV1");
  const Json filas_antes = b.filas();

  // A later time than the first registration: if the duplicate touched the row, updated_at would
  // differ from the snapshot.
  auto r = dedup::registrar_entrante(*b.bd, kAgenteA, mensaje("ENV1", true),
                                     "2026-12-15T22:00:00.000Z", false);
  ASSERT_TRUE(r) << r.error();
  const auto* dup = std::get_if<dedup::Duplicada>(&*r);
  ASSERT_NE(dup, nullptr);
  // The flag comes from the outbox as it is now, not from the stored state: the row stays
  // 'pending' and yet the duplicate is reported as an echo.
  EXPECT_TRUE(dup->eco);
  EXPECT_EQ(dup->id, std::get<dedup::Insertada>(*antes).id);
  EXPECT_EQ(b.filas(), filas_antes);  // still 'pending', same times

  // A stored echo, repeated.
  base_prueba::crear_envio(*b.bd, kAgenteA, "ENV2");
  // Here the outbox had the id first, so the first reading is already discarded as an echo. The
  // repeat must then answer Duplicada, not Descartada again, and still carry the flag.
  auto eco = b.registrar(mensaje("ENV2", true));
  ASSERT_TRUE(eco && std::holds_alternative<dedup::Descartada>(*eco));
  const Json filas_eco = b.filas();
  auto otra_vez = dedup::registrar_entrante(*b.bd, kAgenteA, mensaje("ENV2", true),
                                            "2026-12-15T23:00:00.000Z", false);
  ASSERT_TRUE(otra_vez) << otra_vez.error();
  const auto* dup_eco = std::get_if<dedup::Duplicada>(&*otra_vez);
  ASSERT_NE(dup_eco, nullptr);
  EXPECT_TRUE(dup_eco->eco);
  EXPECT_EQ(dup_eco->id, std::get<dedup::Descartada>(*eco).id);
  EXPECT_EQ(b.filas(), filas_eco);
}

// Breaks the registration at a different step in each case: the echo query, the insert, the
// commit, and the lookup of the earlier row after an insert that changed nothing. Each time the
// error must name the step, no row may remain, and the database must be free for others.
TEST(RegistrarEntrante, UnFalloDentroDeLaTransaccionNoDejaFilaNiPuertaTomada) {
  struct Caso {
    const char* nombre;
    std::vector<const char*> preparar;  // run before registering
    std::vector<const char*> reparar;   // run afterwards, so a retry succeeds
    const char* prefijo;                // of the failure text
    const char* contiene;
  };
  // The triggers choose the step. RAISE(ABORT) makes the insert fail, while RAISE(IGNORE) skips it
  // without an error, which looks like a conflict with no row behind it. The deferred foreign key
  // lets the insert pass and is checked only at COMMIT, so that case depends on foreign keys being
  // enforced.
  const Caso casos[] = {
      {"the echo query fails",
       {"ALTER TABLE lunvare_outbox RENAME TO lunvare_outbox_aparte"},
       {"ALTER TABLE lunvare_outbox_aparte RENAME TO lunvare_outbox"},
       "lunvare_outbox: ",
       "no such table: lunvare_outbox"},
      {"the insert fails",
       {"CREATE TRIGGER forzar BEFORE INSERT ON lunvare_inbox BEGIN"
        " SELECT RAISE(ABORT, 'fallo forzado'); END"},
       {"DROP TRIGGER forzar"},
       "lunvare_inbox: ",
       "fallo forzado"},
      // The row is written, then COMMIT fails on a deferred foreign key: the runner must
      // roll the row back.
      {"the commit fails after the insert",
       {"CREATE TABLE rastro (p TEXT REFERENCES lunvare_agentes(id) DEFERRABLE INITIALLY DEFERRED)",
        "CREATE TRIGGER forzar AFTER INSERT ON lunvare_inbox BEGIN"
        " INSERT INTO rastro VALUES ('nadie'); END"},
       {"DROP TRIGGER forzar"},
       "COMMIT: ",
       "FOREIGN KEY constraint failed"},
      // The insert is skipped without a conflict: no earlier row explains it.
      {"the insert changes nothing and no row is stored",
       {"CREATE TRIGGER forzar BEFORE INSERT ON lunvare_inbox BEGIN SELECT RAISE(IGNORE); END"},
       {"DROP TRIGGER forzar"},
       "conflicto de dedup sin fila previa para clave ABC: base inconsistente",
       ""},
  };
  for (const Caso& c : casos) {
    SCOPED_TRACE(c.nombre);
    Banco b;
    for (const char* sql : c.preparar) ASSERT_TRUE(b.bd->ejecutar(sql)) << sql;
    // From me and with an id, so the echo question arises; ABC is in no outbox, so once the fault
    // is gone the expected outcome is Insertada and not a discard.
    auto r = b.registrar(mensaje("ABC", true));
    ASSERT_FALSE(r);
    // Searching backwards from position 0 can match only at the start of the text, so this is a
    // prefix test.
    EXPECT_EQ(r.error().rfind(c.prefijo, 0), 0u) << r.error();
    EXPECT_NE(r.error().find(c.contiene), string::npos) << r.error();
    EXPECT_EQ(b.filas().size(), 0u);
    esperar_puerta_libre(*b.bd);

    // Nothing was lost: once the fault is gone the same event files normally.
    for (const char* sql : c.reparar) ASSERT_TRUE(b.bd->ejecutar(sql)) << sql;
    // Would come back as a duplicate if the failed attempt had left its row behind. In the commit
    // case the table `rastro` remains, but without its trigger nothing writes to it.
    auto otra = b.registrar(mensaje("ABC", true));
    ASSERT_TRUE(otra) << otra.error();
    EXPECT_TRUE(std::holds_alternative<dedup::Insertada>(*otra));
    EXPECT_EQ(b.filas().size(), 1u);
  }
}

// When the caller has already opened a transaction, the registration joins it and leaves the
// commit or rollback to the caller, who can then group it with other writes.
TEST(RegistrarEntrante, DentroDeUnaTransaccionAbiertaNoConfirmaPorSuCuenta) {
  Banco b;
  ASSERT_TRUE(b.bd->ejecutar("BEGIN IMMEDIATE"));
  auto r = b.registrar(mensaje("ABC"));
  ASSERT_TRUE(r) << r.error();
  // The row is visible before any commit because this query runs inside the same transaction.
  EXPECT_EQ(b.filas().size(), 1u);
  // If the registration had committed on its own, no transaction would be open, this ROLLBACK
  // would fail, and the row would survive the count below.
  ASSERT_TRUE(b.bd->ejecutar("ROLLBACK"));
  EXPECT_EQ(b.filas().size(), 0u);
  esperar_puerta_libre(*b.bd);
}

}  // namespace
