// The outbox: idempotency keys and row ids, enqueueing once per turn, the dispatch of
// due rows with its retry ladder, ambiguous sends and their echoes, lent images.
#include "entrada/salida.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>

#include "herramientas/carpeta_temporal.h"
#include "almacen/contenedores.h"
#include "almacen/db.h"
#include "herramientas/base_prueba.h"
#include "canal_falso.h"

using herramientas::CarpetaTemporal;

namespace {

namespace fs = std::filesystem;
using base_prueba::kAhora;
using tl_db::Json;
using Tipo = canal::ResultadoEnvio::Tipo;

// The image case stores its file under this key and must pass the same one to `despachar`; cases
// with text rows alone pass nullopt.
const std::string kClave = "000102030405060708090a0b0c0d0e0f101112131415161718191a1b1c1d1e1f";
const std::string kJid = "5491100000001@s.whatsapp.net";

// GoogleTest builds a new fixture for each case, so ids such as "msg_1" and "t_1" can be used
// again without meeting rows of another case. SetUp leaves one agent, one contact and one
// conversation, which the helpers below write into by their fixed ids.
struct Salida : ::testing::Test {
  std::shared_ptr<tl_db::Db> bd = base_prueba::abrir();
  CarpetaTemporal home;
  // Raised before each message insert, so the messages of a case get the positions 1, 2, 3 and so
  // on in the conversation.
  int orden = 0;

  // HOME is replaced first, so that folders found through it, such as the loan folder, lie inside
  // the temporary one. The variable belongs to the whole process, hence it is set again for each
  // case.
  void SetUp() override {
    ::setenv("HOME", home.ruta().c_str(), 1);
    base_prueba::crear_agente(*bd, "A");
    // Numbered parameters let one bound time fill both date columns; with plain `?` marks it would
    // have to be passed twice.
    ok("INSERT INTO lunvare_contactos (id, jid, created_at, updated_at) VALUES ('ct_1', ?1, ?2, ?2)",
       Json::array({kJid, kAhora}));
    // Comes after the agent and the contact because this row names both by id.
    ok("INSERT INTO lunvare_conversaciones (id, contacto_id, agente_id, created_at, updated_at) "
       "VALUES ('cv_1', 'ct_1', 'A', ?1, ?1)",
       Json::array({kAhora}));
  }
  // Must match the folder where the program puts plain copies of images for the daemon; the image
  // case compares against it and expects it empty after the send.
  fs::path prestamo() const { return home / "Library/Application Support/com.brenu.tovikLunvare/prestamo"; }

