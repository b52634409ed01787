/*
 * Turns the raw output of an OCR run into page texts or a typed error. Both byte strings are first
 * repaired to valid UTF-8; then the network marker in standard error is looked for, the answer
 * line is picked and parsed, and its fields are checked one after another. The first check that
 * fails decides the error, so their order is part of the behaviour. Page texts are cleaned singly,
 * joined, cleaned again and measured, and a result with too little visible text is refused.
 */
#include "documentos/ocr_respuesta.h"

#include <algorithm>
#include <nlohmann/json.hpp>

#include "documentos/extraccion.h"
#include "documentos/texto_plano.h"
#include "plataforma/utf8.h"

namespace ocr {

namespace {

std::unexpected<ErrorOcr> falla(ErrorOcr e) { return std::unexpected<ErrorOcr>(std::move(e)); }

// The lines of a text: each ends at "\n" (removed with a "\r" just before it); text
// after the last "\n" is a line too.
std::vector<std::string_view> lineas(std::string_view texto) {
  // The pieces are views into `texto`, so the caller's string has to outlive the list.
  std::vector<std::string_view> r;
  while (!texto.empty()) {
    const std::size_t fin = texto.find('\n');
    std::string_view linea = texto.substr(0, fin);
    // The "\r" goes only when a "\n" followed it: "a\r\nb\r" gives "a" and "b\r".
    if (fin != std::string_view::npos && linea.ends_with('\r')) linea.remove_suffix(1);
    r.push_back(linea);
    if (fin == std::string_view::npos) break;
    // A text ending in "\n" is empty after this step and adds no blank last line.
    texto.remove_prefix(fin + 1);
  }
  return r;
}

std::string codigo_salida(std::optional<int> codigo) {
  return codigo ? "Some(" + std::to_string(*codigo) + ")" : "None";
}

}  // namespace

std::string detalle_stderr(std::string_view errores) {
  for (std::string_view linea : lineas(errores)) {
    const std::string_view recortada = plataforma::recortar_blancos(linea);
    if (!recortada.empty()) return std::string(plataforma::utf8_prefijo(recortada, kMaximoDetalle));
  }
  return "(sin detalle)";
}

Ocr leer_resultado_ocr(std::optional<int> codigo, std::string_view salida_bytes, std::string_view errores_bytes) {
  const std::string errores = plataforma::utf8_reparado(errores_bytes);
  if (errores.find("RED_PROHIBIDA") != std::string::npos) return falla(RedProhibida{detalle_stderr(errores)});

  const std::string salida = plataforma::utf8_reparado(salida_bytes);
  const std::vector<std::string_view> todas = lineas(salida);
  // Searches from the end, so log lines before the answer do no harm. If the line found does not
  // parse, no earlier one is tried.
  const auto respuesta = std::find_if(todas.rbegin(), todas.rend(), [](std::string_view l) {
    return plataforma::recortar_blancos(l).starts_with('{');
  });
  if (respuesta == todas.rend()) {
    return falla(
        Inesperado{"sin línea JSON (código " + codigo_salida(codigo) + "); stderr: " + detalle_stderr(errores)});
  }
  nlohmann::json j;
  try {
    j = nlohmann::json::parse(*respuesta);
  } catch (const nlohmann::json::exception& e) {
    return falla(Inesperado{std::string("la línea no es JSON: ") + e.what()});
  }
  // Gives a null pointer for a missing key, so callers test presence and type together. The
  // pointers lead into `j`, which must stay unchanged while they are used.
  auto miembro = [&j](const char* clave) -> const nlohmann::json* {
    if (!j.is_object()) return nullptr;
    auto it = j.find(clave);
    return it == j.end() ? nullptr : &*it;
  };

  const nlohmann::json* ok = miembro("ok");
  // Only a literal true counts as success; a missing `ok`, the number 1 or the text "true" all
  // take the failure path.
  if (ok == nullptr || !ok->is_boolean() || !ok->get<bool>()) {
    const nlohmann::json* c = miembro("codigo");
    const nlohmann::json* m = miembro("motivo");
    std::string cod = c != nullptr && c->is_string() ? c->get<std::string>() : "DESCONOCIDO";
    std::string mot = m != nullptr && m->is_string() ? m->get<std::string>() : "sin motivo";
    // The same error as the marker in standard error, but here the answer's own `motivo` is the
    // detail.
    if (cod == "RED_PROHIBIDA") return falla(RedProhibida{std::move(mot)});
    return falla(Fallo{std::move(cod), std::move(mot)});
  }

  const nlohmann::json* idioma = miembro("idioma");
  if (idioma == nullptr || !idioma->is_string() || !idioma_desde_codigo(idioma->get_ref<const std::string&>())) {
    return falla(Inesperado{"el sidecar no declaró un idioma conocido"});
  }
  const nlohmann::json* paginas = miembro("paginas");
  if (paginas == nullptr || !paginas->is_array()) return falla(Inesperado{"falta `paginas`"});

  ResultadoOcr r;
  r.idioma = idioma->get<std::string>();
  std::string unido;
  for (const nlohmann::json& p : *paginas) {
    const auto numero = p.is_object() ? p.find("pagina") : p.end();
    // One bad entry rejects the whole answer. A page number of 3 passes; -1 and 3.0 do not.
    if (!p.is_object() || numero == p.end() || !numero->is_number_unsigned()) {
      return falla(Inesperado{"una página sin número"});
    }
    PaginaOcr pagina;
    pagina.pagina = numero->get<std::uint64_t>();
    const auto texto = p.find("texto");
    // A page without text is kept with an empty one, and below a missing confidence counts as 0,
    // which lowers the mean.
    pagina.texto = extraccion::limpiar_texto(texto != p.end() && texto->is_string() ? texto->get<std::string>() : "");
    const auto confianza = p.find("confianza");
    pagina.confianza = confianza != p.end() && confianza->is_number() ? confianza->get<double>() : 0.0;
    // Asks for earlier pages, not earlier text, so an empty first page still gets its separator:
    // "" and "b" join to "\nb".
    if (!r.paginas.empty()) unido += '\n';
    unido += pagina.texto;
    r.paginas.push_back(std::move(pagina));
  }
  if (r.paginas.empty()) return falla(Inesperado{"cero páginas reconocidas"});
  r.texto = extraccion::limpiar_texto(unido);
  const std::uint64_t visibles = extraccion::contar_visibles(r.texto);
  // 49 visible characters are refused, 50 pass.
  if (visibles < kMinimoVisibles) {
    // A plain mean over pages, whatever their length: 90 and 40 give 65. The empty list was
    // refused above, so the division has a page to divide by.
    double suma = 0.0;
    for (const PaginaOcr& p : r.paginas) suma += p.confianza;
    return falla(Ilegible{visibles, kMinimoVisibles, suma / static_cast<double>(r.paginas.size())});
  }
  return r;
}

}  // namespace ocr
