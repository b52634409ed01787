// persona: who the agent is, as the first section of every prompt, and the filter that
// every answer of an AI tool passes before anything else reads it.
//
// The persona: `cargar_persona` reads the agent's settings, its active unexpired
// blocks and whether the conversation has had an outbound message yet (three single
// statements through the gate, no transaction, as the calling thread's owner);
// `armar_prompt_agente` renders the record into text. The renderer is pure: the prompt
// builder renders reduced copies of the record as often as it needs. Nothing here
// writes to the database.
//
// The filter (`censurar_persona`, persona_censura.cpp) deletes the exchange's raw ids
// and every word carrying a UUID, a WhatsApp id or an internal table name, replaces AI
// vendor and product names by the agent's own name, tidies the blanks and reports which
// kinds of leak it found. Blanks, letters and digits are Unicode's properties (ICU);
// the name matching folds ASCII only, so the text keeps its case wherever nothing was
// removed.
//
// Threads: everything is safe from any thread; nothing keeps state. The two log
// writers go through `bitacora`, which never fails.
//
// Failures (load only): "persona del agente: {}", "bloques de persona: {}", "saludo
// inicial: {}" with the database's text; "no hay agente disponible con id {}" (missing,
// inactive or deleted agent); "el agente {} no tiene nombre". The renderer and the
// filter cannot fail.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "plataforma/resultado.h"
#include "tl_db/tl_db.h"

namespace persona {

using tl_db::Json;

// The only block kind with a meaning of its own: a fact to remember. Compared byte for
// byte on the trimmed kind; every other kind is a business instruction.
inline constexpr std::string_view kDatoARecordar = "item_to_remember";

// A fact's title longer than this many bytes is not shown.
inline constexpr std::size_t kTituloMaxBytes = 59;

struct BloquePersona {
  std::string kind;                     // trimmed; empty when the column is not text
  std::string content;                  // trimmed; never empty
  std::optional<std::string> category;  // trimmed, absent when blank
  std::optional<std::string> title;     // trimmed, absent when blank
};

struct PersonaAgente {
  std::string name;         // trimmed, never empty once loaded
  std::string description;  // trimmed
  std::string greeting;     // trimmed
  std::string context;      // the business's own instructions, trimmed
  std::vector<BloquePersona> bloques;
  bool primer_contacto = false;  // the conversation has no outbound message yet
};

// Reads the persona of the active, not deleted agent for one conversation. Blocks
// whose `expires_at` is not strictly later than `ahora` (compared as text) are left
// out. `ahora` is a time stamp of the shared clock.
plataforma::Resultado<PersonaAgente> cargar_persona(tl_db::Db& bd, std::string_view agente_id,
                                                    std::string_view conversacion_id, std::string_view ahora);

// The record from the rows of the three reads (exposed for the suites).
plataforma::Resultado<PersonaAgente> leer_agente(std::string_view agente_id, const Json& filas_agente,
                                                 const Json& filas_bloques, const Json& filas_conteo);
// One block row; nothing when its content is blank.
std::optional<BloquePersona> leer_fila(const Json& fila);
// The trimmed text under `columna` when it is text and not blank.
std::optional<std::string> campo_texto(const Json& fila, std::string_view columna);

// One line of "## Datos a recordar": "- {title}: {content}", or "- {content}" when
// the title is absent, longer than 59 bytes, or already occurs in the content (full
// Unicode lower-casing on both sides).
std::string datos_a_recordar(const BloquePersona& bloque);

// The persona text. It ends with the seventh house rule, never with a line feed.
std::string armar_prompt_agente(const PersonaAgente& persona);

// ----- The vendor-name filter -----

struct ContextoCensura {
  std::string nombre_agente;     // replaces every vendor name
  std::vector<std::string> ids;  // raw ids of the exchange; entries under 4 bytes are ignored
};

struct ResultadoCensura {
  std::string texto_limpio;
  // Each at most once, in pass order: "id_crudo", "uuid", "jid", "nombre_interno",
  // "proveedor".
  std::vector<std::string> clases;
};

// The filtered answer. Bytes that are not valid UTF-8 are first replaced by U+FFFD.
ResultadoCensura censurar_persona(std::string_view texto, const ContextoCensura& contexto);

// One event `persona_censura` (AVISO; fields `clase`, `cli`) per class, in order.
void registrar_censura(const std::vector<std::string>& clases, std::string_view cli);

}  // namespace persona