  // Returns void because ASSERT macros need it. A failed ASSERT leaves this helper only, and the
  // calling case goes on to its next line.
  void ok(const std::string& sql, const Json& params = Json::array()) {
    auto r = bd->ejecutar(sql, params);
    ASSERT_TRUE(r) << sql << ": " << r.error();
  }
  // Uses EXPECT since a function that returns a value cannot use ASSERT. If the row is missing,
  // the failure is recorded and a null Json is returned.
  Json fila(const std::string& id) {
    auto r = bd->consultar(
        "SELECT estado, attempts, last_error, provider_message_id, next_attempt_at, sent_at, mensaje_id "
        "FROM lunvare_outbox WHERE id = ?",
        Json::array({id}));
    EXPECT_TRUE(r && r->size() == 1);
    return r && !r->empty() ? (*r)[0] : Json();
  }
  // SQLite numbers each bare `?` one above the highest so far, so these are 1, 2 and 3 for id,
  // content and position, and `?4` is the time, used twice. Adding a parameter before it means
  // renumbering it.
  std::string texto(const std::string& id, const Json& contenido) {
    ok("INSERT INTO lunvare_mensajes (id, conversacion_id, agente_id, direction, message_type, content, "
       "orden, "
       "created_at, updated_at) VALUES (?, 'cv_1', 'A', 'outbound', 'text', ?, ?, ?4, ?4)",
       Json::array({id, contenido, ++orden, kAhora}));
    return id;
  }
  // Inserting does not open the file, so a path to nothing is accepted here and the trouble shows
  // up at dispatch. The four bare marks take numbers 1 to 4, which leaves `?5` for the time.
  std::string imagen(const std::string& id, const std::string& ruta) {
    ok("INSERT INTO lunvare_mensajes (id, conversacion_id, agente_id, direction, message_type, content, "
       "media_path, media_mime, media_size, media_sha256, orden, created_at, updated_at) "
       "VALUES (?, 'cv_1', 'A', 'outbound', 'image', 'mira', ?, 'image/jpeg', 3, ?, ?, ?5, ?5)",
       Json::array({id, ruta, std::string(64, 'a'), ++orden, kAhora}));
    return id;
  }
  // `salida::encolar` works on a raw connection inside a transaction that the caller owns, so the
  // wrapper opens one. The result is handed back untouched, which lets a case check a refusal as
  // well as a success.
  plataforma::Resultado<salida::Encolada> encolar(const std::string& mensaje, const std::string& turno,
                                                  const std::string& conversacion = "cv_1") {
    return bd->transaccion(tl_db::dueno_del_hilo(), [&](sqlite3* c) {
      return salida::encolar(c, "A", conversacion, mensaje, turno, kAhora);
    });
  }
  // For cases where enqueueing is just preparation: it records a failure itself and gives the row
  // id, or "" if there is none.
  std::string en_cola(const std::string& mensaje, const std::string& turno) {
    auto e = encolar(mensaje, turno);
    EXPECT_TRUE(e) << e.error();
    return e ? e->id : "";
  }
};

// The expected keys are written out in full, so any change in how a key is derived shows up here.
// That matters because a repeated turn is recognised by its key: rows stored under the old
// derivation would no longer match and the same turn could be queued again.
TEST(ClaveIdempotencia, VectoresDeClaveYDeFila) {
  // Shared by the three rows whose turn differs only in outer white space. The conversation is
  // used exactly as given, so " cv_1" leads to another key.
  const std::string k = "d20fa782dc31b697f8e048308f6fe1e803092156c8c1a6417280e0140864847a";
  const struct {
    std::string conversacion, turno, clave;
  } casos[] = {
      {"cv_1", "t_9", k},
      {"cv_1", "  t_9\t\n", k},
      {"cv_1", "\u00a0t_9\u3000", k},  // Unicode white space is trimmed too
      {" cv_1", "t_9", "4ec2e5d0f56163b1dd62e6ad4aa36e6c96a1f6dba17900e31cbcb610e513a356"},  // not trimmed
  };
  for (const auto& c : casos)
    EXPECT_EQ(salida::clave_idempotencia("baileys", c.conversacion, c.turno), c.clave) << c.turno;
}

TEST_F(Salida, ElMismoTurnoEncolaUnaSolaFila) {
  texto("msg_1", "hola");
  texto("msg_2", "hola otra vez");
  auto primera = encolar("msg_1", "t_9");
  ASSERT_TRUE(primera) << primera.error();
  // The row id is "ob_" plus the first 24 hex digits of the idempotency key for cv_1 and t_9, the
  // one written out in the previous case.
  EXPECT_EQ(primera->id, "ob_d20fa782dc31b697f8e04830");
  EXPECT_EQ(primera->estado, "pending");
  EXPECT_FALSE(primera->reutilizada);
  // The turn has added spaces and the message is another one, yet the trimmed turn gives the same
  // key and so the same row.
  auto segunda = encolar("msg_2", " t_9 ");
  ASSERT_TRUE(segunda) << segunda.error();
  EXPECT_EQ(segunda->id, primera->id);
  EXPECT_TRUE(segunda->reutilizada);
  EXPECT_EQ(fila(primera->id)["mensaje_id"], "msg_2");  // still pending: points at the new body
  EXPECT_EQ(bd->consultar("SELECT count(*) AS n FROM lunvare_outbox")->at(0)["n"], 1);

  // Once sending, a repeated settle adopts the row and leaves its body alone.
  ASSERT_TRUE(*salida::marcar_enviando(*bd, primera->id, "ENV1", kAhora));
  auto tercera = encolar("msg_1", "t_9");
  ASSERT_TRUE(tercera);
  EXPECT_EQ(tercera->estado, "sending");
  // The send was started with msg_2, so the row must go on naming it; moving it to msg_1 would tie
  // the result to a text that was not sent.
  EXPECT_EQ(fila(primera->id)["mensaje_id"], "msg_2");
}

// No message is inserted in this case, yet the expected error is the one about the arguments, so
// they have to be checked before anything is looked up or written.
TEST_F(Salida, UnIntentInvalidoSeRechazaAntesDeEscribir) {
  // The third row has a turn made of white space, including a no-break space. It is refused like
  // the empty one, because nothing is left of it after trimming.
  const struct {
    std::string conversacion, mensaje, turno;
  } casos[] = {{"", "msg_1", "t"}, {"cv_1", "", "t"}, {"cv_1", "msg_1", " \t\u00a0"}, {"cv_1", "msg_1", ""}};
  for (const auto& c : casos) {
    auto r = encolar(c.mensaje, c.turno, c.conversacion);
    // The error quotes the values as received, untrimmed, so a turn of blanks appears in it with
    // its blanks.
    EXPECT_EQ(r.error(), "encolar: intent inválido (conv=" + c.conversacion + ", mensaje=" + c.mensaje +
                             ", turno=" + c.turno + ")");
  }
  EXPECT_EQ(bd->consultar("SELECT count(*) AS n FROM lunvare_outbox")->at(0)["n"], 0);
}

// The wait grows by 120 seconds with each refusal: 120, 240, 360 and 480, or 1200 in total before
// the fifth attempt. The fifth refusal sets no further date and ends the row as "failed".
TEST_F(Salida, CadaRechazoEsperaMasYElQuintoFallaLaFila) {
  const std::string id = en_cola(texto("msg_1", "hola"), "t_1");
  EnvioFalso envio;
  // Moves to the row's next due time after each round, so no real waiting is needed.
  std::string ahora = kAhora;
  // `last_error` keeps 500 characters. The ñ is the 500th and takes two bytes in UTF-8, so a cut
  // at 500 bytes would split it and leave invalid text.
  const std::string motivo = std::string(499, 'x') + "ñ" + std::string(100, 'y');  // 600 characters
  for (int intento = 1; intento <= 5; ++intento) {
    envio.resultados.push_back({Tipo::Rechazado, motivo});
    auto r = salida::despachar(*bd, "A", ahora, envio, std::nullopt);
    ASSERT_TRUE(r) << r.error();
    const Json f = fila(id);
    EXPECT_EQ(f["attempts"], intento);
    EXPECT_EQ(f["last_error"], std::string(499, 'x') + "ñ");
    if (intento < 5) {
      // A row that goes back to "pending" drops the id of the refused send, and the next attempt
      // asks for a new one. The failed row keeps its last id, here ENV5.
      EXPECT_EQ(f["provider_message_id"], nullptr);
      EXPECT_EQ(r->reintentadas, 1u);
      EXPECT_EQ(f["estado"], "pending");
      EXPECT_EQ(f["next_attempt_at"], *db::ahora(*bd, ahora, intento * 120));
      // Not due before its time.
      auto antes = salida::filas_vencidas(*bd, "A", *db::ahora(*bd, ahora, intento * 120 - 1), 5);
      EXPECT_TRUE(antes->empty());
      // The next round runs at exactly the due time, while the check above ran one second earlier
      // and found nothing. Together they show that the limit itself counts as due.
      ahora = f["next_attempt_at"].get<std::string>();
    } else {
      EXPECT_EQ(r->fallidas, 1u);
      EXPECT_EQ(f["estado"], "failed");
      EXPECT_EQ(f["provider_message_id"], "ENV5");
      EXPECT_EQ(f["next_attempt_at"], nullptr);
    }
  }
  EXPECT_EQ(envio.envios.size(), 5u);
  EXPECT_EQ(envio.envios[0].jid, kJid);
  EXPECT_EQ(envio.envios[0].texto, "hola");
  // A date far in the future proves that the row is out of the queue because of its state, not
  // because its time has yet to come.
  EXPECT_TRUE(salida::filas_vencidas(*bd, "A", "2099-01-01T00:00:00.000Z", 5)->empty());
}

// An uncertain result means that the message may already have been delivered. Trying again could
// send it twice, so the row waits as "ambiguous" until an echo with its id settles it.
TEST_F(Salida, UnEnvioInciertoQuedaAmbiguoYElEcoLoConfirma) {
  const std::string id = en_cola(texto("msg_1", "hola"), "t_1");
  EnvioFalso envio;
  // The spaces around the id are deliberate: it must be trimmed before it is sent and stored, or
  // the echo's id would not be equal to it.
  envio.ids.push_back(std::string(" WA77 "));
  envio.resultados.push_back({Tipo::Incierto, "`enviar`: el canal no responde"});
  auto r = salida::despachar(*bd, "A", kAhora, envio, std::nullopt);
  ASSERT_TRUE(r) << r.error();
  EXPECT_EQ(r->ambiguas, 1u);
  EXPECT_EQ(envio.envios.at(0).id, "WA77");
  Json f = fila(id);
  EXPECT_EQ(f["estado"], "ambiguous");
  EXPECT_EQ(f["last_error"], "`enviar`: el canal no responde");
  EXPECT_EQ(f["provider_message_id"], "WA77");
  // Never re-sent by the back end.
  EXPECT_TRUE(salida::filas_vencidas(*bd, "A", kAhora, 5)->empty());

  // The order of these rows matters, since all of them act on the same outbox row. Blank ids and
  // another agent's echo must leave it alone, the fourth confirms it, and the fifth finds it
  // already "sent" and confirms nothing, so a repeated echo causes no second notice.
  const struct {
    std::string agente, id;
    bool confirma;
  } ecos[] = {{"A", "  ", false},
              {"A", "", false},
              {"B", "WA77", false},
              {"A", " WA77\n", true},
              {"A", "WA77", false}};
  for (const auto& e : ecos) {
    auto c = salida::marcar_enviado(*bd, e.agente, e.id, "2026-12-15T21:05:00.000Z");
    ASSERT_TRUE(c) << c.error();
    // Two levels are checked: the result itself must be free of error, and the optional inside
    // says whether a row was confirmed. An echo that matches nothing is not an error.
    EXPECT_EQ(c->has_value(), e.confirma) << e.agente << "/" << e.id;
    // The confirmed row names its message, for the notice to the front end.
    if (c->has_value()) {
      EXPECT_EQ(Json({(*c)->conversacion_id, (*c)->mensaje_id}), Json({"cv_1", "msg_1"}));
    }
  }
  f = fila(id);
  EXPECT_EQ(f["estado"], "sent");
  // This is the time passed in with the confirming echo, not the time of the dispatch.
  EXPECT_EQ(f["sent_at"], "2026-12-15T21:05:00.000Z");
  EXPECT_EQ(f["last_error"], nullptr);
}

TEST_F(Salida, SinClaveMaestraLaImagenEsperaYElTextoSale) {
  auto ruta = contenedores::guardar("medios", "foto.jpg", reposo::como_bytes("píxeles"), kClave);
  ASSERT_TRUE(ruta) << ruta.error();
  // The image is queued ahead of the text, to show that a row that has to wait does not hold up
  // the one behind it.
  const std::string foto = en_cola(imagen("msg_1", *ruta), "t_1");
  const std::string nota = en_cola(texto("msg_2", "hola"), "t_2");

  EnvioFalso envio;
  auto r = salida::despachar(*bd, "A", kAhora, envio, std::nullopt);
  ASSERT_TRUE(r) << r.error();
  EXPECT_EQ(r->saltadas, 1u);
  EXPECT_EQ(r->aceptadas, 1u);
  EXPECT_EQ(fila(foto)["estado"], "pending");
  // Skipping uses up no attempt. Otherwise a few passes without the key would take the image
  // through the retry ladder to "failed".
  EXPECT_EQ(fila(foto)["attempts"], 0);
  EXPECT_EQ(fila(nota)["estado"], "sending");
  ASSERT_EQ(envio.envios.size(), 1u);
  EXPECT_EQ(envio.envios[0].texto, "hola");
  // One id request for two rows: the missing key is noticed before an id is asked for, so none is
  // spent on the skipped image.
  EXPECT_EQ(envio.pedidos, 1);

  // With the key: the daemon gets a plain copy in the loan folder, gone after the send.
  r = salida::despachar(*bd, "A", kAhora, envio, kClave);
  ASSERT_TRUE(r) << r.error();
  // One more than before. The text row is already "sending" and no longer due, so the second pass
  // picks up the image alone.
  ASSERT_EQ(envio.envios.size(), 2u);
  const auto& e = envio.envios[1];
  ASSERT_TRUE(e.medio);
  EXPECT_EQ(e.medio->mime, "image/jpeg");
  EXPECT_EQ(fs::path(e.medio->ruta).parent_path(), prestamo());
  // The content has to be recorded during the send, because the lent file is gone by the time
  // `despachar` returns.
  EXPECT_EQ(e.contenido_prestado, std::optional<std::string>("píxeles"));
  EXPECT_EQ(e.texto, "mira");
  EXPECT_EQ(fila(foto)["estado"], "sending");
  EXPECT_TRUE(fs::is_empty(prestamo()));
}

TEST_F(Salida, UnPrestamoFallidoReintentaLaFilaYSigue) {
  // The path lies in the temporary home but no file is written there, so lending it fails even
  // though the key is given.
  const std::string foto = en_cola(imagen("msg_1", home.ruta().string() + "/no-esta.jpg"), "t_1");
  const std::string nota = en_cola(texto("msg_2", "hola"), "t_2");
  EnvioFalso envio;
  auto r = salida::despachar(*bd, "A", kAhora, envio, kClave);
  ASSERT_TRUE(r) << r.error();
  // A failed loan affects its own row, which goes on the retry ladder; the pass continues and the
  // text behind it is still sent.
  EXPECT_EQ(r->reintentadas, 1u);
  EXPECT_EQ(fila(foto)["estado"], "pending");
  EXPECT_TRUE(fila(foto)["last_error"].get<std::string>().starts_with("medio: "));
  EXPECT_EQ(fila(nota)["estado"], "sending");
  EXPECT_EQ(envio.envios.size(), 1u);
}

// Contrast with a refused send or a failed loan, which cost one row an attempt: here `despachar`
// returns an error and gives up the rest of the pass.
TEST_F(Salida, FallosQueDetienenElDespacho) {
  const std::string primera = en_cola(texto("msg_1", "uno"), "t_1");
  const std::string segunda = en_cola(texto("msg_2", "dos"), "t_2");
  EnvioFalso envio;
  envio.ids.push_back(std::string("ENV1"));
  // The second id request fails, so the first row has already been sent when the pass stops, while
  // the second has no id and cannot be marked.
  envio.ids.push_back(plataforma::fallo("`id_envio`: el canal no responde"));
  auto r = salida::despachar(*bd, "A", kAhora, envio, std::nullopt);
  EXPECT_EQ(r.error(), "`id_envio`: el canal no responde");
  EXPECT_EQ(fila(primera)["estado"], "sending");  // handled before: keeps its new state
  EXPECT_EQ(fila(segunda)["estado"], "pending");

  // A due text row without content blocks the agent's dispatch until it is changed.
  const std::string vacia = en_cola(texto("msg_3", "  \n"), "t_3");
  r = salida::despachar(*bd, "A", kAhora, envio, std::nullopt);
  EXPECT_EQ(r.error(), vacia + ": mensaje de texto sin contenido");
  // This row was due as well and has a proper text, but the blank one ends the pass before it is
  // sent.
  EXPECT_EQ(fila(segunda)["estado"], "pending");
  // A blank id is refused because echoes and late failures find their row by it; a row marked
  // without one could not be confirmed later.
  EXPECT_EQ(salida::marcar_enviando(*bd, segunda, " \t", kAhora).error(),
            "despachar " + segunda + ": el id del proveedor va vacío");
}

// Each table row lacks one needed field. Errors begin with the row id, so the blocking row can be
// found, except when the id itself is missing. A null `texto` is treated like a blank one.
TEST_F(Salida, LeerFilaCompruebaCadaCampo) {
  const struct {
    Json fila;
    std::string error;
  } casos[] = {
      {{{"jid", kJid}, {"texto", "hola"}, {"tipo", "text"}}, "fila de outbox sin id"},
      {{{"fila_id", "o1"}, {"jid", kJid}, {"tipo", "image"}, {"medio_mime", "image/png"}},
       "o1: fila de imagen sin archivo"},
      {{{"fila_id", "o1"}, {"jid", kJid}, {"tipo", "image"}, {"medio_ruta", "r"}},
       "o1: fila de imagen sin mime"},
      {{{"fila_id", "o1"}, {"texto", "hola"}, {"tipo", "text"}}, "o1: la conversación no tiene jid"},
      {{{"fila_id", "o1"}, {"jid", kJid}, {"texto", nullptr}, {"tipo", "text"}},
       "o1: mensaje de texto sin contenido"},
  };
  for (const auto& c : casos) EXPECT_EQ(salida::leer_fila(c.fila).error(), c.error) << c.fila.dump();
  // An image needs a path and a mime type but no caption: with `texto` absent the text becomes ""
  // instead of an error.
  auto f = salida::leer_fila({{"fila_id", "o1"},
                              {"jid", kJid},
                              {"tipo", "image"},
                              {"medio_ruta", "r"},
                              {"medio_mime", "image/png"},
                              {"intentos", 2}});
  ASSERT_TRUE(f);
  EXPECT_EQ(f->texto, "");
  EXPECT_EQ(f->intentos, 2);
  EXPECT_EQ(f->medio->ruta, "r");
  // Trimming is used only to decide whether there is content; the text itself keeps its spaces.
  EXPECT_EQ(
      salida::leer_fila({{"fila_id", "o1"}, {"jid", kJid}, {"texto", " hola "}, {"tipo", "text"}})->texto,
      " hola ");
}

// A crash while sending: the start-up sweep turns the stale 'sending' rows ambiguous,
// and a late echo still confirms them.
TEST_F(Salida, UnEnvioInterrumpidoPasaAAmbiguoAlArrancar) {
  const std::string vieja = en_cola(texto("msg_1", "uno"), "t_1");
  const std::string nueva = en_cola(texto("msg_2", "dos"), "t_2");
  // The two start times lie on either side of the 21:00:00 cutoff used below: 20:00:00 is swept,
  // and 21:00:10 is left as a send still in progress.
  ASSERT_TRUE(*salida::marcar_enviando(*bd, vieja, "WA1", "2026-12-15T20:00:00.000Z"));
  ASSERT_TRUE(*salida::marcar_enviando(*bd, nueva, "WA2", "2026-12-15T21:00:10.000Z"));
  auto n = salida::marcar_interrumpidos(*bd, "2026-12-15T21:00:00.000Z", kAhora);
  ASSERT_TRUE(n) << n.error();
  EXPECT_EQ(*n, 1u);
  EXPECT_EQ(fila(vieja)["estado"], "ambiguous");
  EXPECT_EQ(fila(vieja)["last_error"], std::string(salida::kMotivoEnvioInterrumpido));
  EXPECT_EQ(fila(nueva)["estado"], "sending");
  // The echo is accepted from "ambiguous" as well as from "sending", so a sweep that comes too
  // early is put right.
  EXPECT_TRUE(*salida::marcar_enviado(*bd, "A", "WA1", kAhora));
  EXPECT_EQ(fila(vieja)["estado"], "sent");
}

// While the program runs: a send left 'sending' past the send's limit plus margin (no
// echo, no failure came) turns 'ambiguous' on the pump's cycle; one still within it
// stays; a late echo still confirms the first.
TEST_F(Salida, UnEnvioSinEcoNiFalloVenceYUnEcoTardioLoConfirma) {
  const std::string vieja = en_cola(texto("msg_1", "uno"), "t_1");
  const std::string nueva = en_cola(texto("msg_2", "dos"), "t_2");
  const std::string id_viejo = "3EB0C767D26A1D8E0B2F0A91", id_nuevo = "3EB0C767D26A1D8E0B2F0A92";
  // The limit is given as text in milliseconds: "2000" is 2 seconds, and the age at which a send
  // expires is those 2 plus kMargenVencidoS.
  const std::int64_t limite = salida::limite_envio_ms("2000");
  const std::int64_t segundos = salida::segundos_para_vencer(limite);
  EXPECT_EQ(segundos, 2 + salida::kMargenVencidoS);
  // One second past the allowed age, and the next one a second short of it, so a cutoff moved by
  // more than that would change the count.
  auto inicio_viejo = db::ahora(*bd, kAhora, -(segundos + 1));
  auto inicio_nuevo = db::ahora(*bd, kAhora, -(segundos - 1));
  ASSERT_TRUE(inicio_viejo && inicio_nuevo);
  ASSERT_TRUE(*salida::marcar_enviando(*bd, vieja, id_viejo, *inicio_viejo));
  ASSERT_TRUE(*salida::marcar_enviando(*bd, nueva, id_nuevo, *inicio_nuevo));
  auto corte = db::ahora(*bd, kAhora, -segundos);
  ASSERT_TRUE(corte);
  // The same sweep as at start-up, with a cutoff measured back from the present and its own
  // reason, so `last_error` tells the two situations apart.
  auto n = salida::marcar_interrumpidos(*bd, *corte, kAhora, salida::kMotivoEnvioVencido);
  ASSERT_TRUE(n) << n.error();
  EXPECT_EQ(*n, 1u);
  EXPECT_EQ(fila(vieja)["estado"], "ambiguous");
  EXPECT_EQ(fila(vieja)["last_error"], std::string(salida::kMotivoEnvioVencido));
  EXPECT_EQ(fila(nueva)["estado"], "sending");
  EXPECT_TRUE(*salida::marcar_enviado(*bd, "A", id_viejo, kAhora));
  EXPECT_EQ(fila(vieja)["estado"], "sent");
}

TEST(LimiteEnvio, SoloUnEnteroPositivoDentroDelTopeDeLosTemporizadores) {
  // Anything that is not a whole number from 1 to 2147483647 falls back to the default, without an
  // error: null, empty, zero, negative, fractional or too large. The upper end itself is accepted.
  const std::pair<const char*, std::int64_t> casos[] = {
      {nullptr, salida::kLimiteEnvioMs}, {"", salida::kLimiteEnvioMs},    {"0", salida::kLimiteEnvioMs},
      {"-5", salida::kLimiteEnvioMs},    {"1.5", salida::kLimiteEnvioMs}, {"3000000000", salida::kLimiteEnvioMs},
      {"1", 1},                          {"2147483647", 2147483647},       {"90000", 90000}};
  // A null pointer must not be streamed as a C string, so the failure message replaces it with a
  // word.
  for (const auto& [texto, ms] : casos) EXPECT_EQ(salida::limite_envio_ms(texto), ms) << (texto ? texto : "null");
  // One millisecond counts as a full second. Rounding down would give 0 and let a row expire
  // before its limit had passed.
  EXPECT_EQ(salida::segundos_para_vencer(1), 1 + salida::kMargenVencidoS);  // rounded up
}

// The daemon's late failure reaches only the agent's row still 'sending' with that id.
TEST_F(Salida, UnFalloTardioSoloMueveLaFilaEnviandoDelAgente) {
  const std::string fila_id = en_cola(texto("msg_1", "uno"), "t_1");
  const std::string id = "3AF4D0A1B2C3D4E5F60718293A4B5C6D";
  ASSERT_TRUE(*salida::marcar_enviando(*bd, fila_id, id, kAhora));
  // The refusals are tried first, because the successful call further down moves the row out of
  // "sending" and would hide why they fail.
  EXPECT_FALSE(*salida::marcar_fallo_tardio(*bd, "B", id, "x", kAhora));
  EXPECT_FALSE(*salida::marcar_fallo_tardio(*bd, "A", "  ", "x", kAhora));
  EXPECT_TRUE(*salida::marcar_fallo_tardio(*bd, "A", " " + id + " ", std::string(600, 'y'), kAhora));
  const Json f = fila(fila_id);
  EXPECT_EQ(f["estado"], "ambiguous");
  EXPECT_EQ(f["provider_message_id"], id);
  const std::string ultimo = f["last_error"].get<std::string>();
  // Counts characters, not bytes: UTF-8 continuation bytes have 10 as their top two bits and are
  // left out. The reason alone has 600 characters, so the total of 500 shows that the prefix is
  // counted within the limit.
  EXPECT_EQ(std::count_if(ultimo.begin(), ultimo.end(), [](char c) { return (c & 0xC0) != 0x80; }), 500);
  EXPECT_TRUE(ultimo.starts_with(salida::kPrefijoFalloTardio));
  EXPECT_FALSE(*salida::marcar_fallo_tardio(*bd, "A", id, "otra vez", kAhora));  // only from 'sending'
}

// Another party moves the row between the due-row read and the guarded update: the
// row is lost to this dispatch, nothing is sent for it, and the next row still goes.
TEST_F(Salida, UnaFilaMovidaPorOtroSeCuentaPerdidaYNoSeEnvia) {
  const std::string primera = en_cola(texto("msg_1", "uno"), "t_1");
  const std::string segunda = en_cola(texto("msg_2", "dos"), "t_2");
  EnvioFalso envio;
  // Runs when the dispatch asks for an id, which is after the due rows were read and before the
  // row is marked as sending. That gap is the one this case needs, and the count limits the change
  // to the first row.
  envio.al_pedir = [&] {
    if (envio.pedidos == 1)
      ok("UPDATE lunvare_outbox SET estado = 'failed', attempts = 1, attempt_started_at = ?1, "
         "last_error = 'a mano' WHERE id = ?2",
         Json::array({kAhora, primera}));
  };
  auto r = salida::despachar(*bd, "A", kAhora, envio, std::nullopt);
  ASSERT_TRUE(r) << r.error();
  EXPECT_EQ(r->leidas, 2u);
  // Each row read ends in one count: 1 lost and 1 accepted make the 2 read.
  EXPECT_EQ(r->perdidas, 1u);
  EXPECT_EQ(r->aceptadas, 1u);
  ASSERT_EQ(envio.envios.size(), 1u);
  EXPECT_EQ(envio.envios[0].texto, "dos");
  // The state set by the other party stays; the dispatch must not overwrite it with "sending".
  EXPECT_EQ(fila(primera)["estado"], "failed");
  EXPECT_EQ(fila(segunda)["estado"], "sending");
}

}  // namespace
