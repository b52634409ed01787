// Fuzz target of the daemon's answers as the journal client reads them, from the
// reply line on: the batch of `eventos` (`canal::leer_lote`), each record through the
// reader the journal pass gives its kind (the event key, `canal::leer_medio` for
// "medio", `actualizacion::leer_actualizacion` for each object of an "update",
// `inbound::leer_evento` for the rest), and the pairing state (`canal::leer_estado_qr`).
//
// What must hold for any input: no fault; records in the batch's order with their
// `seq`; a record nested deeper than the bound refused, never copied; a record (or
// kind) that could not be read refused alone, kept as the text it came as; every text
// read well-formed UTF-8, no lone surrogate left in it, escaped or raw; an event key
// that is the trimmed `key.id` or "h_" and 64 lowercase hex; a
// media record read only with its declared fields in their forms; a failure always
// one of the texts of its reader.
//
// Build and run with libFuzzer: fuzz/fuzz.sh (Debian's clang, ASan and UBSan). Every
// build also runs it over fuzz/semillas/diario/ (tests/fuzz).
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "canal/clave_evento.h"
#include "canal/cliente.h"
#include "canal/lectura.h"
#include "entrada/actualizacion.h"
#include "entrada/inbound.h"
#include "plataforma/utf8.h"

namespace {

using canal::json;

const std::string kNonce = "g1-p4242-t1826106789";
constexpr std::uint32_t kPid = 4242;

bool es_hex_minuscula(std::string_view s) {
  return std::all_of(s.begin(), s.end(), [](char c) { return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f'); });
}

void comprobar_clave(const json& record, const std::string& clave) {
  if (clave.starts_with("h_") && clave.size() == 66 && es_hex_minuscula(std::string_view(clave).substr(2))) return;
  // Otherwise the record's own id, trimmed.
  const json* k = inbound::miembro(record, "key");
  const json* id = k != nullptr ? inbound::miembro(*k, "id") : nullptr;
  if (id == nullptr || !id->is_string() || clave.empty()) std::abort();
  if (plataforma::recortar_blancos(clave) != clave) std::abort();
  if (id->get_ref<const std::string&>().find(clave) == std::string::npos) std::abort();
}

void comprobar_medio(const json& record) {
  const auto m = canal::leer_medio(record);
  if (!m) {
    static const std::set<std::string> kTextos = {
        "el registro de medio vino sin `medio`", "el registro de medio no trae `key.id`",
        "el medio vino sin `bytes`",             "el medio vino sin `sha256`",
        "el medio vino sin `archivo`",           "el medio vino sin `mime`",
        "el sha256 del medio no son 64 hexadecimales en minúscula"};
    if (!kTextos.contains(m.error())) std::abort();
    return;
  }
  if (m->bytes < 1 || m->sha256.size() != 64 || !es_hex_minuscula(m->sha256)) std::abort();
  for (const std::string* t : {&m->archivo, &m->mime, &m->clave}) {
    if (t->empty() || plataforma::utf8_reparado(*t) != *t) std::abort();
  }
  if (plataforma::recortar_blancos(m->archivo) != m->archivo || plataforma::recortar_blancos(m->mime) != m->mime)
    std::abort();
}

void comprobar_actualizacion(const json& update) {
  const actualizacion::Actualizacion a = actualizacion::leer_actualizacion(update);
  static const std::set<std::string> kEstados = {"failed", "pending", "sent", "delivered", "read"};
  if (a.estado && !kEstados.contains(*a.estado)) std::abort();
  if (a.edicion && a.edicion->empty()) std::abort();
  if (a.id && (a.id->empty() || *a.id == "0")) std::abort();
  if (a.codigo && !a.codigo->is_number()) std::abort();
}

// Every key and text of a record read: valid UTF-8 (so no lone surrogate came
// through). Walked without recursion; the record is within the depth bound.
void comprobar_textos(const json& record) {
  std::vector<const json*> pendientes{&record};
  while (!pendientes.empty()) {
    const json* v = pendientes.back();
    pendientes.pop_back();
    if (v->is_string() && !plataforma::utf8_valido(v->get_ref<const std::string&>())) std::abort();
    if (canal::es_ilegible(*v)) std::abort();
    if (v->is_object()) {
      for (const auto& [k, x] : v->items()) {
        if (!plataforma::utf8_valido(k)) std::abort();
        pendientes.push_back(&x);
      }
    } else if (v->is_array()) {
      for (const json& x : *v) pendientes.push_back(&x);
    }
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* datos, std::size_t largo) {
  auto leida = canal::leer_json_linea(std::string_view(reinterpret_cast<const char*>(datos), largo));
  if (!leida) return 0;
  // Held as the exchange hands it over, moved in: a copy would walk the reply
  // recursively, and a reply may nest far deeper than a record may.
  const std::expected<json, canal::FalloIntercambio> intercambio(std::move(*leida));
  const json& respuesta = *intercambio;

  (void)canal::motivo_de(respuesta);
  if (auto qr = canal::leer_estado_qr(intercambio, kNonce, kPid)) {
    if (qr->tipo == canal::EstadoQr::Tipo::Vigente && (qr->vence_en_ms < 1 || qr->vence_en_ms > 60000)) std::abort();
  }

  if (!respuesta.is_object()) return 0;
  const auto lote = canal::leer_lote(respuesta);
  if (!lote) {
    const std::string& t = lote.error();
    if (t != "el canal no devolvió `eventos`" && t != "un evento del diario vino sin `seq`" &&
        !(t.starts_with("el registro ") && t.ends_with(" del diario no abre")) &&
        !(t.starts_with("el evento ") && t.ends_with(" vino sin `record`")))
      std::abort();
    return 0;
  }
  const json& eventos = respuesta["eventos"];
  if (lote->size() > eventos.size()) std::abort();
  for (std::size_t i = 0; i < lote->size(); ++i) {
    const canal::RegistroDiario& r = (*lote)[i];
    const json& tal_cual = eventos[i].at("record");
    const auto tipo = eventos[i].find("tipo");
    const bool tipo_ilegible = tipo != eventos[i].end() && canal::es_ilegible(*tipo);
    const std::string prefijo = "el registro " + std::to_string(r.seq) + " del diario ";
    if (!r.rechazo.empty()) {
      if (canal::es_ilegible(tal_cual)) {
        // Unreadable: kept as its text, which is well-formed.
        if (r.rechazo != prefijo + "no es JSON legible" || r.record != json(canal::texto_ilegible(tal_cual)))
          std::abort();
        comprobar_textos(r.record);
      } else if (r.record.is_null() && r.rechazo.ends_with(" niveles")) {
        // A record nested too deep is refused as read, and nothing walks it again.
        if (!canal::mas_hondo_que(tal_cual, canal::kProfundidadRegistro)) std::abort();
      } else if (!tipo_ilegible || r.rechazo != prefijo + "no es JSON legible" || r.tipo != "notify") {
        std::abort();
      }
      continue;
    }
    if (tipo_ilegible || canal::es_ilegible(tal_cual)) std::abort();
    if (canal::mas_hondo_que(r.record, canal::kProfundidadRegistro)) std::abort();
    if (r.record != tal_cual) std::abort();
    comprobar_textos(r.record);
    if (r.tipo == "medio") {
      comprobar_medio(r.record);
      comprobar_clave(r.record, canal::clave_evento(r.record, ""));
    } else if (r.tipo == "update") {
      if (r.record.is_array()) {
        for (const json& u : r.record) comprobar_actualizacion(u);
      } else {
        comprobar_actualizacion(r.record);
      }
    } else {
      comprobar_clave(r.record, canal::clave_evento(r.record, "ag_7d1e2c3b4a5f60718293a4b5c6d7e8f9"));
      (void)inbound::leer_evento(r.record);
    }
  }
  return 0;
}
