// validadores: vetting a generated reply before it is settled, with the Node script
// `validar.mjs` shipped beside the program. The script applies the agent's reply
// guards (`canal_propio`, `nombre_no_confirmado`, `areas_internas`,
// `promesa_infactible`; each can be switched off per agent) and answers with the text
// as it may be sent and the cuts it made.
//
// One run per reply: Node with the script's path as its only argument, in the
// script's folder, with the application's environment; the request (one compact JSON
// text, keys in ascending byte order, no newline) on standard input, written by a
// thread of its own so that a script that never reads cannot hold the caller; the
// answer is the first line of standard output; standard error is discarded. The
// child runs through the engine's CLI runner: 10 s from its start, then it is killed
// and reaped, and its output reader gets a grace of one second.
//
// Threads: safe from any thread; each call has its own child and threads, and keeps
// no state. `guards_apagados` is one statement as the calling thread's owner.
// Logs `respuesta_recortada` (INFO, `guards`, `recortes`) from `registrar_recorte`.
//
// Failures (whole texts): "guards apagados: {}", "no está validar.mjs", "no hay Node
// en las rutas absolutas", "validar.mjs no arrancó: {}", "el validador murió raro:
// {}", "el validador no terminó en 10000 ms", "respuesta ilegible del validador: {}",
// "el validador falló: {}", "el validador salió con Some(n)" (or None, when a signal
// ended it), "respuesta sin texto".
#pragma once

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "plataforma/resultado.h"
#include "tl_db/tl_db.h"

namespace validadores {

inline constexpr std::uint64_t kLimiteMs = 10000;
inline constexpr std::size_t kCorpusMaxCaracteres = 20000;
inline constexpr std::string_view kCanal = "whatsapp";

struct EntradaHistoria {
  std::string role;  // "user" for the customer, "assistant" for the business or the agent
  std::string content;
};

struct ContextoValidador {
  std::string mensaje_usuario;
  std::string contacto;
  std::vector<EntradaHistoria> historia;
  std::string agente_nombre;
  std::string agente_contexto;
  std::string customer_journey;
  std::string corpus;  // cut to its first 20,000 characters in the request
  std::vector<std::string> apagados;
};

struct AccionValidador {
  std::string guard;
  std::string motivo;
  std::string quitado;
  bool operator==(const AccionValidador&) const = default;
};

struct ResultadoValidador {
  std::string texto;
  std::vector<AccionValidador> acciones;
};

// The agent's switched-off guard keys (rows with `enabled = 0`), in query order.
plataforma::Resultado<std::vector<std::string>> guards_apagados(tl_db::Db& bd, std::string_view agente_id);
// One row's `guard_key`; none when it is missing or not text.
std::optional<std::string> leer_guard_key(const tl_db::Json& fila);

// "../Resources/sidecar/validar.mjs", then "../../sidecar/validar.mjs", from the
// running program's folder (or `ejecutable`'s): the first regular file.
std::optional<std::filesystem::path> ruta_script();
std::optional<std::filesystem::path> ruta_script_desde(const std::filesystem::path& ejecutable);

// The request's exact text.
std::string peticion(std::string_view texto, const ContextoValidador& ctx);
tl_db::Json historia_a_json(const std::vector<EntradaHistoria>& historia);

// Runs the script found beside the program with the Node `plataforma::buscar_node` finds.
plataforma::Resultado<ResultadoValidador> validar_respuesta(std::string_view texto, const ContextoValidador& ctx);
// The same with the script and Node given.
plataforma::Resultado<ResultadoValidador> validar_con(const std::filesystem::path& script,
                                                      const std::filesystem::path& node, std::string_view texto,
                                                      const ContextoValidador& ctx);

// The answer, from the child's output and its exit code (none: a signal ended it).
plataforma::Resultado<ResultadoValidador> leer_respuesta(std::string_view salida, std::optional<std::int32_t> codigo);
// An answer's `acciones`: a non-array gives none; fields missing or not text are empty.
std::vector<AccionValidador> leer_acciones(const tl_db::Json& acciones);
// "respuesta ilegible del validador: {}".
std::string error_ilegible(std::string_view causa);

// Logs `respuesta_recortada` for a non-empty list; nothing for an empty one.
void registrar_recorte(const std::vector<AccionValidador>& acciones);

}  // namespace validadores
