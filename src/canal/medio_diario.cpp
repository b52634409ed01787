/*
 * Turns the `medio` object of a journal record into a `medio::MedioEntrante`, stopping at the
 * first field that fails. `leer_medio` settles the event key and the byte count itself and passes
 * the text fields through `campo_texto`, which repairs, trims and refuses blank values.
 */
#include "canal/medio_diario.h"

#include <cstdint>
#include <limits>

#include "entrada/dedup.h"
#include "plataforma/utf8.h"

namespace canal {

using plataforma::fallo;
using tl_db::Json;

plataforma::Resultado<std::string> campo_texto(const Json& medio, std::string_view clave) {
  const std::string nombre(clave);
  auto it = medio.is_object() ? medio.find(nombre) : medio.end();
  if (medio.is_object() && it != medio.end() && it->is_string()) {
    // The string is built inside this one expression, while the temporary from `get` still lives;
    // a view kept past it would dangle.
    std::string t(plataforma::recortar_blancos(plataforma::utf8_reparado(it->get<std::string>())));
    if (!t.empty()) return t;
  }
  return fallo("el medio vino sin `" + nombre + "`");
}

plataforma::Resultado<medio::MedioEntrante> leer_medio(const Json& record) {
  auto m = record.is_object() ? record.find("medio") : record.end();
  if (!record.is_object() || m == record.end()) return fallo("el registro de medio vino sin `medio`");
  medio::MedioEntrante e;
  e.clave = dedup::clave_evento(record, "");
  // A key starting with `h_` is taken as the sign of a record without `key.id`.
  if (e.clave.size() >= 2 && e.clave.starts_with("h_")) return fallo("el registro de medio no trae `key.id`");

  const Json* bytes = nullptr;
  if (m->is_object())
    if (auto b = m->find("bytes"); b != m->end()) bytes = &*b;
  if (bytes == nullptr) return fallo("el medio vino sin `bytes`");
  // nlohmann's `is_number_integer` is also true for unsigned values, so this branch must come
  // first: 9223372036854775808 is refused here, where the signed cast would make it negative.
  if (bytes->is_number_unsigned()) {
    const auto u = bytes->get<std::uint64_t>();
    if (u < 1 || u > static_cast<std::uint64_t>(std::numeric_limits<std::int64_t>::max()))
      return fallo("el medio vino sin `bytes`");
    e.bytes = static_cast<std::int64_t>(u);
  } else if (bytes->is_number_integer() && bytes->get<std::int64_t>() >= 1) {
    e.bytes = bytes->get<std::int64_t>();
  } else {
    return fallo("el medio vino sin `bytes`");
  }

  auto sha = campo_texto(*m, "sha256");
  if (!sha) return fallo(sha.error());
  bool hex = sha->size() == 64;
  // Uppercase digits fail too.
  for (char c : *sha) hex = hex && ((c >= '0' && c <= '9') || (c >= 'a' && c <= 'f'));
  if (!hex) return fallo("el sha256 del medio no son 64 hexadecimales en minúscula");
  e.sha256 = *sha;
  auto archivo = campo_texto(*m, "archivo");
  if (!archivo) return fallo(archivo.error());
  e.archivo = *archivo;
  auto mime = campo_texto(*m, "mime");
  if (!mime) return fallo(mime.error());
  e.mime = *mime;
  return e;
}

}  // namespace canal
