// Landing inbox rows into contacts, conversations and messages, on the real schema.
#include "entrada/aterrizaje.h"

#include <gtest/gtest.h>

#include <atomic>
#include <memory>
#include <string>
#include <vector>

#include "bombeo/aviso.h"
#include "bombeo/barrido.h"
#include "entrada/dedup.h"
#include "herramientas/base_prueba.h"
#include "herramientas/emisor_grabador.h"
#include "plataforma/bytes.h"

namespace {

using aterrizaje::Json;
using base_prueba::kAhora;
using std::string;

constexpr const char* kAgente = "ag_a";
constexpr const char* kJid = "34600111222@s.whatsapp.net";
// A pass time that differs from kAhora, the time rows are filed with. A column that reads kLuego
// was written by the second pass, and one that still reads kAhora was left alone by it.
constexpr const char* kLuego = "2026-12-15T21:05:00.000Z";
using base_prueba::hora;
using base_prueba::kFinDeLaEspera;
// The tests below also use hora(599) as the last second of the wait, so a change to kEsperaMedioS
// needs that number changed along with kFinDeLaEspera.
static_assert(aterrizaje::kEsperaMedioS == 600, "kFinDeLaEspera is kAhora plus the wait");

// WhatsApp message ids as long as real ones (20 to 32 characters): ids of 16 bytes or
// more once outlived the buffer they were trimmed from.
const string kWa1 = "3EB0C767D26A1D8E0B2F";              // 20
const string kWa2 = "BAE5F1E2A3B4C5D6E7F80912";          // 24
const string kWa3 = "3AF4D0A1B2C3D4E5F60718293A4B5C6D";  // 32

// Builds a WhatsApp event in the shape the inbox files: key, message and a fixed timestamp. Events
// made here with the same id and chat differ just in their body, so a test controls identity
// through `id` and `jid`.
Json mensaje(const string& id, const Json& cuerpo, const Json& extra_clave = Json::object(),
             const char* jid = kJid) {
  Json clave = {{"remoteJid", jid}, {"fromMe", false}, {"id", id}};
  // update() overwrites keys that are already there, so `{"fromMe", true}` replaces the false set
  // above, while `participant` is simply added.
  clave.update(extra_clave);
  return {{"key", clave}, {"message", cuerpo}, {"messageTimestamp", 1765832400}};
}

Json texto(const string& id, const string& t = "hola") { return mensaje(id, {{"conversation", t}}); }
// An image event that declares its type but has no stored file. The file is known from the media_*
// columns of the inbox row, so a row made from this event waits until a test fills them.
Json imagen(const string& id, const string& pie = "foto") {
  return mensaje(id, {{"imageMessage", {{"mimetype", "image/jpeg"}, {"caption", pie}}}});
}

// One fresh database with its agent and a recorder for the notices. Members are initialised in the
// order they are declared, so `avisador` has to stay below `avisos` and `emisor`, from which it is
// built.
struct Banco {
  std::shared_ptr<tl_db::Db> bd = base_prueba::abrir();
  std::atomic<std::uint64_t> avisos{0};
  std::shared_ptr<EmisorGrabador> emisor = std::make_shared<EmisorGrabador>();
  bombeo::Avisador avisador{emisor, avisos};

  Banco() { base_prueba::crear_agente(*bd, kAgente); }

