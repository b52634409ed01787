// prompt: the one plain-text prompt of a reply, built under a character budget.
//
// Five inputs (persona, earlier messages, rolling summary, document chunks, the
// customer's pending burst) each get an allowance of the `Presupuesto`; a section that
// does not fit is cut, with a visible marker, or replaced by a note. When the whole
// prompt still exceeds the total, the ladder builds it again at a smaller rung
// (`Peldano`), down to `minimo`, whose prompt is returned whatever its size.
//
// All lengths are counts of Unicode scalar values, never bytes; the inputs are valid
// UTF-8 (database texts and burst texts are).
//
// Threads: nothing keeps state; everything is safe from any thread. Only
// `registrar_recorte` writes, to the event log, and never fails.
//
// Failures: none. A section with nothing to show is left out.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "documentos/rag_consulta.h"
#include "motor/persona.h"
#include "turnos/orden.h"

namespace motor {

// The character budget of one prompt. `resumen` is also the size of the stored summary
// and `turnos` the window of recent messages the summary does not fold.
struct Presupuesto {
  std::uint64_t persona = 16000;
  std::uint64_t documentos = 40000;
  std::uint64_t historial = 12000;
  std::uint64_t resumen = 3000;
  std::uint64_t mensajes = 16000;
  std::uint64_t turnos = 8;
  std::uint64_t por_mensaje = 500;
  std::uint64_t total = 64000;
};

enum class Peldano { completo, apretado, sin_documentos, minimo };

// "completo", "apretado", "sin_documentos" or "minimo".
std::string_view nombre_peldano(Peldano peldano);

// The section allowances at a rung.
Presupuesto presupuesto_del_peldano(const Presupuesto& base, Peldano peldano);

// One stored message of the conversation.
struct MensajePrevio {
  std::string id;
  std::int64_t orden = 0;
  std::string content;
  std::string created_at;
  bool saliente = false;  // written by the business side
};

// The rolling summary of a conversation (one row of `lunvare_contexto_resumen`).
struct Resumen {
  std::string resumen;
  std::int64_t turnos = 0;  // messages folded into it so far
  std::string hasta_mensaje_id;
  std::string hasta_created_at;
};

// Everything the builder reads, borrowed from the caller.
struct EntradaPrompt {
  const persona::PersonaAgente& persona;
  const std::vector<MensajePrevio>& historial;  // oldest first
  const std::vector<rag::Fragmento>& fragmentos;  // in offering order
  const std::vector<orden::EventoRafaga>& rafaga;  // oldest first
  const std::optional<Resumen>& resumen;
};

struct PromptArmado {
  std::string texto;
  // The reduced sections, in section order, each once: "persona", "resumen",
  // "historial", "documentos", "mensajes".
  std::vector<std::string> secciones;
  std::uint64_t chars = 0;
  std::uint64_t turnos = 0;  // recent-conversation lines in `texto`
  Peldano peldano = Peldano::completo;
};

// The marker a cut text ends with (29 characters).
inline constexpr std::string_view kMarcaRecorte = " […recortado por presupuesto]";
inline constexpr std::uint64_t kLargoMarcaRecorte = 29;

struct Recorte {
  std::string texto;
  bool recortado = false;
};

// The number of Unicode scalar values of valid UTF-8 text.
std::uint64_t contar_caracteres(std::string_view texto);

// At most `n` characters: unchanged when it fits; else empty for n = 0, the first n
// characters for n up to 29, and the first n − 29 plus the marker beyond.
Recorte recortar(std::string_view texto, std::uint64_t n);

// Characters of the persona rendered from an empty record.
std::uint64_t medir_persona_vacia();

// The prompt built at one rung. Cannot fail.
PromptArmado armar_prompt(const EntradaPrompt& entrada, const Presupuesto& presupuesto, Peldano peldano);

// The ladder from `completo`, or from `desde` (after a context overflow at the rung
// before it): the first prompt within `total`, else the one built at `minimo`.
PromptArmado armar_contexto(const EntradaPrompt& entrada, const Presupuesto& presupuesto);
PromptArmado armar_contexto_desde(const EntradaPrompt& entrada, const Presupuesto& presupuesto, Peldano desde);

// The event `presupuesto_recorte` (AVISO) unless the prompt was built whole at
// `completo`.
void registrar_recorte(const PromptArmado& prompt, std::string_view cli);

// True when a failed run's two outputs say the prompt was too long for the model.
bool es_desborde_contexto(std::string_view salida, std::string_view errores);

}  // namespace motor
