/*
 * Gathers what a reply is written from and keeps a rolling summary of the messages that have left
 * the recent window. Inside one transaction the messages are read first, because the fold works on
 * their positions in the list; then the summary is folded, and last the document chunks are
 * chosen. The fold works out which messages the stored summary does not cover yet, has the text
 * composed without touching the database, and stores it with the id of the last message covered,
 * which is where the next fold picks up. A failure in one step ends the whole read.
 */
#include "motor/contexto.h"


#include "plataforma/utf8.h"
#include "tl_db/columnas.h"

namespace motor {

using plataforma::fallo;
using tl_db::Json;

namespace {

// Unset and not valid UTF-8 both come out as the empty string, so callers cannot tell them apart.
std::string variable(const char* nombre) { return plataforma::variable_texto(nombre).value_or(""); }

}  // namespace

// The line feed goes before each text but the first, so the corpus has none at its ends beyond
// what the texts bring; no chunks give an empty string.
std::string corpus_de(const std::vector<rag::Fragmento>& fragmentos) {
  std::string corpus;
  for (std::size_t i = 0; i < fragmentos.size(); ++i) {
    if (i > 0) corpus += '\n';
    corpus += fragmentos[i].texto;
  }
  return corpus;
}

// The values are placed by position, so they must follow the field order of `EntornoMotor`. HOME
// and PATH are read anew on each call.
EntornoMotor entorno_motor(std::string_view cli) {
  return EntornoMotor{std::string(cli), variable("HOME"), variable("PATH"), kLimiteRunMs};
}

// The order by `orden` matters beyond display: `plegar_resumen` takes the list's front as the
// oldest messages and its tail as the window. The ids are bound in the order of the placeholders,
// conversation first, the reverse of the parameters.
plataforma::Resultado<std::vector<MensajePrevio>> leer_mensajes(sqlite3* conn, std::string_view agente_id,
                                                               std::string_view conversacion_id) {
  auto filas = tl_db::consultar(conn,
                                "SELECT id, orden, direction, content, created_at FROM lunvare_mensajes "
                                "WHERE conversacion_id = ? AND agente_id = ? ORDER BY orden",
                                Json::array({conversacion_id, agente_id}));
  if (!filas) return fallo("historial: " + filas.error());
  std::vector<MensajePrevio> mensajes;
  mensajes.reserve(filas->size());
  // Only "outbound" counts as the business speaking; another direction is taken as the customer's.
  for (const Json& f : *filas)
    mensajes.push_back({tl_db::texto_de_fila(f, "id"), tl_db::entero_de_fila(f, "orden"), tl_db::texto_de_fila(f, "content"), tl_db::texto_de_fila(f, "created_at"),
                        tl_db::texto_de_fila(f, "direction") == "outbound"});
  return mensajes;
}

plataforma::Resultado<std::optional<Resumen>> leer_resumen(sqlite3* conn, std::string_view agente_id,
                                                          std::string_view conversacion_id) {
  auto filas = tl_db::consultar(conn,
                                "SELECT resumen, turnos, hasta_mensaje_id, hasta_created_at FROM lunvare_contexto_resumen "
                                "WHERE conversacion_id = ? AND agente_id = ?",
                                Json::array({conversacion_id, agente_id}));
  if (!filas) return fallo("resumen acumulativo: " + filas.error());
  // No summary yet is a success with an empty optional, which the fold treats as a start from
  // zero, not a failure.
  if (filas->empty()) return std::nullopt;
  const Json& f = (*filas)[0];
  return Resumen{tl_db::texto_de_fila(f, "resumen"), tl_db::entero_de_fila(f, "turnos"), tl_db::texto_de_fila(f, "hasta_mensaje_id"),
                 tl_db::texto_de_fila(f, "hasta_created_at")};
}

std::string componer_resumen(const std::optional<Resumen>& viejo, std::span<const MensajePrevio> nuevos,
                             std::string_view nombre_agente, std::uint64_t limite) {
  std::vector<std::string> lineas;
  if (viejo && !viejo->resumen.empty()) {
    std::string_view resto = viejo->resumen;
    // Splits on line feeds. A final line feed adds no empty line, and a carriage return is dropped
    // only before a line feed: "a\r\nb\r" gives "a" and "b\r".
    while (!resto.empty()) {
      const std::size_t nl = resto.find('\n');
      std::string_view linea = resto.substr(0, nl);
      if (nl != std::string_view::npos && linea.ends_with('\r')) linea.remove_suffix(1);
      lineas.emplace_back(linea);
      if (nl == std::string_view::npos) break;
      resto.remove_prefix(nl + 1);
    }
  }
  for (const MensajePrevio& m : nuevos) {
    // A message with nothing but blanks adds no line here, though `plegar_resumen` still counts it
    // in `turnos`.
    const std::string_view texto = plataforma::recortar_blancos(m.content);
    if (texto.empty()) continue;
    lineas.push_back("- " + (m.saliente ? std::string(nombre_agente) : std::string("Cliente")) + ": " +
                     recortar(texto, kCorteLineaResumen).texto);
  }
  if (lineas.empty()) return {};
  // Walks back from the newest line, charging each one its characters plus one for a line feed.
  // With a limit of 10 and lines of 4, 3 and 5 characters, the sum goes 6, then 10, and the oldest
  // would make 15, so the last two are kept. The joined text is 9 characters, since no line feed
  // follows the last line.
  std::uint64_t suma = 0;
  std::size_t desde = lineas.size();
  while (desde > 0) {
    const std::uint64_t con = suma + contar_caracteres(lineas[desde - 1]) + 1;
    if (con > limite) break;
    suma = con;
    --desde;
  }
  // Not even the newest line fitted with its line feed, so a cut of it is returned rather than
  // nothing.
  if (desde == lineas.size()) return recortar(lineas.back(), limite).texto;
  std::string salida;
  for (std::size_t i = desde; i < lineas.size(); ++i) {
    if (i > desde) salida += '\n';
    salida += lineas[i];
  }
  return salida;
}

// Returns the stored summary unchanged when there is nothing to fold, else the one just written.
// `mensajes` must be the conversation's whole list in order, since both the window and the mark
// are found by position.
plataforma::Resultado<std::optional<Resumen>> plegar_resumen(sqlite3* conn, std::string_view agente_id,
                                                            std::string_view conversacion_id,
                                                            const std::vector<MensajePrevio>& mensajes,
                                                            std::string_view nombre_agente,
                                                            const Presupuesto& presupuesto, std::string_view ahora) {
  auto viejo = leer_resumen(conn, agente_id, conversacion_id);
  if (!viejo) return fallo(viejo.error());
  const std::size_t cuenta = mensajes.size();
  const std::size_t ventana = presupuesto.turnos;
  // This check also keeps the unsigned subtraction below from wrapping around.
  if (cuenta <= ventana) return *viejo;
  const std::size_t plegables = cuenta - ventana;

  // `ya` is how many messages from the front the summary already covers. With 25 messages, a
  // window of 20 and the mark on index 2, `plegables` is 5 and `ya` is 3, so indexes 3 and 4 are
  // folded and the mark moves to index 4. A mark that is not found leaves `ya` at 0.
  std::size_t ya = 0;
  if (*viejo) {
    for (std::size_t i = 0; i < cuenta; ++i)
      if (mensajes[i].id == (*viejo)->hasta_mensaje_id) {
        ya = i + 1;
        break;
      }
  }
  // The mark can lie past the foldable part, for instance when the window is larger than at the
  // last fold; the span's length below would then wrap.
  if (ya >= plegables) return *viejo;

  const std::span<const MensajePrevio> nuevos(mensajes.data() + ya, plegables - ya);
  std::string texto = componer_resumen(*viejo, nuevos, nombre_agente, presupuesto.resumen);
  // With no text to store the mark stays where it was, so the same messages are considered again
  // at the next fold.
  if (texto.empty()) return *viejo;

  const MensajePrevio& hasta = mensajes[plegables - 1];
  // `turnos` adds up over the folds and counts messages, not lines: it keeps growing while old
  // lines fall out of the text.
  Resumen nuevo{std::move(texto), static_cast<std::int64_t>(nuevos.size()) + (*viejo ? (*viejo)->turnos : 0), hasta.id,
                hasta.created_at};
  // The conflict clause needs a unique key on the conversation and agent pair; with it, a later
  // fold replaces the row instead of adding a second.
  static const std::string kUpsert =
      std::string("INSERT INTO ") + "lunvare_contexto_resumen" +
      " (conversacion_id, agente_id, resumen, turnos, hasta_mensaje_id, hasta_created_at, updated_at) "
      "VALUES (?, ?, ?, ?, ?, ?, ?) ON CONFLICT (conversacion_id, agente_id) DO UPDATE SET "
      "resumen = excluded.resumen, turnos = excluded.turnos, hasta_mensaje_id = excluded.hasta_mensaje_id, "
      "hasta_created_at = excluded.hasta_created_at, updated_at = excluded.updated_at";
  auto r = tl_db::ejecutar(conn, kUpsert,
                           Json::array({conversacion_id, agente_id, nuevo.resumen, nuevo.turnos, nuevo.hasta_mensaje_id,
                                        nuevo.hasta_created_at, ahora}));
  if (!r) return fallo("plegar resumen: " + r.error());
  return std::optional<Resumen>(std::move(nuevo));
}

// The document id breaks ties between equal creation times, so the chunks of two documents never
// interleave and the order is the same on each read.
plataforma::Resultado<std::vector<rag::Fragmento>> leer_fragmentos(sqlite3* conn, std::string_view agente_id) {
  auto filas = tl_db::consultar(conn,
                                "SELECT d.name AS documento, c.chunk_index AS indice, c.chunk_text AS texto "
                                "FROM lunvare_documento_chunks c JOIN lunvare_documentos d ON d.id = c.documento_id "
                                "WHERE d.agente_id = ? AND d.pending_delete = 0 "
                                "ORDER BY d.created_at, d.id, c.chunk_index",
                                Json::array({agente_id}));
  if (!filas) return fallo("documentos del agente: " + filas.error());
  std::vector<rag::Fragmento> fragmentos;
  fragmentos.reserve(filas->size());
  for (const Json& f : *filas)
    fragmentos.push_back({tl_db::texto_de_fila(f, "documento"), tl_db::entero_de_fila(f, "indice"), tl_db::texto_de_fila(f, "texto")});
  return fragmentos;
}

plataforma::Resultado<ContextoGeneracion> leer_contexto(tl_db::Db& bd, std::string_view agente_id,
                                                        std::string_view conversacion_id,
                                                        std::string_view nombre_agente, const Presupuesto& presupuesto,
                                                        std::string_view ahora,
                                                        const std::optional<std::vector<float>>& consulta) {
  // The lambda's result is the transaction's: returning a failure from a step also undoes a
  // summary written before it.
  return bd.transaccion(tl_db::dueno_del_hilo(), [&](sqlite3* conn) -> plataforma::Resultado<ContextoGeneracion> {
    ContextoGeneracion c;
    auto mensajes = leer_mensajes(conn, agente_id, conversacion_id);
    if (!mensajes) return fallo(mensajes.error());
    c.mensajes = std::move(*mensajes);

    auto resumen = plegar_resumen(conn, agente_id, conversacion_id, c.mensajes, nombre_agente, presupuesto, ahora);
    if (!resumen) return fallo(resumen.error());
    c.resumen = std::move(*resumen);

    if (consulta) {
      auto cercanos = rag::consultar_vectores(conn, agente_id, *consulta);
      if (!cercanos) return fallo(cercanos.error());
      // Two layers are checked: the outer one is a failed query, the inner one an answer without a
      // list, which falls through to the full read of chunks. A list that is present is used as it
      // is, even if empty.
      if (*cercanos) {
        c.fragmentos = std::move(**cercanos);
        return c;
      }
    }
    auto fragmentos = leer_fragmentos(conn, agente_id);
    if (!fragmentos) return fallo(fragmentos.error());
    c.fragmentos = std::move(*fragmentos);
    return c;
  });
}

}  // namespace motor
