// The event key of a journal record: what the channel's records are known by, for the
// inbox, the media records and the orphan quarantine alike.
//
// Threads: pure; safe from any thread.
//
// Failures: none. A digest that could not be computed (OpenSSL out of memory) leaves
// the key as "h_", which the tables' checks refuse, never a wrong key.
#pragma once

#include <optional>
#include <string>
#include <string_view>

#include <nlohmann/json.hpp>

namespace canal {

// The event key (`provider_event_id`): the event's `key.id` when it is a text that is
// not empty once trimmed of Unicode white space (the trimmed text), else "h_" and the
// 64 lowercase hex digits of SHA-256 over the canonical text, "|" and `ambito`. The
// scope is the owning agent's id for message records and the empty text for media
// records.
std::string clave_evento(const nlohmann::json& evento, std::string_view ambito);

// The event's WhatsApp message id: `key.id` when it is a text that is not empty once
// trimmed (the trimmed text), else nothing. A record is known by its own id exactly
// when this gives one; a key's first letters never tell, since a sender may pick an id
// that begins like a digest key.
std::optional<std::string> id_whatsapp(const nlohmann::json& evento);

// Appends the canonical text of `valor`: members in ascending byte order of their keys,
// ", " between members and elements, ": " after a key, scalars as compact JSON.
void forma_canonica(std::string& salida, const nlohmann::json& valor);

}  // namespace canal
