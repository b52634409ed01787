// The context read of a reply on the encrypted database with the application's
// schema: the messages, the rolling summary folded in the same transaction, the
// chunks (nearest to a query vector, or all of the agent's live documents), the
// agent's tool and the engine settings.
#include "motor/contexto.h"

#include <gtest/gtest.h>
#include <stdlib.h>

#include <functional>

#include "herramientas/banco_turnos.h"
#include "motor/motor.h"

namespace {

using banco_turnos::Banco;
using banco_turnos::id_de;
using banco_turnos::jid_de;
using banco_turnos::kAhora;
using motor::MensajePrevio;
using motor::Presupuesto;
using motor::Resumen;
using tl_db::Json;

// Second reading time. A fold writes the reading's time into updated_at, so a row that still holds
// kAhora after a reading at kLuego was not written again.
const std::string kLuego = "2026-12-15T21:05:00.000Z";
// The mark is 29 characters long, but its ellipsis takes three bytes in UTF-8. The limits below
// are checked as the limit minus 29, so they count characters, not bytes.
const std::string kMarca = " […recortado por presupuesto]";

// The minute is padded to two digits, so the order of the texts is the order of the numbers for n
// from 0 to 59. creado(0) falls before the first message.
std::string creado(int n) {
  char t[32];
  std::snprintf(t, sizeof t, "2026-12-15T20:%02d:00.000Z", n);
  return t;
}

// The conversation row is created in the constructor, so the message and summary helpers can refer
// to cv from the first line of a test.
struct BancoContexto : Banco {
  std::string cv = id_de("cv_", 1);
  int documentos = 0;
  BancoContexto() { conversacion(cv, jid_de(1)); }

  std::string msg(int n) const { return id_de("msg_", static_cast<std::uint64_t>(n)); }

  // Messages 1..n, odd ones from the customer, even ones from the business, with
  // content "m{n}" unless given.
  void mensajes_hasta(int n, const std::function<std::string(int)>& contenido = {}) {
    // The counter lives on between calls, so a second call adds just the missing messages: after
    // mensajes_hasta(9), mensajes_hasta(10) inserts message 10 alone and leaves the first nine as
    // they were.
    while (mensajes < n) {
      ++mensajes;
      ok("INSERT INTO lunvare_mensajes (id, conversacion_id, agente_id, direction, content, orden, created_at, "
         "updated_at) VALUES (?1, ?2, ?3, ?4, ?5, ?6, ?7, ?7)",
         {msg(mensajes), cv, agente, mensajes % 2 ? "inbound" : "outbound",
          contenido ? contenido(mensajes) : "m" + std::to_string(mensajes), mensajes, creado(mensajes)});
    }
  }
  // Plants a summary as if an earlier reading had left it. hasta may name a message that does not
  // exist, and hasta_created_at is creado(0) whatever hasta says, so a fold shows up as a change
  // in that column too.
  void resumen(const std::string& texto, int turnos, const std::string& hasta) {
    ok("INSERT INTO lunvare_contexto_resumen (conversacion_id, agente_id, resumen, turnos, hasta_mensaje_id, "
       "hasta_created_at, updated_at) VALUES (?1, ?2, ?3, ?4, ?5, ?6, ?7)",
       {cv, agente, texto, turnos, hasta, creado(0), kAhora});
  }
  // Reads the stored row with a separate query, so a test sees what stayed in the database and not
  // just what the reading returned. No row gives a null Json. There is no filter because a bench
  // holds one conversation.
  Json fila_resumen() const {
    Json f = filas("SELECT resumen, turnos, hasta_mensaje_id, hasta_created_at, updated_at FROM lunvare_contexto_resumen");
    return f.empty() ? Json() : f[0];
  }
  // A document with its chunks; returns the chunk rowids.
  std::vector<std::int64_t> documento(const std::string& nombre, const std::vector<std::string>& textos,
                                      const std::string& created_at, int pending_delete = 0,
                                      const std::string& estado = "indexed", std::optional<std::string> ag = {}) {
    const std::string id = id_de("doc_", static_cast<std::uint64_t>(++documentos));
    ok("INSERT INTO lunvare_documentos (id, agente_id, name, local_path, mime_type, size, embedding_status, "
       "embedding_chunks, pending_delete, created_at, updated_at) VALUES (?1, ?2, ?3, 'documentos/x', 'text/plain', "
       "1, ?4, ?5, ?6, ?7, ?7)",
       {id, ag.value_or(agente), nombre, estado, textos.size(), pending_delete, created_at});
    std::vector<std::int64_t> ids;
    for (std::size_t i = 0; i < textos.size(); ++i) {
      // Goes to the database directly instead of through ok because the rowid is needed: vector()
      // ties an embedding to its chunk by it. A failed insert adds a 0, so ids[i] still belongs to
      // textos[i].
      auto r = bd().ejecutar(
          "INSERT INTO lunvare_documento_chunks (documento_id, chunk_index, chunk_text, created_at) VALUES (?, ?, ?, ?)",
          {id, i, textos[i], created_at});
      EXPECT_TRUE(r) << r.error();
      ids.push_back(r ? r->ultimo_rowid : 0);
    }
    return ids;
  }
  void vector(std::int64_t chunk, const std::vector<float>& v, const std::string& modelo = "bge-m3-int8-1024") {
    std::string hex;
    // Two hex digits per byte, with the leading zero kept: without it a byte such as 0x05 would
    // give one digit and the literal would no longer spell the same bytes.
    for (std::uint8_t b : rag::vector_a_blob(v)) {
      char h[3];
      std::snprintf(h, sizeof h, "%02x", b);
      hex += h;
    }
    // A blob literal: parameters reach the database as text.
    ok("INSERT INTO lunvare_documento_vectores (chunk_id, modelo, dim, vector, created_at) VALUES (?, ?, ?, X'" + hex +
           "', ?)",
       {chunk, modelo, v.size(), kAhora});
  }

