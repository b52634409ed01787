// inbound: reads one WhatsApp message event, as the channel daemon hands it over in a
// journal record, into the flat record `EventoEntrante`.
//
// Owns nothing: no state, no lock, no input or output. Every function is a pure
// function of its JSON input and may run on any thread at the same time (the pump and
// the turn workers both call it).
//
// Failures: none. Reading never fails; a missing or ill-typed member only leaves the
// matching field empty, and a body that is not recognised gets the kind "unknown".
//
// JSON objects are nlohmann::json objects, whose members are kept sorted by key in
// ascending byte order; the media objects built here are written out in that order.
#pragma once

#include <cstdint>
#include <initializer_list>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <string_view>

namespace inbound {

using Json = nlohmann::json;

// The content of a message body: its kind, an optional text and an optional object
// with the media details (or reaction target, or raw sub-message).
struct Contenido {
  // "text", "image", "voice", "audio", "sticker", "video", "document", "reaction",
  // "location", "live_location", "contact", "contact_list", "poll" or "unknown".
  std::string tipo = "unknown";
  std::optional<std::string> texto;
  std::optional<Json> medio;
};

struct EventoEntrante {
  std::optional<std::string> remote_jid;  // `key.remoteJid`: the chat (contact or group)
  std::optional<std::string> telefono;    // the sender's phone digits
  std::optional<std::string> lid;         // the sender's hidden-number address
  std::optional<std::string> grupo_jid;   // the group's address when the chat is a group
  bool es_grupo = false;
  bool from_me = false;                   // the business's own number sent it
  std::optional<std::string> message_id;  // `key.id`
  std::optional<std::int64_t> timestamp;  // `messageTimestamp`, unit as received
  std::string tipo = "unknown";
  std::optional<std::string> texto;
  std::optional<Json> medio;
  Json raw;  // a deep copy of the whole event
};

// The whole event. A top level that is not an object reads as if every member were
// absent.
EventoEntrante leer_evento(const Json& evento);

// Whether a message of this kind carries a file of its own: "image", "audio", "voice",
// "video", "sticker", "document". The others (a text, a location, a contact, a poll, a
// reaction) have nothing a medium could be.
bool lleva_archivo(std::string_view tipo);

// The content of one message body (after unwrapping). `id` is given to media objects
// that carry no id of their own.
Contenido contenido_mensaje(const Json& mensaje, const std::optional<std::string>& id);

// The media object of a sub-message (imageMessage, audioMessage, ...).
Json leer_medio(const Json& sub, const std::optional<std::string>& id);

// Value readers. Each takes the member as found: nullptr when it is missing.

// Text of a value: a text gives itself (not trimmed), a boolean or a number its JSON
// text; null, arrays and objects give none, and so does an empty result.
std::optional<std::string> texto_de(const Json* v);
// Signed 64-bit integer of a number or of a decimal text (trimmed, optional sign).
std::optional<std::int64_t> entero_de(const Json* v);
// A 64-bit integer split into the 32-bit halves `low` and `high`.
std::optional<std::int64_t> entero_partido_de(const Json* v);
// Phone digits of an address: the user part of a user address, or a bare number.
std::optional<std::string> numero_de_jid(const Json* v);
// Whether the value's text is a hidden-number ("LID") address.
bool es_lid(const Json* v);

// The member `nombre` of `objeto`, or nullptr when `objeto` is not an object or has no
// such member.
const Json* miembro(const Json& objeto, std::string_view nombre);

// Inserts the member unless the value is missing or null; replaces one of that name.
void insertar_campo(Json& objeto, std::string_view nombre, std::optional<Json> valor);
// The text of the first listed member that gives one.
std::optional<std::string> primer_texto(const Json& objeto,
                                        std::initializer_list<std::string_view> nombres);

}  // namespace inbound
