// Reading of inbound WhatsApp events. Sections: address suffixes, value readers,
// media object, message content, the event.
#include "entrada/inbound.h"

#include <charconv>
#include <cmath>
#include <limits>

#include "plataforma/utf8.h"

namespace inbound {
namespace {

// WhatsApp's address suffixes: user ("@s.whatsapp.net", 15 characters), group
// ("@g.us") and hidden number ("@lid").
constexpr std::string_view kSufijoUsuario = "@s.whatsapp.net";
constexpr std::string_view kSufijoGrupo = "@g.us";
constexpr std::string_view kSufijoLid = "@lid";

// Whether the text, lowercased, ends with `sufijo` (itself lowercase ASCII). Comparing
// the tail bytes with ASCII case folding gives the same answer as Unicode lowercasing
// the whole text: the only non-ASCII characters that lowercase to ASCII letters are the
// Kelvin sign (to "k", in none of the suffixes) and the dotted capital I (to "i"
// followed by a combining dot, which can never be followed by the suffix's next letter
// as that combining dot is not ASCII).
bool termina_sin_caso(std::string_view texto, std::string_view sufijo) {
  if (texto.size() < sufijo.size()) return false;
  std::string_view cola = texto.substr(texto.size() - sufijo.size());
  for (std::size_t i = 0; i < cola.size(); ++i) {
    char c = cola[i];
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    if (c != sufijo[i]) return false;
  }
  return true;
}

constexpr std::int64_t kMaximo = std::numeric_limits<std::int64_t>::max();
constexpr std::int64_t kMinimo = std::numeric_limits<std::int64_t>::min();

std::optional<std::int64_t> entero_de_texto(std::string_view t) {
  t = plataforma::recortar_blancos(t);
  bool negativo = false;
  if (!t.empty() && (t.front() == '+' || t.front() == '-')) {
    negativo = t.front() == '-';
    t.remove_prefix(1);
  }
  if (t.empty()) return std::nullopt;
  for (char c : t)
    if (c < '0' || c > '9') return std::nullopt;
  // Read with the sign in place so that the most negative value is in range.
  std::string con_signo = negativo ? "-" + std::string(t) : std::string(t);
  std::int64_t n = 0;
  const char* fin_texto = con_signo.data() + con_signo.size();
  auto [fin, error] = std::from_chars(con_signo.data(), fin_texto, n);
  if (error != std::errc() || fin != fin_texto) return std::nullopt;
  return n;
}

std::optional<std::int64_t> entero_de_real(double d) {
  if (std::isnan(d)) return std::nullopt;
  // 2^63 is exactly representable; anything at or beyond it saturates.
  constexpr double kDosA63 = 9223372036854775808.0;
  if (d >= kDosA63) return kMaximo;
  if (d <= -kDosA63) return kMinimo;
  return static_cast<std::int64_t>(std::trunc(d));
}

// The value "counts" as a wrapper unless it is null, false, the number 0 or "".
bool cuenta(const Json& v) {
  if (v.is_null()) return false;
  if (v.is_boolean()) return v.get<bool>();
  if (v.is_number_unsigned()) return v.get<std::uint64_t>() != 0;
  if (v.is_number_integer()) return v.get<std::int64_t>() != 0;
  if (v.is_number_float()) return v.get<double>() != 0.0;
  if (v.is_string()) return !v.get_ref<const std::string&>().empty();
  return true;  // arrays and objects, empty or not
}

const Json& objeto_o_vacio(const Json* v) {
  static const Json vacio = Json::object();
  return v != nullptr && v->is_object() ? *v : vacio;
}

const Json* objeto_miembro(const Json& objeto, std::string_view nombre) {
  const Json* v = miembro(objeto, nombre);
  return v != nullptr && v->is_object() ? v : nullptr;
}

std::optional<Json> como_json(std::optional<std::string> t) {
  if (!t) return std::nullopt;
  return Json(std::move(*t));
}
std::optional<Json> como_json(std::optional<std::int64_t> n) {
  if (!n) return std::nullopt;
  return Json(*n);
}

constexpr int kMaxDesenvolturas = 5;
// The wrappers around a message body, in the order they are looked at.
constexpr std::string_view kEnvolturas[] = {"ephemeralMessage",           "viewOnceMessage",
                                            "documentWithCaptionMessage", "viewOnceMessageV2",
                                            "viewOnceMessageV2Extension", "editedMessage"};

}  // namespace

const Json* miembro(const Json& objeto, std::string_view nombre) {
  if (!objeto.is_object()) return nullptr;
  auto it = objeto.find(nombre);
  return it == objeto.end() ? nullptr : &*it;
}

std::optional<std::string> texto_de(const Json* v) {
  if (v == nullptr) return std::nullopt;
  std::string t;
  if (v->is_string())
    t = v->get<std::string>();
  else if (v->is_boolean() || v->is_number())
    t = v->dump();
  if (t.empty()) return std::nullopt;
  return t;
}

std::optional<std::int64_t> entero_de(const Json* v) {
  if (v == nullptr) return std::nullopt;
  if (v->is_number_integer() && !v->is_number_unsigned()) return v->get<std::int64_t>();
  if (v->is_number_unsigned()) {
    auto u = v->get<std::uint64_t>();
    return u > static_cast<std::uint64_t>(kMaximo) ? kMaximo : static_cast<std::int64_t>(u);
  }
  if (v->is_number_float()) return entero_de_real(v->get<double>());
  if (v->is_string()) return entero_de_texto(v->get_ref<const std::string&>());
  return std::nullopt;
}

std::optional<std::int64_t> entero_partido_de(const Json* v) {
  if (v == nullptr || !v->is_object()) return std::nullopt;
  auto bajo = entero_de(miembro(*v, "low"));
  if (!bajo) return std::nullopt;
  std::int64_t alto = entero_de(miembro(*v, "high")).value_or(0);
  // Two's complement arithmetic on unsigned values: the overflow is discarded.
  std::uint64_t r =
      (static_cast<std::uint64_t>(alto) << 32) | (static_cast<std::uint64_t>(*bajo) & 0xFFFFFFFFu);
  return static_cast<std::int64_t>(r);
}

std::optional<std::string> numero_de_jid(const Json* v) {
  auto t = texto_de(v);
  if (!t) return std::nullopt;
  if (termina_sin_caso(*t, kSufijoUsuario)) {
    std::string usuario = t->substr(0, t->find('@'));
    if (usuario.empty()) return std::nullopt;
    return usuario;
  }
  if (t->find('@') != std::string::npos) return std::nullopt;
  for (char c : *t)
    if (c >= '0' && c <= '9') return t;
  return std::nullopt;
}

bool es_lid(const Json* v) {
  auto t = texto_de(v);
  return t && termina_sin_caso(*t, kSufijoLid);
}

void insertar_campo(Json& objeto, std::string_view nombre, std::optional<Json> valor) {
  if (!valor || valor->is_null()) return;
  objeto[std::string(nombre)] = std::move(*valor);
}

std::optional<std::string> primer_texto(const Json& objeto,
                                        std::initializer_list<std::string_view> nombres) {
  for (std::string_view n : nombres)
    if (auto t = texto_de(miembro(objeto, n))) return t;
  return std::nullopt;
}

Json leer_medio(const Json& sub, const std::optional<std::string>& id) {
  Json m = Json::object();
  auto propio = texto_de(miembro(sub, "id"));
  if (!propio && id) propio = *id;
  insertar_campo(m, "id", como_json(propio));
  insertar_campo(m, "url", como_json(texto_de(miembro(sub, "url"))));
  insertar_campo(m, "mime_type", como_json(texto_de(miembro(sub, "mimetype"))));
  const Json* largo = miembro(sub, "fileLength");
  insertar_campo(m, "file_size",
                 como_json(largo != nullptr && largo->is_object() ? entero_partido_de(largo)
                                                                  : entero_de(largo)));
  insertar_campo(m, "sha256", como_json(texto_de(miembro(sub, "fileSha256"))));
  insertar_campo(m, "width", como_json(entero_de(miembro(sub, "width"))));
  insertar_campo(m, "height", como_json(entero_de(miembro(sub, "height"))));
  insertar_campo(m, "caption", como_json(texto_de(miembro(sub, "caption"))));
  insertar_campo(m, "file_name", como_json(texto_de(miembro(sub, "fileName"))));
  insertar_campo(m, "seconds", como_json(entero_de(miembro(sub, "seconds"))));
  if (const Json* ptt = miembro(sub, "ptt"); ptt != nullptr && ptt->is_boolean())
    insertar_campo(m, "ptt", *ptt);
  insertar_campo(m, "raw", sub);
  return m;
}

Contenido contenido_mensaje(const Json& mensaje, const std::optional<std::string>& id) {
  Contenido c;
  if (const Json* conv = miembro(mensaje, "conversation"); conv != nullptr && conv->is_string()) {
    c.tipo = "text";
    c.texto = conv->get<std::string>();  // present even when empty
    return c;
  }
  if (const Json* s = objeto_miembro(mensaje, "extendedTextMessage")) {
    c.tipo = "text";
    c.texto = texto_de(miembro(*s, "text"));
    return c;
  }
  if (const Json* s = objeto_miembro(mensaje, "imageMessage")) {
    c.tipo = "image";
    c.texto = texto_de(miembro(*s, "caption"));
    c.medio = leer_medio(*s, id);
    return c;
  }
  if (const Json* s = objeto_miembro(mensaje, "audioMessage")) {
    const Json* ptt = miembro(*s, "ptt");
    c.tipo = ptt != nullptr && ptt->is_boolean() && ptt->get<bool>() ? "voice" : "audio";
    c.medio = leer_medio(*s, id);
    return c;
  }
  if (const Json* s = objeto_miembro(mensaje, "stickerMessage")) {
    c.tipo = "sticker";
    c.medio = leer_medio(*s, id);
    return c;
  }
  if (const Json* s = objeto_miembro(mensaje, "videoMessage")) {
    c.tipo = "video";
    c.texto = texto_de(miembro(*s, "caption"));
    c.medio = leer_medio(*s, id);
    return c;
  }
  if (const Json* s = objeto_miembro(mensaje, "documentMessage")) {
    c.tipo = "document";
    c.texto = primer_texto(*s, {"caption", "fileName"});
    c.medio = leer_medio(*s, id);
    return c;
  }
  if (const Json* s = objeto_miembro(mensaje, "reactionMessage")) {
    c.tipo = "reaction";
    c.texto = texto_de(miembro(*s, "text"));
    if (const Json* clave = objeto_miembro(*s, "key")) c.medio = Json{{"target", *clave}};
    return c;
  }
  struct Respuesta {
    std::string_view miembro, primero, segundo;
  };
  static constexpr Respuesta kRespuestas[] = {
      {"buttonsResponseMessage", "selectedDisplayText", "selectedButtonId"},
      {"listResponseMessage", "title", "description"},
      {"templateButtonReplyMessage", "selectedDisplayText", "selectedId"},
  };
  for (const Respuesta& r : kRespuestas) {
    if (const Json* s = objeto_miembro(mensaje, r.miembro)) {
      c.tipo = "text";
      c.texto = primer_texto(*s, {r.primero, r.segundo});
      return c;
    }
  }
  struct Crudo {
    std::string_view miembro;
    std::string_view tipo;
  };
  static constexpr Crudo kCrudos[] = {
      {"locationMessage", "location"},   {"liveLocationMessage", "live_location"},
      {"contactMessage", "contact"},     {"contactsArrayMessage", "contact_list"},
      {"pollCreationMessage", "poll"},   {"pollCreationMessageV2", "poll"},
      {"pollCreationMessageV3", "poll"},
  };
  for (const Crudo& r : kCrudos) {
    if (const Json* s = objeto_miembro(mensaje, r.miembro)) {
      c.tipo = std::string(r.tipo);
      c.medio = Json{{"raw", *s}};
      return c;
    }
  }
  return c;  // "unknown"
}

bool lleva_archivo(std::string_view tipo) {
  return tipo == "image" || tipo == "audio" || tipo == "voice" || tipo == "video" || tipo == "sticker" ||
         tipo == "document";
}

EventoEntrante leer_evento(const Json& evento) {
  EventoEntrante e;
  const Json& clave = objeto_o_vacio(miembro(evento, "key"));

  e.remote_jid = texto_de(miembro(clave, "remoteJid"));
  e.es_grupo = e.remote_jid && termina_sin_caso(*e.remote_jid, kSufijoGrupo);
  if (e.es_grupo) {
    e.telefono = numero_de_jid(miembro(clave, "participantAlt"));
    if (!e.telefono) e.telefono = numero_de_jid(miembro(clave, "participant"));
    if (es_lid(miembro(clave, "participant"))) e.lid = texto_de(miembro(clave, "participant"));
    e.grupo_jid = e.remote_jid;
  } else {
    e.telefono = numero_de_jid(miembro(clave, "remoteJidAlt"));
    if (!e.telefono) e.telefono = numero_de_jid(miembro(clave, "remoteJid"));
    if (es_lid(miembro(clave, "remoteJid"))) e.lid = e.remote_jid;
  }
  e.message_id = texto_de(miembro(clave, "id"));

  // Unwrap ephemeral, view-once, captioned-document and edit wrappers, at most five
  // deep; the body reached after the fifth is read as it is.
  const Json* cuerpo = &objeto_o_vacio(miembro(evento, "message"));
  for (int vuelta = 0; vuelta < kMaxDesenvolturas; ++vuelta) {
    const Json* envoltura = nullptr;
    for (std::string_view nombre : kEnvolturas) {
      const Json* v = miembro(*cuerpo, nombre);
      if (v != nullptr && cuenta(*v)) {
        envoltura = v;
        break;
      }
    }
    if (envoltura == nullptr) break;
    const Json* interior = objeto_miembro(*envoltura, "message");
    cuerpo = &objeto_o_vacio(interior);
    if (interior == nullptr) break;
  }
  Contenido c = contenido_mensaje(*cuerpo, e.message_id);
  e.tipo = std::move(c.tipo);
  e.texto = std::move(c.texto);
  e.medio = std::move(c.medio);

  const Json* de_mi = miembro(clave, "fromMe");
  e.from_me = de_mi != nullptr && de_mi->is_boolean() && de_mi->get<bool>();

  const Json* sello = miembro(evento, "messageTimestamp");
  e.timestamp =
      sello != nullptr && sello->is_object() ? entero_partido_de(sello) : entero_de(sello);
  e.raw = evento;
  return e;
}

}  // namespace inbound