  // Files an event at kAhora and gives back the id of its inbox row. Any outcome other than a new
  // row, such as a repeated event, fails the test and returns an empty id, so tests that need a
  // second row for the same message must file it another way.
  string registrar(const Json& evento) {
    auto r = dedup::registrar_entrante(*bd, kAgente, evento, kAhora, false);
    EXPECT_TRUE(r) << r.error();
    if (!r) return "";
    if (auto* i = std::get_if<dedup::Insertada>(&*r)) return i->id;
    ADD_FAILURE() << "not inserted as pending";
    return "";
  }
  // Runs exactly one landing pass and hands its result over unchecked, since some tests expect an
  // error. `ahora` is the clock of the pass: it decides whether an image still waits and is the
  // time written on what lands.
  plataforma::Resultado<aterrizaje::ConteoAterrizaje> pasada(
      const char* ahora = kAhora, const aterrizaje::GeneradorId& g = aterrizaje::generador_del_sistema()) {
    return aterrizaje::aterrizar_lote(*bd, kAgente, ahora, avisador, g);
  }
  // Reads a query that must give exactly one row. Tests rely on this as a check in itself: a plain
  // SELECT on a table proves that the table holds one row and no more.
  Json uno(const string& sql, const Json& p = Json::array()) {
    auto r = bd->consultar(sql, p);
    EXPECT_TRUE(r) << r.error();
    if (!r || r->size() != 1) {
      ADD_FAILURE() << sql << " gave " << (r ? r->dump() : r.error());
      // An empty object lets the test go on after the recorded failure, so a comparison on a
      // missing column fails as well instead of ending the run there.
      return Json::object();
    }
    return (*r)[0];
  }
  // COUNT(*) gives one row even on an empty table, which meets the rule of uno(). The table name
  // is joined to the text because an SQL parameter cannot stand for an identifier.
  std::int64_t cuenta(const string& tabla) {
    return uno("SELECT COUNT(*) AS n FROM " + tabla)["n"].get<std::int64_t>();
  }
  // The braces around `id` make a JSON array of one element, the list of parameters for the single
  // placeholder.
  Json fila(const string& id) { return uno("SELECT * FROM lunvare_inbox WHERE id = ?", {id}); }
};

// Checks the form of a generated id: the prefix and then 24 lowercase hexadecimal digits. For
// "ct_" that is 27 characters in total.
bool es_id(const Json& v, const string& prefijo) {
  if (!v.is_string()) return false;
  const string s = v.get<string>();
  // rfind with position 0 looks for the prefix at the start only. The digit search begins after
  // the prefix, because characters such as '_' or 't' in it are not hexadecimal.
  return s.size() == prefijo.size() + 24 && s.rfind(prefijo, 0) == 0 &&
         s.find_first_not_of("0123456789abcdef", prefijo.size()) == string::npos;
}

// One pass over one row has to create the whole chain, contact, conversation and message, link
// them by id, close the row and send the notice.
TEST(Aterrizaje, PrimerMensajeDeUnNumeroNuevo) {
  Banco b;
  Json ev = texto(kWa1);
  // The push name ends up in two places: as the name of the new contact and as the sender name of
  // the message.
  ev["pushName"] = "Ana";
  const string fila = b.registrar(ev);
  auto r = b.pasada();
  ASSERT_TRUE(r) << r.error();
  EXPECT_EQ(r->anunciadas, 1u);

  Json ct = b.uno("SELECT * FROM lunvare_contactos");
  EXPECT_TRUE(es_id(ct["id"], "ct_")) << ct;
  EXPECT_EQ(ct["jid"], kJid);
  // The phone is the part of the jid before the '@'.
  EXPECT_EQ(ct["phone"], "34600111222");
  EXPECT_EQ(ct["whatsapp"], "34600111222");
  EXPECT_EQ(ct["name"], "Ana");
  Json cv = b.uno("SELECT * FROM lunvare_conversaciones");
  EXPECT_TRUE(es_id(cv["id"], "cv_"));
  EXPECT_EQ(cv["contacto_id"], ct["id"]);
  // The conversation of a person starts as automatic, while the message itself carries automatic
  // 0, checked below. The two columns share a name but not a value.
  EXPECT_EQ(cv["automatic"], 1);
  EXPECT_EQ(cv["seen"], 0);
  EXPECT_EQ(cv["last_interaction_at"], kAhora);
  Json m = b.uno("SELECT * FROM lunvare_mensajes");
  EXPECT_TRUE(es_id(m["id"], "msg_"));
  EXPECT_EQ(m["orden"], 1);
  EXPECT_EQ(m["direction"], "inbound");
  EXPECT_EQ(m["status"], "received");
  EXPECT_EQ(m["provider_message_id"], kWa1);
  EXPECT_EQ(m["content"], "hola");
  EXPECT_EQ(m["sender_id"], kJid);
  EXPECT_EQ(m["sender_name"], "Ana");
  EXPECT_EQ(m["automatic"], 0);
  Json f = b.fila(fila);
  EXPECT_EQ(f["estado"], "done");
  EXPECT_EQ(f["mensaje_id"], m["id"]);
  EXPECT_EQ(f["processed_at"], kAhora);
  ASSERT_EQ(b.emisor->emisiones.size(), 1u);
  // The whole object is compared, so an extra key would fail. The notice of a new message has no
  // "clase", unlike that of a late medium, which carries "actualizado".
  EXPECT_EQ(b.emisor->emisiones[0].carga, (Json{{"conversacionId", cv["id"]}, {"mensajeId", m["id"]}}));
}

TEST(Aterrizaje, SegundoMensajeLlevaOrdenDosYReusaLaConversacion) {
  Banco b;
  b.registrar(texto(kWa1));
  ASSERT_TRUE(b.pasada());
  b.registrar(texto(kWa2, "otra vez"));
  // The second row is filed at kAhora like the first but landed at kLuego. The last_interaction_at
  // checked below therefore comes from the time of the pass and not from the filing time.
  ASSERT_TRUE(b.pasada(kLuego));
  EXPECT_EQ(b.cuenta("lunvare_contactos"), 1);
  EXPECT_EQ(b.cuenta("lunvare_conversaciones"), 1);
  EXPECT_EQ(b.uno("SELECT orden FROM lunvare_mensajes WHERE provider_message_id = ?", {kWa2})["orden"], 2);
  EXPECT_EQ(b.uno("SELECT last_interaction_at FROM lunvare_conversaciones")["last_interaction_at"], kLuego);
  EXPECT_EQ(b.emisor->emisiones.size(), 2u);
}

TEST(Aterrizaje, ElNombreSeLlenaUnaVezYNoSePisa) {
  Banco b;
  b.registrar(texto(kWa1));
  ASSERT_TRUE(b.pasada());
  // Without a push name the contact is stored with a null name, not an empty one, which leaves it
  // open to be filled by a later message.
  EXPECT_TRUE(b.uno("SELECT name FROM lunvare_contactos")["name"].is_null());
  // The first round brings "Ana" and fills the null name. The second brings "Otra", which must be
  // ignored because a name is already there.
  for (const auto& [id, nombre] : {std::pair{kWa2, "Ana"}, std::pair{kWa3, "Otra"}}) {
    Json ev = texto(id);
    ev["pushName"] = nombre;
    b.registrar(ev);
    ASSERT_TRUE(b.pasada());
  }
  EXPECT_EQ(b.uno("SELECT name FROM lunvare_contactos")["name"], "Ana");
}

// Two variants in one pass: a message the business sent from its own phone, and one written in a
// group. They belong to different chats, so each gets a conversation of its own.
TEST(Aterrizaje, DesdeElTelefonoDelNegocioYEnGrupo) {
  Banco b;
  b.registrar(mensaje(kWa1, {{"conversation", "escrito en el móvil"}}, {{"fromMe", true}}));
  b.registrar(mensaje(kWa2, {{"conversation", "en el grupo"}}, {{"participant", "34600999888@s.whatsapp.net"}},
                      "120363001@g.us"));
  auto r = b.pasada();
  ASSERT_TRUE(r) << r.error();
  EXPECT_EQ(r->anunciadas, 2u);
  Json propio = b.uno(
      "SELECT m.direction, m.status, c.seen FROM lunvare_mensajes m JOIN lunvare_conversaciones c "
      "ON c.id = m.conversacion_id WHERE m.provider_message_id = ?",
      {kWa1});
  // fromMe turns the message into an outbound one already sent, and its conversation is born as
  // seen, since the business wrote it.
  EXPECT_EQ(propio, (Json{{"direction", "outbound"}, {"status", "sent"}, {"seen", 1}}));
  Json grupo = b.uno(
      "SELECT m.sender_id, c.automatic, ct.jid FROM lunvare_mensajes m JOIN lunvare_conversaciones c "
      "ON c.id = m.conversacion_id JOIN lunvare_contactos ct ON ct.id = c.contacto_id "
      "WHERE m.provider_message_id = ?",
      {kWa2});
  // In a group the contact and the sender are the group's jid, even though the event names a
  // participant, and the conversation starts with automatic 0, unlike that of a person.
  EXPECT_EQ(grupo, (Json{{"sender_id", "120363001@g.us"}, {"automatic", 0}, {"jid", "120363001@g.us"}}));
}

// The reaction is filed as a pending row like any other event. It is the pass that discards it,
// before a contact or a conversation is made for its chat.
TEST(Aterrizaje, UnaReaccionSeDescartaSinCrearNada) {
  Banco b;
  const string fila = b.registrar(mensaje(kWa1, {{"reactionMessage", {{"text", "👍"}, {"key", {{"id", "X"}}}}}}));
  auto r = b.pasada();
  ASSERT_TRUE(r) << r.error();
  // sin_anuncio counts rows that were closed without a notice. Discarded rows fall here, and so do
  // repeats of a message that already exists.
  EXPECT_EQ(r->sin_anuncio, 1u);
  Json f = b.fila(fila);
  EXPECT_EQ(f["estado"], "discarded");
  EXPECT_EQ(f["processed_at"], kAhora);
  EXPECT_TRUE(f["mensaje_id"].is_null());
  EXPECT_EQ(b.cuenta("lunvare_contactos"), 0);
  EXPECT_EQ(b.cuenta("lunvare_mensajes"), 0);
  EXPECT_TRUE(b.emisor->emisiones.empty());
}

TEST(Aterrizaje, UnMensajeYaPresenteSoloCierraLaFila) {
  Banco b;
  b.registrar(texto(kWa1));
  ASSERT_TRUE(b.pasada());
  const Json antes = b.uno("SELECT id, updated_at FROM lunvare_mensajes");
  // The same WhatsApp id filed again under another key (a digest), with a push name.
  Json otra = texto(kWa1);
  otra["pushName"] = "Ana";
  // insertar_inbox takes the dedup key from the caller, so "h_otra" gets a second row in for a
  // message id that is already filed. registrar_entrante works out the key by itself and would not
  // give this test its duplicate.
  auto ins = b.bd->transaccion(tl_db::dueno_del_hilo(), [&](sqlite3* c) {
    return dedup::insertar_inbox(c, kAgente, otra, "h_otra", kAhora, false);
  });
  ASSERT_TRUE(ins) << ins.error();
  const string fila = std::get<dedup::Insertada>(*ins).id;
  auto p = b.pasada(kLuego);
  ASSERT_TRUE(p) << p.error();
  EXPECT_EQ(p->sin_anuncio, 1u);
  // The repeated row is closed as done and points to the message that was there first, so both
  // rows name the same message.
  EXPECT_EQ(b.fila(fila)["mensaje_id"], antes["id"]);
  EXPECT_EQ(b.fila(fila)["estado"], "done");
  EXPECT_EQ(b.cuenta("lunvare_mensajes"), 1);
  // A repeat is no new activity: the time of the conversation stays at the first pass. The
  // contact's empty name is still filled from the push name, as the next check shows.
  EXPECT_EQ(b.uno("SELECT last_interaction_at FROM lunvare_conversaciones")["last_interaction_at"], kAhora);
  EXPECT_EQ(b.uno("SELECT name FROM lunvare_contactos")["name"], "Ana");
  EXPECT_EQ(b.emisor->emisiones.size(), 1u);
}

TEST(Aterrizaje, CincoFallosDejanLaFilaFallida) {
  Banco b;
  // An image whose medium never arrived, past the wait for it: the schema refuses the
  // message every time.
  const string fila = b.registrar(mensaje(kWa1, {{"imageMessage", {{"caption", "foto"}}}}));
  b.registrar(texto(kWa2));
  // Each pass claims the row again and charges one attempt. Failures 1 to 4 put it back to
  // 'pending', and the fifth leaves it 'failed'.
  for (int intento = 1; intento <= 5; ++intento) {
    // With the clock at the end of the wait the image is claimed instead of being held back. At
    // kAhora it would count as waiting and no attempt would ever be charged.
    auto r = b.pasada(kFinDeLaEspera);
    ASSERT_TRUE(r) << r.error();
    EXPECT_EQ(r->fallidas, 1u);
    Json f = b.fila(fila);
    EXPECT_EQ(f["attempts"], intento);
    EXPECT_EQ(f["estado"], intento < 5 ? "pending" : "failed");
    ASSERT_TRUE(f["last_error"].is_string());
    EXPECT_NE(f["last_error"].get<string>().find("lunvare_mensajes: "), string::npos) << f["last_error"];
    EXPECT_LE(f["last_error"].get<string>().size(), 500u);
  }
  // A sixth pass succeeds with nothing to do. The attempts stay at 5, which shows that a failed
  // row is not claimed again.
  EXPECT_TRUE(b.pasada(kFinDeLaEspera));
  EXPECT_EQ(b.fila(fila)["attempts"], 5);
  // The row behind it landed on the first pass, and nothing of the failed one survived.
  EXPECT_EQ(b.cuenta("lunvare_mensajes"), 1);
  EXPECT_EQ(b.cuenta("lunvare_conversaciones"), 1);
}

// Waiting must leave no trace on the row. If it spent attempts, the five allowed would be gone
// after five one-second cycles, long before a slow download ends.
TEST(Aterrizaje, UnaImagenSinSuArchivoEsperaSinGastarIntentosYAterrizaCuandoLlega) {
  Banco b;
  const string img = b.registrar(imagen(kWa1));
  const string txt = b.registrar(texto(kWa2));
  // updated_at is part of the comparison, so a pass or sweep that rewrote the row with the same
  // state and attempts would still be noticed.
  const Json intacta = {{"estado", "pending"}, {"attempts", 0}, {"last_error", nullptr}, {"updated_at", kAhora}};
  auto como_estaba = [&](const string& id) {
    Json f = b.fila(id);
    return Json{{"estado", f["estado"]}, {"attempts", f["attempts"]}, {"last_error", f["last_error"]},
                {"updated_at", f["updated_at"]}};
  };
  // The pump's cycles, one a second, each with the inbox sweep first (start-up, then
  // periodic with pruning), while the daemon still downloads the image.
  for (int s = 0; s < 30; ++s) {
    SCOPED_TRACE(s);
    const string t = hora(s);
    // The first round sweeps as at a start and the other 29 as periodic. Neither may rescue, give
    // up or otherwise touch a row that is merely waiting.
    auto barrido = bombeo::rescatar_inbox(*b.bd, kAgente, t, s == 0 ? bombeo::Modo::Arranque : bombeo::Modo::Periodico,
                                          bombeo::kEdadPeriodicaS, true, bombeo::kDiasPoda);
    ASSERT_TRUE(barrido) << barrido.error();
    EXPECT_EQ(barrido->abandonados + barrido->fallidos, 0u);
    auto r = b.pasada(t.c_str());
    ASSERT_TRUE(r) << r.error();
    // The image is counted as waiting in each pass, so en_espera says how many rows are held back
    // now and is not a running total.
    EXPECT_EQ(r->en_espera, 1u);
    EXPECT_EQ(r->fallidas, 0u);
    EXPECT_EQ(r->sin_anuncio, 0u);
    EXPECT_EQ(r->anunciadas, s == 0 ? 1u : 0u);  // the text behind it, at once
    EXPECT_EQ(como_estaba(img), intacta);
  }
  EXPECT_EQ(b.fila(txt)["estado"], "done");
  EXPECT_EQ(b.cuenta("lunvare_mensajes"), 1);

  // Its file comes 30 s after it, as the journal's medium record leaves it on the row.
  const string sha(64, 'c');
  // Only the media columns change. The row is still 'pending' with no attempts, and the presence
  // of the file alone ends its wait, 570 seconds before the limit.
  ASSERT_TRUE(b.bd->ejecutar(
      "UPDATE lunvare_inbox SET media_path = 'entrada-f.jpg', media_mime = 'image/jpeg', media_size = 2048, "
      "media_sha256 = ? WHERE id = ?",
      {sha, img}));
  auto r = b.pasada(hora(30).c_str());
  ASSERT_TRUE(r) << r.error();
  EXPECT_EQ(r->anunciadas, 1u);
  // medios stays 0 because the file goes in with the message as it lands. That counter is for
  // files copied onto a message that landed earlier. The counts cannot be negative, so a sum of 0
  // means each one is 0.
  EXPECT_EQ(r->en_espera + r->fallidas + r->medios, 0u);
  Json m = b.uno(
      "SELECT id, message_type, content, media_path, media_mime, media_size, media_sha256 FROM lunvare_mensajes "
      "WHERE provider_message_id = ?",
      {kWa1});
  EXPECT_EQ(m["message_type"], "image");
  EXPECT_EQ(m["content"], "foto");
  EXPECT_EQ(m["media_path"], "entrada-f.jpg");
  EXPECT_EQ(m["media_mime"], "image/jpeg");
  EXPECT_EQ(m["media_size"], 2048);
  EXPECT_EQ(m["media_sha256"], sha);
  Json f = b.fila(img);
  EXPECT_EQ(f["estado"], "done");
  // The single claim is the one that landed it; the thirty passes spent waiting charged nothing.
  EXPECT_EQ(f["attempts"], 1);
  EXPECT_EQ(f["mensaje_id"], m["id"]);
  EXPECT_TRUE(f["last_error"].is_null());
  // Landed once: later passes, also past the wait, find nothing to do.
  for (const string& t : {hora(31), string(kFinDeLaEspera)}) {
    auto otra = b.pasada(t.c_str());
    ASSERT_TRUE(otra) << otra.error();
    EXPECT_EQ(otra->anunciadas + otra->sin_anuncio + otra->medios + otra->fallidas + otra->en_espera, 0u);
  }
  EXPECT_EQ(b.cuenta("lunvare_mensajes"), 2);
  // One notice for the text and one for the image: the image is announced only once it has landed
  // with its file.
  EXPECT_EQ(b.emisor->emisiones.size(), 2u);
}

TEST(Aterrizaje, PasadaLaEsperaLaImagenSinArchivoSeReclamaComoAntes) {
  Banco b;
  const string img = b.registrar(imagen(kWa1));
  // The wait is counted from the row's own filing time, not from the pass before.
  auto r = b.pasada(hora(599).c_str());
  ASSERT_TRUE(r) << r.error();
  EXPECT_EQ(r->en_espera, 1u);
  EXPECT_EQ(b.fila(img)["attempts"], 0);
  // The limit itself is already outside the wait: at 599 seconds the row is held, and at 600 it is
  // claimed.
  r = b.pasada(kFinDeLaEspera);
  ASSERT_TRUE(r) << r.error();
  EXPECT_EQ(r->en_espera, 0u);
  EXPECT_EQ(r->fallidas, 1u);
  Json f = b.fila(img);
  EXPECT_EQ(f["estado"], "pending");
  // The row is now treated like any other that fails: an attempt is charged, the reason is kept
  // and it goes back to 'pending' for the next pass.
  EXPECT_EQ(f["attempts"], 1);
  EXPECT_EQ(f["updated_at"], kFinDeLaEspera);
  ASSERT_TRUE(f["last_error"].is_string());
  EXPECT_NE(f["last_error"].get<string>().find("exige media_path"), string::npos) << f["last_error"];
}

// Decides which events are held back. Only a message that is itself an image waits, also inside
// ephemeral or view-once wrappers and also when sent by the business. Other media land at once
// without their file, and an image that is merely quoted does not count.
TEST(Aterrizaje, SoloUnaImagenSinArchivoEsperaSuArchivo) {
  struct Caso {
    const char* nombre;
    Json evento;
    // Whether the row gets its media columns before the pass, as if the download had already
    // finished.
    bool con_archivo;
    // The expected decision. The checks in the loop all derive from it: a held row stays 'pending'
    // with 0 attempts, and one not held is landed, announced and charged once.
    bool espera;
  };
  const Caso casos[] = {
      {"imagen sin archivo", imagen(kWa1), false, true},
      {"imagen del teléfono del negocio",
       mensaje(kWa1, {{"imageMessage", {{"caption", "x"}}}}, {{"fromMe", true}}), false, true},
      {"imagen de ver una vez, en un chat temporal",
       mensaje(kWa1, {{"ephemeralMessage", {{"message", {{"viewOnceMessageV2", {{"message", {{"imageMessage", Json::object()}}}}}}}}}}),
       false, true},
      {"imagen con su archivo", imagen(kWa1), true, false},
      {"sticker sin archivo", mensaje(kWa1, {{"stickerMessage", {{"mimetype", "image/webp"}}}}), false, false},
      {"vídeo sin archivo", mensaje(kWa1, {{"videoMessage", {{"caption", "v"}}}}), false, false},
      {"audio sin archivo", mensaje(kWa1, {{"audioMessage", {{"mimetype", "audio/ogg"}}}}), false, false},
      {"texto que cita una imagen",
       mensaje(kWa1, {{"extendedTextMessage",
                       {{"text", "¿esta?"},
                        {"contextInfo", {{"quotedMessage", {{"imageMessage", {{"caption", "foto"}}}}}}}}}}),
       false, false},
  };
  for (const Caso& c : casos) {
    SCOPED_TRACE(c.nombre);
    // A new database for each case, because they all use the same message id and a second filing
    // would be taken for a repeat.
    Banco b;
    const string fila = b.registrar(c.evento);
    if (c.con_archivo) {
      ASSERT_TRUE(b.bd->ejecutar(
          "UPDATE lunvare_inbox SET media_path = 'entrada-y.jpg', media_mime = 'image/jpeg', media_size = 5, "
          "media_sha256 = ? WHERE id = ?",
          {string(64, 'd'), fila}));
    }
    auto r = b.pasada();
    ASSERT_TRUE(r) << r.error();
    EXPECT_EQ(r->en_espera, c.espera ? 1u : 0u);
    EXPECT_EQ(r->anunciadas, c.espera ? 0u : 1u);
    EXPECT_EQ(r->fallidas, 0u);
    EXPECT_EQ(b.fila(fila)["attempts"], c.espera ? 0 : 1);
    EXPECT_EQ(b.fila(fila)["estado"], c.espera ? "pending" : "done");
  }
}

// Held images must not use up the room of a pass. With 60 of them in front and a limit of 50 rows,
// counting them as taken would keep the texts behind from landing until the wait ran out.
TEST(Aterrizaje, LasImagenesQueEsperanNoDetienenLasFilasDeDetras) {
  Banco b;
  // More waiting images than a pass reads at once, then more texts than a pass lands.
  for (int n = 0; n < 60; ++n) b.registrar(imagen("3EB0IMG" + std::to_string(1000000000000 + n)));
  for (int n = 0; n < 55; ++n) b.registrar(texto("3EB0TXT" + std::to_string(1000000000000 + n)));
  // The 55 texts land as 50 and 5, and a third pass finds none. The 60 images are reported as
  // waiting in each of the three.
  for (const std::uint64_t aterrizadas : {50u, 5u, 0u}) {
    auto r = b.pasada();
    ASSERT_TRUE(r) << r.error();
    EXPECT_EQ(r->anunciadas, aterrizadas);
    EXPECT_EQ(r->en_espera, 60u);
    EXPECT_EQ(r->fallidas, 0u);
  }
  EXPECT_EQ(b.cuenta("lunvare_mensajes"), 55);
  EXPECT_EQ(b.uno("SELECT COUNT(*) AS n FROM lunvare_inbox WHERE estado = 'pending' AND attempts = 0")["n"], 60);
  // Past the wait they are claimed again, at most 50 a pass.
  auto r = b.pasada(kFinDeLaEspera);
  ASSERT_TRUE(r) << r.error();
  // None of the images has a file, so the 50 that are claimed all fail. The other 10 are neither
  // failed nor waiting: their wait is over but the pass is full.
  EXPECT_EQ(r->fallidas, 50u);
  EXPECT_EQ(r->en_espera, 0u);
}

TEST(Aterrizaje, ElUltimoErrorGuardaQuinientosCaracteres) {
  Banco b;
  const string fila = b.registrar(texto(kWa1));
  // The claim comes first because it is what charges the attempt. Recording the failure then reads
  // that count, so attempts is 1 below and, being under 5, the row is not given up.
  ASSERT_TRUE(*aterrizaje::reclamar_fila(*b.bd, fila, kAhora));
  string largo;
  // 700 characters of two bytes each are 1400 bytes. A cut at 500 bytes would keep just 250
  // characters, so this input tells a limit in characters from one in bytes.
  for (int i = 0; i < 700; ++i) largo += "é";
  auto r = aterrizaje::registrar_fallo_inbox(*b.bd, fila, largo, kAhora);
  ASSERT_TRUE(r) << r.error();
  EXPECT_FALSE(r->fallida);
  EXPECT_EQ(r->attempts, 1);
  EXPECT_EQ(b.fila(fila)["last_error"], largo.substr(0, 1000));  // 500 two-byte characters
  // A failure recorded for a row that does not exist is reported as an error instead of silently
  // changing nothing.
  EXPECT_EQ(aterrizaje::registrar_fallo_inbox(*b.bd, "nada", "x", kAhora).error(), "fallo: no existe la fila nada");
}

TEST(Aterrizaje, UnPayloadQueNoEsJsonBloqueaLaPasada) {
  Banco b;
  const string fila = b.registrar(texto(kWa1));
  b.registrar(texto(kWa2));
  ASSERT_TRUE(b.bd->ejecutar("UPDATE lunvare_inbox SET payload = '{roto' WHERE id = ?", {fila}));
  // The second round shows that the error repeats without cost: neither the broken row nor the one
  // behind it is claimed, so both keep 0 attempts.
  for (int i = 0; i < 2; ++i) {
    auto r = b.pasada();
    ASSERT_FALSE(r);
    // Only the beginning is compared, because what follows the parenthesis is the text of the JSON
    // parser.
    EXPECT_EQ(r.error().rfind("fila " + fila + ": payload no es JSON (", 0), 0u) << r.error();
  }
  EXPECT_EQ(b.uno("SELECT COUNT(*) AS n FROM lunvare_inbox WHERE estado = 'pending' AND attempts = 0")["n"], 2);
}

// Reading a raw row reports the first required field that is missing or of the wrong type: a
// numeric remote_jid is refused as if absent. Once the id is known, the error names it.
TEST(Aterrizaje, LeerFilaInbox) {
  struct Caso {
    Json fila;
    const char* error;
  };
  const Caso casos[] = {
      {{{"payload", "{}"}, {"remote_jid", "j"}}, "fila cruda sin id"},
      {{{"id", "f1"}, {"remote_jid", "j"}}, "fila f1 sin payload"},
      {{{"id", "f1"}, {"payload", "{}"}, {"remote_jid", 3}}, "fila f1 sin jid"},
  };
  for (const Caso& c : casos) {
    auto r = aterrizaje::leer_fila_inbox(c.fila);
    ASSERT_FALSE(r) << c.fila;
    EXPECT_EQ(r.error(), c.error);
  }
  // The optional fields are read leniently: a from_me of the wrong type gives false rather than an
  // error, and absent media columns do not stop the reading.
  auto f = aterrizaje::leer_fila_inbox(
      {{"id", "f1"}, {"payload", "{}"}, {"remote_jid", "j"}, {"from_me", "1"}, {"media_size", 12}});
  ASSERT_TRUE(f);
  EXPECT_FALSE(f->from_me);  // only the integer 1 counts
  EXPECT_EQ(f->media_size, 12);
}

TEST(Aterrizaje, ElMedioTardioSeCopiaUnaVez) {
  Banco b;
  const string fila = b.registrar(mensaje(kWa1, {{"audioMessage", {{"mimetype", "audio/ogg"}}}}));
  // Audio does not wait for its file, so the message lands here with no medium and its row is
  // already 'done' when the file arrives.
  ASSERT_TRUE(b.pasada());
  const string sha(64, 'a');
  ASSERT_TRUE(b.bd->ejecutar(
      "UPDATE lunvare_inbox SET media_path = 'entrada-x.bin', media_mime = 'audio/ogg', media_size = 9, "
      "media_sha256 = ? WHERE id = ?",
      {sha, fila}));
  auto r = b.pasada(kLuego);
  ASSERT_TRUE(r) << r.error();
  // The copy is made by an ordinary pass that looks at finished rows too, and it is counted in
  // medios, not as a landed message.
  EXPECT_EQ(r->medios, 1u);
  Json m = b.uno("SELECT id, conversacion_id, media_path, media_mime, media_size, media_sha256 FROM lunvare_mensajes");
  EXPECT_EQ(m["media_path"], "entrada-x.bin");
  EXPECT_EQ(m["media_mime"], "audio/ogg");
  EXPECT_EQ(m["media_size"], 9);
  EXPECT_EQ(m["media_sha256"], sha);
  ASSERT_EQ(b.emisor->emisiones.size(), 2u);
  // The notice carries "clase": "actualizado" because the message was announced before and only
  // its medium changed.
  EXPECT_EQ(b.emisor->emisiones[1].carga,
            (Json{{"clase", "actualizado"}, {"conversacionId", m["conversacion_id"]}, {"mensajeId", m["id"]}}));
  auto otra = b.pasada(kLuego);
  ASSERT_TRUE(otra);
  // Once the message has the medium there is nothing left to copy. Without that condition each
  // pass would repeat the copy and send another notice.
  EXPECT_EQ(otra->medios, 0u);
  EXPECT_EQ(b.emisor->emisiones.size(), 2u);
}

// A medium on the row of a message that cannot take it (a text, which the schema
// refuses, or a location, which has no file) never stops the copy: it is set aside
// with its reason, once, and the media of the rows behind it are copied in the same
// pass; no later pass tries it again.
TEST(Aterrizaje, UnMedioQueSuMensajeNoTomaQuedaApartadoYNoDetieneLosDeDetras) {
  Banco b;
  const string t = b.registrar(texto(kWa1));
  const string l = b.registrar(mensaje(kWa2, {{"locationMessage", {{"degreesLatitude", -34.6}}}}));
  const string a = b.registrar(mensaje(kWa3, {{"audioMessage", {{"mimetype", "audio/ogg"}}}}));
  ASSERT_TRUE(b.pasada());
  ASSERT_EQ(b.cuenta("lunvare_mensajes"), 3);
  const string sha(64, 'b');
  // Each row gets a path made from its own id, so a file copied to the wrong message would show in
  // the checks.
  for (const string& id : {t, l, a})
    ASSERT_TRUE(b.bd->ejecutar("UPDATE lunvare_inbox SET media_path = ?, media_mime = 'audio/ogg', media_size = 9, "
                               "media_sha256 = ? WHERE id = ?",
                               {"entrada-" + id + ".bin", sha, id}));
  auto r = b.pasada(kLuego);
  ASSERT_TRUE(r) << r.error();
  // Only the audio counts as copied. It was filed last, so it is reached only if the two refusals
  // before it do not end the pass.
  EXPECT_EQ(r->medios, 1u);
  EXPECT_EQ(b.uno("SELECT media_path FROM lunvare_mensajes WHERE provider_message_id = ?", {kWa3})["media_path"],
            "entrada-" + a + ".bin");
  for (const string& wa : {kWa1, kWa2})
    EXPECT_TRUE(b.uno("SELECT media_path FROM lunvare_mensajes WHERE provider_message_id = ?", {wa})["media_path"]
                    .is_null());
  const string id_t = b.uno("SELECT id FROM lunvare_mensajes WHERE provider_message_id = ?", {kWa1})["id"];
  const string id_l = b.uno("SELECT id FROM lunvare_mensajes WHERE provider_message_id = ?", {kWa2})["id"];
  auto apartados = b.bd->consultar("SELECT seq, clave, tipo, motivo, payload FROM lunvare_inbox_huerfano ORDER BY clave");
  ASSERT_TRUE(apartados) << apartados.error();
  ASSERT_EQ(apartados->size(), 2u) << apartados->dump();
  // The entry is picked by its key, "0:" followed by the WhatsApp id, and not by its place in the
  // result.
  const Json& de_t = (*apartados)[0]["clave"] == "0:" + kWa1 ? (*apartados)[0] : (*apartados)[1];
  const Json& de_l = (*apartados)[0]["clave"] == "0:" + kWa1 ? (*apartados)[1] : (*apartados)[0];
  EXPECT_EQ(de_t["seq"], 0);
  EXPECT_EQ(de_t["tipo"], "medio");
  EXPECT_EQ(de_t["motivo"], "copiar medio " + id_t + ": el mensaje es de tipo text y no lleva archivo");
  EXPECT_EQ(de_l["motivo"], "copiar medio " + id_l + ": el mensaje es de tipo location y no lleva archivo");
  const Json carga = Json::parse(de_t["payload"].get<string>());
  // What is set aside keeps the medium and the id of the message it was meant for, enough to tell
  // later which file belonged where.
  EXPECT_EQ(carga["medio"]["media_path"], "entrada-" + t + ".bin");
  EXPECT_EQ(carga["mensaje_id"], id_t);
  // Still named on its inbox row, so its stored file is kept; never tried again.
  EXPECT_EQ(b.fila(t)["media_path"], "entrada-" + t + ".bin");
  auto otra = b.pasada(kLuego);
  ASSERT_TRUE(otra) << otra.error();
  EXPECT_EQ(otra->medios, 0u);
  EXPECT_EQ(b.cuenta("lunvare_inbox_huerfano"), 2);
}

// The copy the schema itself refuses (a trigger standing in for any rule of the
// schema) is set aside with the engine's text; one that fails for a passing reason is
// tried again by the next pass, and holds neither the rows behind it nor itself.
TEST(Aterrizaje, LaCopiaQueElEsquemaRechazaSeApartaYLaQuePuedePasarSeReintenta) {
  Banco b;
  const string x = b.registrar(mensaje(kWa1, {{"audioMessage", {{"mimetype", "audio/ogg"}}}}));
  const string y = b.registrar(mensaje(kWa2, {{"audioMessage", {{"mimetype", "audio/ogg"}}}}));
  const string z = b.registrar(mensaje(kWa3, {{"audioMessage", {{"mimetype", "audio/ogg"}}}}));
  ASSERT_TRUE(b.pasada());
  for (const string& id : {x, y, z})
    ASSERT_TRUE(b.bd->ejecutar("UPDATE lunvare_inbox SET media_path = ?, media_mime = 'audio/ogg', media_size = 9, "
                               "media_sha256 = ? WHERE id = ?",
                               {"entrada-" + id + ".bin", string(64, 'c'), id}));
  // RAISE(ABORT) reaches the program as a constraint error. That is the kind of failure that would
  // come back on each try, so the copy is set aside.
  ASSERT_TRUE(b.bd->ejecutar("CREATE TRIGGER prohibido BEFORE UPDATE OF media_path ON lunvare_mensajes "
                             "WHEN NEW.provider_message_id = '" + kWa1 + "' "
                             "BEGIN SELECT RAISE(ABORT, 'adjunto prohibido'); END"));
  // A failure of the engine that is no rule of the schema (not a constraint).
  ASSERT_TRUE(b.bd->ejecutar("CREATE TRIGGER ocupado BEFORE UPDATE OF media_path ON lunvare_mensajes "
                             "WHEN NEW.provider_message_id = '" + kWa2 + "' "
                             "BEGIN SELECT json_extract('{', '$'); END"));
  // The pass reports the error of the second copy, yet it goes on to the third before returning:
  // the last medium is in place although the result is a failure.
  auto r = b.pasada(kLuego);
  ASSERT_FALSE(r);
  EXPECT_TRUE(r.error().starts_with("copiar medio: ")) << r.error();
  EXPECT_NE(r.error().find("malformed JSON"), string::npos) << r.error();
  EXPECT_EQ(b.uno("SELECT media_path FROM lunvare_mensajes WHERE provider_message_id = ?", {kWa3})["media_path"],
            "entrada-" + z + ".bin");
  // uno() requires a single row here, which proves that the copy that failed for a passing reason
  // was not set aside as well.
  const Json apartado = b.uno("SELECT motivo FROM lunvare_inbox_huerfano");
  EXPECT_NE(apartado["motivo"].get<string>().find("adjunto prohibido"), string::npos) << apartado;
  ASSERT_TRUE(b.bd->ejecutar("DROP TRIGGER ocupado"));
  auto otra = b.pasada(kLuego);
  ASSERT_TRUE(otra) << otra.error();
  // One copy only: the row whose obstacle is gone. The one set aside stays out, and the orphan
  // table does not grow.
  EXPECT_EQ(otra->medios, 1u);
  EXPECT_EQ(b.uno("SELECT media_path FROM lunvare_mensajes WHERE provider_message_id = ?", {kWa2})["media_path"],
            "entrada-" + y + ".bin");
  EXPECT_EQ(b.cuenta("lunvare_inbox_huerfano"), 1);
}

// A text whose row names a medium (another sender's, filed under the same id before
// media were matched to their sender) lands as it came, without it: it is not given up.
TEST(Aterrizaje, UnTextoConUnMedioAjenoAterrizaSinEl) {
  Banco b;
  const string t = b.registrar(texto(kWa1, "el texto del primero"));
  // The medium is put on the row before its landing, so the pass meets a text that carries a file.
  // Inserting both together would break the schema's rule and cost the message itself.
  ASSERT_TRUE(b.bd->ejecutar("UPDATE lunvare_inbox SET media_path = 'entrada-ajena.jpg', media_mime = 'image/jpeg', "
                             "media_size = 9, media_sha256 = ? WHERE id = ?",
                             {string(64, 'd'), t}));
  auto r = b.pasada();
  ASSERT_TRUE(r) << r.error();
  EXPECT_EQ(r->anunciadas, 1u);
  EXPECT_EQ(r->fallidas, 0u);
  const Json m = b.uno("SELECT message_type, content, media_path FROM lunvare_mensajes");
  EXPECT_EQ(m, (Json{{"message_type", "text"}, {"content", "el texto del primero"}, {"media_path", nullptr}}));
  EXPECT_EQ(b.fila(t)["estado"], "done");
  // The medium is not lost: the same pass that lands the text leaves it in the orphan table.
  EXPECT_EQ(b.cuenta("lunvare_inbox_huerfano"), 1);
}

// A row whose WhatsApp id is already a message of another conversation (its own row was
// pruned, and another sender used the id) is another sender's message: it is given up
// at once with the reason, and the first message stays as it was.
TEST(Aterrizaje, UnIdQueYaEsDeOtraConversacionNoSeAterrizaEncima) {
  Banco b;
  const string primera = b.registrar(texto(kWa1, "del primero"));
  ASSERT_TRUE(b.pasada());
  const Json antes = b.uno("SELECT * FROM lunvare_mensajes");
  // With the first row gone, the id can be filed again. The clash then shows only when the pass
  // finds the message that already holds it.
  ASSERT_TRUE(b.bd->ejecutar("DELETE FROM lunvare_inbox WHERE id = ?", {primera}));
  Json ajeno = mensaje(kWa1, {{"conversation", "del segundo"}}, Json::object(), "34600999888@s.whatsapp.net");
  const string segunda = b.registrar(ajeno);
  auto r = b.pasada(kLuego);
  ASSERT_TRUE(r) << r.error();
  EXPECT_EQ(r->fallidas, 1u);
  const Json f = b.fila(segunda);
  // Given up on the first attempt instead of the fifth, since another try would meet the same
  // message and end in the same way.
  EXPECT_EQ(f["estado"], "failed");
  EXPECT_EQ(f["attempts"], 1);
  EXPECT_EQ(f["last_error"], "el id " + kWa1 + " ya es de un mensaje de otra conversación (" +
                                 antes["id"].get<string>() + "): este no se aterriza encima");
  // The whole row is compared with its earlier copy, so a change to any column of the first
  // message would fail here.
  EXPECT_EQ(b.uno("SELECT * FROM lunvare_mensajes"), antes);
  EXPECT_EQ(b.emisor->emisiones.size(), 1u);
}

// An empty id stands for a failure of the system's random source. Each case breaks it at a later
// step of the same landing: the contact, then the conversation, then the message.
TEST(Aterrizaje, SinAzarNoSeCreaNada) {
  struct Caso {
    const char* prefijo_roto;
    const char* texto;
  };
  const Caso casos[] = {
      {"ct_", "sin azar del sistema: el contacto no se crea"},
      {"cv_", "sin azar del sistema: la conversación no se crea"},
      {"msg_", "sin azar del sistema: el mensaje no se materializa"},
  };
  for (const Caso& c : casos) {
    Banco b;
    const string fila = b.registrar(texto(kWa1));
    const string roto = c.prefijo_roto;
    auto generar = [&](std::string_view prefijo) {
      // The other prefixes still get real ids, so the landing runs as far as the step under test.
      return prefijo == roto ? string() : plataforma::nuevo_id_con_prefijo(prefijo);
    };
    auto r = b.pasada(kAhora, generar);
    ASSERT_TRUE(r) << r.error();
    EXPECT_EQ(r->fallidas, 1u);
    Json f = b.fila(fila);
    // The row goes back to 'pending', as the lack of randomness may pass.
    EXPECT_EQ(f["estado"], "pending");
    EXPECT_EQ(f["last_error"], c.texto);
    // When the conversation or the message fails, the contact has already been made in that
    // landing. Finding none shows that the whole landing was undone.
    EXPECT_EQ(b.cuenta("lunvare_contactos"), 0) << c.prefijo_roto;
    EXPECT_EQ(b.cuenta("lunvare_mensajes"), 0);
  }
}

TEST(Aterrizaje, SinChatLlegaAlContactoDesconocido) {
  Banco b;
  for (const string& id : {kWa1, kWa2}) {
    b.registrar({{"key", {{"id", id}}}, {"message", {{"conversation", "?"}}}});
  }
  auto r = b.pasada();
  ASSERT_TRUE(r) << r.error();
  EXPECT_EQ(r->anunciadas, 2u);
  EXPECT_EQ(b.uno("SELECT jid FROM lunvare_contactos")["jid"], "desconocido@invalid");
}

TEST(Aterrizaje, ElIdDeWhatsappSeGuardaRecortado) {
  // Regression: an id with blanks around it broke the message table's check on every
  // try, and the message was given up after five failures.
  Banco b;
  // The id is wrapped in a plain space and a no-break space, which takes two bytes in UTF-8.
  // Trimming only ASCII blanks would leave the second in place.
  const string fila = b.registrar(texto(" " + kWa3 + "\u00a0"));
  auto r = b.pasada();
  ASSERT_TRUE(r) << r.error();
  EXPECT_EQ(r->anunciadas, 1u);
  EXPECT_EQ(b.uno("SELECT provider_message_id FROM lunvare_mensajes")["provider_message_id"], kWa3);
  EXPECT_EQ(b.fila(fila)["estado"], "done");
}

// A burst of 120 messages from two chats: three passes of 50, 50 and 20, each row
// landed once, in the order it was filed, with its notice in that order.
TEST(Aterrizaje, UnaRafagaMayorQueUnaPasadaAterrizaEnSuOrden) {
  Banco b;
  // The rows alternate between two chats, so each of them is numbered on its own while the rows
  // share one filing order.
  const char* chats[] = {kJid, "34600999888@s.whatsapp.net"};
  std::vector<string> filas;
  for (int i = 0; i < 120; ++i)
    filas.push_back(b.registrar(mensaje("3EB0RAF" + std::to_string(1000000000000 + i),
                                        {{"conversation", "n" + std::to_string(i)}}, Json::object(), chats[i % 2])));
  // 50 + 50 + 20 covers the 120 rows, and the fourth pass shows that nothing is left or landed
  // twice.
  for (const std::uint64_t aterrizadas : {50u, 50u, 20u, 0u}) {
    auto r = b.pasada();
    ASSERT_TRUE(r) << r.error();
    EXPECT_EQ(r->anunciadas, aterrizadas);
    EXPECT_EQ(r->fallidas + r->sin_anuncio, 0u);
  }
  auto orden = b.bd->consultar(
      "SELECT m.id, m.content, m.orden, c.jid FROM lunvare_inbox i JOIN lunvare_mensajes m ON m.id = i.mensaje_id "
      "JOIN lunvare_conversaciones v ON v.id = m.conversacion_id JOIN lunvare_contactos c ON c.id = v.contacto_id "
      "ORDER BY i.rowid");
  ASSERT_TRUE(orden) << orden.error();
  ASSERT_EQ(orden->size(), 120u);
  ASSERT_EQ(b.emisor->emisiones.size(), 120u);
  for (int i = 0; i < 120; ++i) {
    const Json& m = (*orden)[static_cast<std::size_t>(i)];
    EXPECT_EQ(m["content"], "n" + std::to_string(i));
    // Row 5 belongs to the second chat and is its third message: 5 / 2 + 1 = 3.
    EXPECT_EQ(m["orden"], i / 2 + 1) << m;
    EXPECT_EQ(m["jid"], chats[i % 2]);
    // Notices are compared by position with the filing order, so one sent early or twice would
    // shift those after it.
    EXPECT_EQ(b.emisor->emisiones[static_cast<std::size_t>(i)].carga["mensajeId"], m["id"]);
    EXPECT_EQ(b.fila(filas[static_cast<std::size_t>(i)])["attempts"], 1);
  }
}

// One bad row among more than a pass lands: it is set aside alone with its reason,
// wherever it stands and however it fails (a rule of the schema that refuses one
// statement, one that rolls back the whole transaction, a message id another chat
// holds), and every other row lands, in order, with its notice.
TEST(Aterrizaje, UnaFilaMalaEntreMuchasQuedaApartadaSola) {
  struct Caso {
    const char* nombre;
    // A null value selects the case with no trigger, in which the bad row fails because its id
    // belongs to a message of another chat.
    const char* disparador;  // run before the pass; the bad row's text is "veneno"
    int posicion;
    const char* estado;  // the bad row's state after the pass
    const char* motivo;  // a part of its last_error
  };
  // In SQLite, ABORT undoes the failing statement, FAIL stops it without undoing what it had done,
  // and ROLLBACK ends the whole transaction, taking with it the good rows landed in it. Positions
  // 0, 27 and 49 are the first, a middle and the last row of a pass of 50.
  const Caso casos[] = {
      {"ABORT, primera", "RAISE(ABORT, 'veneno rechazado')", 0, "pending", "veneno rechazado"},
      {"ABORT, en medio", "RAISE(ABORT, 'veneno rechazado')", 27, "pending", "veneno rechazado"},
      {"ABORT, última", "RAISE(ABORT, 'veneno rechazado')", 49, "pending", "veneno rechazado"},
      {"FAIL, en medio", "RAISE(FAIL, 'veneno rechazado')", 27, "pending", "veneno rechazado"},
      {"ROLLBACK, primera", "RAISE(ROLLBACK, 'veneno que deshace todo')", 0, "pending", "veneno que deshace todo"},
      {"ROLLBACK, en medio", "RAISE(ROLLBACK, 'veneno que deshace todo')", 27, "pending", "veneno que deshace todo"},
      {"ROLLBACK, última", "RAISE(ROLLBACK, 'veneno que deshace todo')", 49, "pending", "veneno que deshace todo"},
      {"id de otra conversación", nullptr, 27, "failed", "ya es de un mensaje de otra conversación"},
  };
  for (const Caso& c : casos) {
    SCOPED_TRACE(c.nombre);
    Banco b;
    const string kAjeno = "3EB0AJENO00000000001";
    if (!c.disparador) {
      // The id is already a message of another chat.
      b.registrar(mensaje(kAjeno, {{"conversation", "del otro"}}, Json::object(), "34600999888@s.whatsapp.net"));
      ASSERT_TRUE(b.pasada());
      // Forgets the notice of the first chat's message, so the 59 counted at the end belong to the
      // burst alone.
      b.emisor->emisiones.clear();
      // The message stays and its row goes, so the same id can be filed again from this chat.
      ASSERT_TRUE(b.bd->ejecutar("DELETE FROM lunvare_inbox"));
    } else {
      ASSERT_TRUE(b.bd->ejecutar(string("CREATE TRIGGER veneno BEFORE INSERT ON lunvare_mensajes WHEN NEW.content = "
                                        "'veneno' BEGIN SELECT ") + c.disparador + "; END"));
    }
    std::vector<string> filas;
    for (int i = 0; i < 60; ++i) {
      const bool mala = i == c.posicion;
      filas.push_back(b.registrar(mensaje(mala && !c.disparador ? kAjeno : "3EB0MALA" + std::to_string(1000000000 + i),
                                          {{"conversation", mala ? "veneno" : "n" + std::to_string(i)}})));
    }
    auto r = b.pasada();
    ASSERT_TRUE(r) << r.error();
    // The pass takes 50 rows: 49 land and one fails. Good rows undone along with the bad one must
    // be landed again within the same pass for this to hold.
    EXPECT_EQ(r->anunciadas, 49u);
    EXPECT_EQ(r->fallidas, 1u);
    const Json mala = b.fila(filas[static_cast<std::size_t>(c.posicion)]);
    EXPECT_EQ(mala["estado"], c.estado);
    EXPECT_EQ(mala["attempts"], 1);
    EXPECT_TRUE(mala["mensaje_id"].is_null());
    ASSERT_TRUE(mala["last_error"].is_string()) << mala;
    EXPECT_NE(mala["last_error"].get<string>().find(c.motivo), string::npos) << mala["last_error"];
    r = b.pasada();  // the ten rows behind the first fifty, the bad one again if it may pass
    ASSERT_TRUE(r) << r.error();
    EXPECT_EQ(r->anunciadas, 10u);
    // A row refused by a trigger is still 'pending' and fails a second time. One whose id belongs
    // to another conversation is already 'failed' and is not taken.
    EXPECT_EQ(r->fallidas, string(c.estado) == "pending" ? 1u : 0u);
    // The others landed once each, in the order they were filed, and were announced so.
    auto landed = b.bd->consultar(
        "SELECT m.id, m.content, m.orden FROM lunvare_inbox i JOIN lunvare_mensajes m ON m.id = i.mensaje_id "
        "WHERE m.provider_message_id LIKE '3EB0MALA%' ORDER BY i.rowid");
    ASSERT_TRUE(landed) << landed.error();
    ASSERT_EQ(landed->size(), 59u);
    // Exactly one notice for each landed row: a landing that was undone and repeated must not have
    // been announced the first time.
    ASSERT_EQ(b.emisor->emisiones.size(), 59u);
    for (std::size_t k = 0; k < landed->size(); ++k) {
      // Turns a place among the landed messages into the number of the filed row, jumping over the
      // bad one. With the bad row at 27, k = 26 is row 26 and k = 27 is row 28.
      const int i = static_cast<int>(k) + (static_cast<int>(k) >= c.posicion ? 1 : 0);
      EXPECT_EQ((*landed)[k]["content"], "n" + std::to_string(i));
      // The numbering has no gap: the failed row used up no number, so with the bad row at 27, row
      // 28 is message 28 of the chat.
      EXPECT_EQ((*landed)[k]["orden"], static_cast<int>(k) + 1);
      EXPECT_EQ(b.emisor->emisiones[k].carga["mensajeId"], (*landed)[k]["id"]);
    }
    EXPECT_EQ(b.uno("SELECT COUNT(*) AS n FROM lunvare_inbox WHERE estado = 'done'")["n"], 59);
  }
}

// A row that was claimed before (its landing failed) lands again in its place among
// rows never claimed: the order of the rows is the order of their messages.
TEST(Aterrizaje, UnaFilaReclamadaAntesAterrizaEnSuSitio) {
  Banco b;
  std::vector<string> filas;
  for (int i = 0; i < 8; ++i)
    filas.push_back(b.registrar(texto("3EB0SITIO" + std::to_string(100000000 + i), "n" + std::to_string(i))));
  // Rows 2 and 5 were taken by a pass that failed them.
  for (int i : {2, 5}) {
    const string& id = filas[static_cast<std::size_t>(i)];
    ASSERT_TRUE(*aterrizaje::reclamar_fila(*b.bd, id, kAhora));
    ASSERT_TRUE(aterrizaje::registrar_fallo_inbox(*b.bd, id, "un fallo pasajero", kAhora));
  }
  auto r = b.pasada(kLuego);
  ASSERT_TRUE(r) << r.error();
  EXPECT_EQ(r->anunciadas, 8u);
  auto orden = b.bd->consultar(
      "SELECT m.content, m.orden, i.attempts FROM lunvare_inbox i JOIN lunvare_mensajes m ON m.id = i.mensaje_id "
      "ORDER BY i.rowid");
  ASSERT_TRUE(orden) << orden.error();
  ASSERT_EQ(orden->size(), 8u);
  for (int i = 0; i < 8; ++i) {
    const Json& m = (*orden)[static_cast<std::size_t>(i)];
    // Rows 2 and 5 show two attempts and the rest one, while the order follows the filing. Landing
    // the new rows first and the repeated ones afterwards would give rows 2 and 5 the last
    // numbers.
    EXPECT_EQ(m, (Json{{"attempts", i == 2 || i == 5 ? 2 : 1}, {"content", "n" + std::to_string(i)}, {"orden", i + 1}}));
  }
}

// A claim that fails (a rule of the schema refusing one row's claim) ends the pass at
// that row with its text: the rows before it land, it and the rows after it stay
// 'pending' untouched, wherever it stands among rows claimed together.
TEST(Aterrizaje, UnaReclamacionFallidaTerminaLaPasadaEnSuFila) {
  // The first, a middle and the last of seven rows, so that none, three or six rows stand before
  // the refused claim.
  for (const int mala : {0, 3, 6}) {
    SCOPED_TRACE(mala);
    Banco b;
    std::vector<string> filas;
    for (int i = 0; i < 7; ++i)
      filas.push_back(b.registrar(texto("3EB0RECL" + std::to_string(100000000 + i), "n" + std::to_string(i))));
    const string& id = filas[static_cast<std::size_t>(mala)];
    // The trigger fires only on the change to 'processing' of this one row, so the failure is in
    // the claim and not in the landing.
    ASSERT_TRUE(b.bd->ejecutar("CREATE TRIGGER sin_reclamo BEFORE UPDATE OF estado ON lunvare_inbox WHEN NEW.id = '" +
                               id + "' AND NEW.estado = 'processing' BEGIN SELECT RAISE(ABORT, 'reclamo prohibido'); END"));
    auto r = b.pasada();
    // The pass returns an error even though the rows before the refused one have landed. A caller
    // cannot read a failed result as meaning that nothing was done.
    ASSERT_FALSE(r);
    EXPECT_TRUE(r.error().starts_with("reclamar " + id + ": ")) << r.error();
    EXPECT_NE(r.error().find("reclamo prohibido"), string::npos) << r.error();
    for (int i = 0; i < 7; ++i) {
      const Json f = b.fila(filas[static_cast<std::size_t>(i)]);
      EXPECT_EQ(f["estado"], i < mala ? "done" : "pending") << i;
      // Rows claimed together with the refused one must not keep a charge: the refused row and
      // those after it show 0 attempts.
      EXPECT_EQ(f["attempts"], i < mala ? 1 : 0) << i;
    }
    // The rows that landed before the error were announced as well, one notice each: 0, 3 or 6.
    EXPECT_EQ(b.emisor->emisiones.size(), static_cast<std::size_t>(mala));
  }
}

TEST(Aterrizaje, LasFilasDeOtroAgenteNoSeTocan) {
  Banco b;
  base_prueba::crear_agente(*b.bd, "ag_b");
  // Calls the dedup function directly because Banco::registrar files under kAgente, the agent
  // whose rows the pass takes.
  auto r = dedup::registrar_entrante(*b.bd, "ag_b", texto(kWa1), kAhora, false);
  ASSERT_TRUE(r);
  auto p = b.pasada();
  ASSERT_TRUE(p);
  EXPECT_EQ(p->anunciadas + p->sin_anuncio + p->fallidas, 0u);
  EXPECT_EQ(b.uno("SELECT estado FROM lunvare_inbox")["estado"], "pending");
}

}  // namespace