  plataforma::Resultado<motor::ContextoGeneracion> leer(const std::string& ahora = kAhora,
                                                        const std::optional<std::vector<float>>& consulta = {}) {
    // With no query vector, the reading takes the path that returns the agent's chunks without
    // ranking them. "Ana" is the name that the business's lines carry in the summary.
    return motor::leer_contexto(bd(), agente, cv, "Ana", Presupuesto{}, ahora, consulta);
  }
};

// Flattens a fragment to "viejo.pdf#0:v0", so one comparison of lists checks the document, the
// index, the text and the order together.
std::vector<std::string> textos(const std::vector<rag::Fragmento>& fs) {
  std::vector<std::string> v;
  for (const rag::Fragmento& f : fs) v.push_back(f.documento + "#" + std::to_string(f.indice) + ":" + f.texto);
  return v;
}

// Eight is the edge of the window of recent messages: with exactly eight, none is left outside it,
// so nothing is folded and no row is written.
TEST(LeerContexto, OchoMensajesOMenosNoTienenResumen) {
  BancoContexto b;
  b.mensajes_hasta(8);
  auto c = b.leer();
  ASSERT_TRUE(c) << c.error();
  ASSERT_EQ(c->mensajes.size(), 8u);
  EXPECT_EQ(c->mensajes[0].id, b.msg(1));
  EXPECT_EQ(c->mensajes[0].orden, 1);
  EXPECT_EQ(c->mensajes[0].content, "m1");
  EXPECT_EQ(c->mensajes[0].created_at, creado(1));
  EXPECT_FALSE(c->mensajes[0].saliente);
  EXPECT_TRUE(c->mensajes[1].saliente);
  EXPECT_FALSE(c->resumen);
  EXPECT_TRUE(b.fila_resumen().is_null());
}

// With nine messages the window holds 2 to 9 and message 1 falls outside. The stored
// hasta_mensaje_id is what stops the next reading from folding it again.
TEST(LeerContexto, NueveMensajesPlieganElPrimeroUnaSolaVez) {
  BancoContexto b;
  b.mensajes_hasta(9);
  auto c = b.leer();
  ASSERT_TRUE(c) << c.error();
  ASSERT_TRUE(c->resumen);
  EXPECT_EQ(c->resumen->resumen, "- Cliente: m1");
  EXPECT_EQ(c->resumen->turnos, 1);
  EXPECT_EQ(c->resumen->hasta_mensaje_id, b.msg(1));
  EXPECT_EQ(c->resumen->hasta_created_at, creado(1));
  const Json escrita = Json{{"resumen", "- Cliente: m1"}, {"turnos", 1}, {"hasta_mensaje_id", b.msg(1)},
                            {"hasta_created_at", creado(1)}, {"updated_at", kAhora}};
  EXPECT_EQ(b.fila_resumen(), escrita);

  // The same nine messages later: nothing to fold, nothing written.
  auto otra = b.leer(kLuego);
  ASSERT_TRUE(otra) << otra.error();
  EXPECT_EQ(otra->resumen->turnos, 1);
  EXPECT_EQ(b.fila_resumen(), escrita);

  // A tenth message folds the business's reply under the agent's name.
  b.mensajes_hasta(10);
  // The window is now 3 to 10. Message 1 is already covered by the stored row, so message 2 alone
  // is appended and turnos goes from 1 to 2.
  ASSERT_TRUE(b.leer(kLuego));
  EXPECT_EQ(b.fila_resumen()["resumen"], "- Cliente: m1\n- Ana: m2");
  EXPECT_EQ(b.fila_resumen()["turnos"], 2);
  EXPECT_EQ(b.fila_resumen()["updated_at"], kLuego);
}

// The window holds 5 to 12, which leaves 1 to 4 outside. The summary already reaches message 2, so
// 3 and 4 are added and turnos becomes 2 + 2 = 4.
TEST(LeerContexto, DoceMensajesConResumenHastaElSegundoPlieganTercerYCuarto) {
  BancoContexto b;
  b.mensajes_hasta(12);
  b.resumen("- Cliente: m1\n- Ana: m2", 2, b.msg(2));
  auto c = b.leer(kLuego);
  ASSERT_TRUE(c) << c.error();
  const Json esperada = Json{{"resumen", "- Cliente: m1\n- Ana: m2\n- Cliente: m3\n- Ana: m4"}, {"turnos", 4},
                             {"hasta_mensaje_id", b.msg(4)}, {"hasta_created_at", creado(4)}, {"updated_at", kLuego}};
  EXPECT_EQ(b.fila_resumen(), esperada);
  EXPECT_EQ(c->resumen->resumen, esperada["resumen"]);
  EXPECT_EQ(c->resumen->turnos, 4);
}

// When the last folded message can't be found, there is no point to resume from, so messages 1 to
// 4 are all folded onto the old text, which is kept. The count grows by the same four: 5 + 4 = 9.
TEST(LeerContexto, UnHastaQueYaNoEstaVuelveAPlegarTodoLoDeFueraDeLaVentana) {
  BancoContexto b;
  b.mensajes_hasta(12);
  b.resumen("- Cliente: viejo", 5, id_de("msg_", 999));
  ASSERT_TRUE(b.leer(kLuego));
  EXPECT_EQ(b.fila_resumen()["resumen"], "- Cliente: viejo\n- Cliente: m1\n- Ana: m2\n- Cliente: m3\n- Ana: m4");
  EXPECT_EQ(b.fila_resumen()["turnos"], 9);
  EXPECT_EQ(b.fila_resumen()["hasta_mensaje_id"], b.msg(4));
}

TEST(LeerContexto, MensajesEnBlanco) {
  // Messages 1 and 2 are the blank ones, and with ten messages they are exactly the two outside
  // the window, so the fold has no text to add.
  auto en_blanco = [](int n) { return n <= 2 ? std::string(" \n\t ") : "m" + std::to_string(n); };
  {
    // No summary yet: blank contents write nothing, though there is something to fold.
    BancoContexto b;
    b.mensajes_hasta(10, en_blanco);
    auto c = b.leer();
    ASSERT_TRUE(c) << c.error();
    EXPECT_FALSE(c->resumen);
    EXPECT_TRUE(b.fila_resumen().is_null());
  }
  {
    // With one, they still advance the count and the last folded message.
    BancoContexto b;
    b.mensajes_hasta(10, en_blanco);
    b.resumen("- Cliente: antes", 3, id_de("msg_", 999));
    ASSERT_TRUE(b.leer(kLuego));
    EXPECT_EQ(b.fila_resumen()["resumen"], "- Cliente: antes");
    // 3 + 2: the blank messages count as turns though they add no line. Moving hasta to message 2
    // keeps them from being taken up again at the next reading.
    EXPECT_EQ(b.fila_resumen()["turnos"], 5);
    EXPECT_EQ(b.fila_resumen()["hasta_mensaje_id"], b.msg(2));
  }
}

TEST(LeerContexto, UnMensajeLargoSePliegaCortadoACientoSesenta) {
  BancoContexto b;
  b.mensajes_hasta(9, [](int n) { return n == 1 ? std::string(300, 'x') : std::string("m"); });
  ASSERT_TRUE(b.leer());
  // The limit of 160 covers the content and the mark, not the "- Cliente: " before them: 131
  // characters of the message plus the 29 of the mark.
  EXPECT_EQ(b.fila_resumen()["resumen"], "- Cliente: " + std::string(160 - 29, 'x') + kMarca);
}

TEST(ComponerResumen, LasLineasMasViejasCaenPrimero) {
  auto nuevo = [](std::string content, bool saliente = false) {
    return MensajePrevio{"msg", 1, std::move(content), "t", saliente};
  };
  // The old text mixes a carriage return, an empty line and a final line feed. The result below
  // drops the carriage return, keeps the empty line in the middle and gains no extra line from the
  // end.
  const std::optional<Resumen> viejo = Resumen{"- Cliente: uno\r\n\n- Ana: dos\n", 2, "msg", "t"};
  const std::vector<MensajePrevio> nuevos = {nuevo("  tres "), nuevo("", true), nuevo("cuatro", true)};
  // New contents are trimmed, so "  tres " becomes "tres", and the empty message leaves no line at
  // all.
  EXPECT_EQ(motor::componer_resumen(viejo, nuevos, "Ana", 3000),
            "- Cliente: uno\n\n- Ana: dos\n- Cliente: tres\n- Ana: cuatro");
  // "- Ana: cuatro" (13) and "- Cliente: tres" (15) take 30 with their line feeds.
  EXPECT_EQ(motor::componer_resumen(viejo, nuevos, "Ana", 30), "- Cliente: tres\n- Ana: cuatro");
  // One character less than the 30 both lines need, so the older line goes whole instead of being
  // shortened.
  EXPECT_EQ(motor::componer_resumen(viejo, nuevos, "Ana", 29), "- Ana: cuatro");
  // Not even the last line fits: it is cut.
  EXPECT_EQ(motor::componer_resumen(viejo, nuevos, "Ana", 13), "- Ana: cuatro");
  // At 13 the cut still leaves the whole line, since it has exactly 13 characters. At 12 it loses
  // the last one, and no mark is added: the mark alone is longer than the limit.
  EXPECT_EQ(motor::componer_resumen(viejo, nuevos, "Ana", 12), "- Ana: cuatr");

  // At the real size: a line of more than 3000 characters becomes the whole summary.
  const std::vector<MensajePrevio> largo = {nuevo(std::string(150, 'a'))};
  std::optional<Resumen> lleno = Resumen{"", 0, "", ""};
  // Forty lines of 111 characters, 112 with the line feed, come to about 4,480, so old lines must
  // fall to make room for the new one.
  for (int i = 0; i < 40; ++i) lleno->resumen += (i ? "\n- Cliente: " : "- Cliente: ") + std::string(100, 'v');
  const std::string r = motor::componer_resumen(lleno, largo, "Ana", 3000);
  EXPECT_TRUE(r.ends_with("\n- Cliente: " + std::string(150, 'a')));
  EXPECT_LE(r.size(), 3000u);
  // Old lines are dropped one at a time and no more than needed, so the unused room is less than
  // one line of 112. Here the new line takes 162 with its line feed, 25 old ones fit in the
  // remaining 2,838, and the text ends at 2,961 characters.
  EXPECT_GT(r.size(), 3000u - 112);
  std::optional<Resumen> gigante = Resumen{std::string(5000, 'g'), 1, "", ""};
  EXPECT_EQ(motor::componer_resumen(gigante, {}, "Ana", 3000), std::string(3000 - 29, 'g') + kMarca);
  EXPECT_EQ(motor::componer_resumen(std::nullopt, {}, "Ana", 3000), "");
}

TEST(LeerContexto, SinVectorTodosLosFragmentosVivosDelAgenteDelMasViejoAlMasNuevo) {
  BancoContexto b;
  b.ok("INSERT INTO lunvare_agentes (id, name, cli, created_at, updated_at) VALUES (?1, 'Otro', 'codex', ?2, ?2)",
       {id_de("ag_", 2), kAhora});
  // Inserted before the older document, so the expected order can't come from insertion. Its
  // "pending" state does not keep it out: without a ranking, chunks count even if they have no
  // embedding yet.
  b.documento("nuevo.txt", {"n0", "n1"}, "2026-12-15T19:00:00.000Z", 0, "pending");
  b.documento("viejo.pdf", {"v0", "v1", "v2"}, "2026-12-15T18:00:00.000Z");
  // This document and the next are the oldest, so they would head the list if the deletion mark or
  // the owner were ignored.
  b.documento("borrado.txt", {"b0"}, "2026-12-15T17:00:00.000Z", 1);
  b.documento("ajeno.txt", {"a0"}, "2026-12-15T17:00:00.000Z", 0, "indexed", id_de("ag_", 2));
  const std::vector<std::string> todos = {"viejo.pdf#0:v0", "viejo.pdf#1:v1", "viejo.pdf#2:v2", "nuevo.txt#0:n0",
                                          "nuevo.txt#1:n1"};
  auto c = b.leer();
  ASSERT_TRUE(c) << c.error();
  EXPECT_EQ(textos(c->fragmentos), todos);

  // A query vector with no stored vector of the agent: the same chunks.
  auto con = b.leer(kAhora, std::vector<float>{1.0f, 0.0f});
  ASSERT_TRUE(con) << con.error();
  EXPECT_EQ(textos(con->fragmentos), todos);
}

TEST(LeerContexto, ConVectorLosOchoMasCercanos) {
  BancoContexto b;
  std::vector<std::string> nombres;
  for (int i = 0; i < 10; ++i) nombres.push_back("c" + std::to_string(i));
  const auto chunks = b.documento("manual.pdf", nombres, "2026-12-15T18:00:00.000Z");
  // Scores 0..9 against (1, 0), except c3 and c4 that tie at 7.5 and c9 whose vector has
  // another length. The query is a 2-float vector here; real ones have 1,024.
  for (int i = 0; i < 10; ++i) {
    if (i == 9) {
      // Three floats against a query of two. If the length were not checked, its 100 would put c9
      // first; instead it is left out.
      b.vector(chunks[i], {100.0f, 0.0f, 0.0f});
      continue;
    }
    const float s = (i == 3 || i == 4) ? 7.5f : static_cast<float>(i);
    // The 42 is multiplied by the query's 0, so the score is s itself: for c5, 5 * 1 + 42 * 0 = 5.
    b.vector(chunks[i], {s, 42.0f});
  }
  // The failed state is what excludes this document despite its score of 1,000, and the model name
  // does the same for the next one. Either would come first if its filter were missing.
  const auto otros = b.documento("otro.pdf", {"x0"}, "2026-12-15T18:30:00.000Z", 0, "failed");
  b.vector(otros[0], {1000.0f, 0.0f});
  const auto modelo = b.documento("modelo.pdf", {"y0"}, "2026-12-15T18:40:00.000Z");
  b.vector(modelo[0], {1000.0f, 0.0f}, "otro-modelo");

  auto c = b.leer(kAhora, std::vector<float>{1.0f, 0.0f});
  ASSERT_TRUE(c) << c.error();
  // c3 and c4 tie at 7.5 and keep their chunk order, ahead of c7 at 7. Nine chunks have a usable
  // vector, so the limit of eight drops c0, whose score is 0.
  EXPECT_EQ(textos(c->fragmentos),
            (std::vector<std::string>{"manual.pdf#8:c8", "manual.pdf#3:c3", "manual.pdf#4:c4", "manual.pdf#7:c7",
                                      "manual.pdf#6:c6", "manual.pdf#5:c5", "manual.pdf#2:c2", "manual.pdf#1:c1"}));
}

// Nine messages guarantee that there is something to fold, so the missing row after the error
// shows that the fold was undone and not that it had nothing to do.
TEST(LeerContexto, UnFalloDeLosFragmentosDeshaceElPliegue) {
  BancoContexto b;
  b.mensajes_hasta(9);
  b.ok("ALTER TABLE lunvare_documento_chunks RENAME TO chunks_fuera");
  auto c = b.leer();
  ASSERT_FALSE(c);
  // rfind with position 0 tests for a prefix: the wording up to the table name is fixed, and
  // whatever the database adds after it is left open.
  EXPECT_EQ(c.error().rfind("documentos del agente: prepare: no such table: lunvare_documento_chunks", 0), 0u)
      << c.error();
  EXPECT_TRUE(b.fila_resumen().is_null());

  // With a query vector the reading fails in another statement, under its own label, and the fold
  // must be undone on that path too.
  auto v = b.leer(kAhora, std::vector<float>{1.0f});
  ASSERT_FALSE(v);
  EXPECT_EQ(v.error().rfind("vectores del agente: prepare: ", 0), 0u) << v.error();
  EXPECT_TRUE(b.fila_resumen().is_null());

  // The gate is free again: a statement of another owner goes through.
  EXPECT_TRUE(b.bd().consultar("SELECT 1"));
}

TEST(LeerContexto, FallosDeLosMensajesYDelResumen) {
  struct Caso {
    std::string tabla, texto;
  } casos[] = {{"lunvare_contexto_resumen", "resumen acumulativo: prepare: no such table: lunvare_contexto_resumen"},
               {"lunvare_mensajes", "historial: prepare: no such table: lunvare_mensajes"}};
  for (const Caso& c : casos) {
    // A fresh bench for each case, because the renamed table would make the later cases fail for
    // the wrong reason.
    BancoContexto b;
    b.mensajes_hasta(9);
    b.ok("ALTER TABLE " + c.tabla + " RENAME TO fuera");
    auto r = b.leer();
    ASSERT_FALSE(r) << c.tabla;
    EXPECT_EQ(r.error().rfind(c.texto, 0), 0u) << r.error();
  }
}

TEST(CliDelAgente, SoloLosNombresExactos) {
  BancoContexto b;
  EXPECT_EQ(motor::cli_del_agente(b.bd(), b.agente), "claude");
  // The schema refuses other names; a database written before it would not.
  b.ok("PRAGMA ignore_check_constraints = 1");
  b.ok("UPDATE lunvare_agentes SET cli = 'Claude'");
  EXPECT_EQ(motor::cli_del_agente(b.bd(), b.agente).error(), "cli no reconocido para " + b.agente + ": `Claude`");
  // The name is valid here, but the agent is inactive. The error shows an empty name instead of
  // codex, so an inactive agent is reported as one with no recognised CLI.
  b.ok("UPDATE lunvare_agentes SET cli = 'codex', is_active = 0");
  EXPECT_EQ(motor::cli_del_agente(b.bd(), b.agente).error(), "cli no reconocido para " + b.agente + ": ``");
}

TEST(EntornoMotor, ElHomeYElPathDelProceso) {
  // Copied into strings before the environment changes, because the pointer from getenv may stop
  // being valid after setenv or unsetenv.
  const std::string home = ::getenv("HOME") ? ::getenv("HOME") : "";
  const std::string path = ::getenv("PATH") ? ::getenv("PATH") : "";
  ::setenv("PATH", "/usr/local/bin:/usr/bin:/bin", 1);
  motor::EntornoMotor e = motor::entorno_motor("codex");
  EXPECT_EQ(e.cli, "codex");
  EXPECT_EQ(e.home, home);
  EXPECT_EQ(e.path, "/usr/local/bin:/usr/bin:/bin");
  EXPECT_EQ(e.limite_ms, 120000);

  ::setenv("PATH", "/opt/\xff/bin", 1);
  ::unsetenv("HOME");
  // A PATH that is not valid UTF-8 and a missing HOME both come back as empty strings, so the
  // caller gets a usable struct and not an error.
  e = motor::entorno_motor("claude");
  EXPECT_EQ(e.home, "");
  EXPECT_EQ(e.path, "");
  ::setenv("HOME", home.c_str(), 1);
  ::setenv("PATH", path.c_str(), 1);
}

}  // namespace
