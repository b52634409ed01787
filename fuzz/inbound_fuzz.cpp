// Fuzz target of the inbound event parser (`inbound::leer_evento`, and
// `inbound::contenido_mensaje` as the edit handling calls it, without an id), over an
// event read from its JSON text as the journal client reads the daemon's lines.
//
// What must hold for any input the journal read lets through (nested at most
// kProfundidadRegistro levels): no fault; reading twice gives the same record; `raw`
// is the event itself; a known kind; the group and address fields agree with
// `key.remoteJid`; `message_id` is the text of `key.id`; a media object holds only its
// twelve members, always `raw`, and the event's id only where the body carries none;
// every field can be written out as JSON.
//
// Build and run with libFuzzer: fuzz/fuzz.sh (Debian's clang, ASan and UBSan). Every
// build also runs it over fuzz/semillas/inbound/ (tests/fuzz).
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <optional>
#include <set>
#include <string>
#include <string_view>

#include "canal/cliente.h"
#include "entrada/inbound.h"

namespace {

using inbound::Json;

bool mismo(const inbound::EventoEntrante& a, const inbound::EventoEntrante& b) {
  return a.remote_jid == b.remote_jid && a.telefono == b.telefono && a.lid == b.lid && a.grupo_jid == b.grupo_jid &&
         a.es_grupo == b.es_grupo && a.from_me == b.from_me && a.message_id == b.message_id &&
         a.timestamp == b.timestamp && a.tipo == b.tipo && a.texto == b.texto && a.medio == b.medio && a.raw == b.raw;
}

bool termina_en(std::string t, std::string_view sufijo) {
  std::transform(t.begin(), t.end(), t.begin(), [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
  return t.size() >= sufijo.size() && t.compare(t.size() - sufijo.size(), sufijo.size(), sufijo) == 0;
}

const std::set<std::string> kTipos = {"text",     "image",         "voice",   "audio",        "sticker",
                                      "video",    "document",      "reaction", "location",    "live_location",
                                      "contact",  "contact_list",  "poll",    "unknown"};
const std::set<std::string> kTiposConMedio = {"image", "voice", "audio", "sticker", "video", "document"};
const std::set<std::string> kMiembrosMedio = {"caption", "file_name", "file_size", "height", "id",  "mime_type",
                                              "ptt",     "raw",       "seconds",   "sha256", "url", "width"};

// The media object of a body with media, as read with `id`: only its members, `raw`
// always, and the id given only when the body has none of its own.
void comprobar_medio(const Json& medio, const std::optional<std::string>& id) {
  if (!medio.is_object() || !medio.contains("raw")) std::abort();
  for (const auto& [clave, valor] : medio.items()) {
    if (!kMiembrosMedio.contains(clave) || valor.is_null()) std::abort();
  }
  const Json& sub = medio["raw"];
  const auto propio = inbound::texto_de(inbound::miembro(sub, "id"));
  const auto esperado = propio ? propio : id;
  if (esperado ? medio.value("id", Json()) != Json(*esperado) : medio.contains("id")) std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* datos, std::size_t largo) {
  const auto leido = canal::leer_json_linea(std::string_view(reinterpret_cast<const char*>(datos), largo));
  if (!leido) return 0;
  const Json& evento = *leido;
  // The journal read refuses a record nested deeper than this, so none reaches the
  // parser; the refusal itself is the journal target's to try.
  if (canal::mas_hondo_que(evento, canal::kProfundidadRegistro)) return 0;

  const inbound::EventoEntrante e = inbound::leer_evento(evento);
  if (!mismo(e, inbound::leer_evento(evento))) std::abort();
  if (e.raw != evento || !kTipos.contains(e.tipo)) std::abort();

  const Json* clave = inbound::miembro(evento, "key");
  const Json vacio = Json::object();
  const Json& k = clave != nullptr && clave->is_object() ? *clave : vacio;
  if (e.remote_jid != inbound::texto_de(inbound::miembro(k, "remoteJid"))) std::abort();
  if (e.message_id != inbound::texto_de(inbound::miembro(k, "id"))) std::abort();
  if (e.es_grupo != (e.remote_jid && termina_en(*e.remote_jid, "@g.us"))) std::abort();
  if (e.es_grupo ? e.grupo_jid != e.remote_jid : e.grupo_jid.has_value()) std::abort();
  if (e.lid && !termina_en(*e.lid, "@lid")) std::abort();
  if (e.telefono && e.telefono->empty()) std::abort();

  if (kTiposConMedio.contains(e.tipo)) {
    if (!e.medio) std::abort();
    comprobar_medio(*e.medio, e.message_id);
  } else if (e.tipo == "text" || e.tipo == "unknown") {
    if (e.medio) std::abort();
  }
  if (e.tipo == "unknown" && e.texto) std::abort();

  // Everything read can be stored: the landing writes these out as JSON text.
  (void)e.raw.dump(-1, ' ', false, Json::error_handler_t::replace);
  if (e.medio) (void)e.medio->dump(-1, ' ', false, Json::error_handler_t::replace);

  // The edit handling reads a new body alone, with no id to give its media.
  const Json* cuerpo = inbound::miembro(evento, "message");
  const inbound::Contenido c = inbound::contenido_mensaje(cuerpo != nullptr ? *cuerpo : evento, std::nullopt);
  if (!kTipos.contains(c.tipo)) std::abort();
  if (c.medio && kTiposConMedio.contains(c.tipo)) comprobar_medio(*c.medio, std::nullopt);
  return 0;
}
