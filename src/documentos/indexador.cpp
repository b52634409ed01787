#include "documentos/indexador.h"

#include <mutex>
#include <thread>

#include "almacen/bitacora.h"
#include "almacen/contenedores.h"
#include "almacen/db.h"
#include "documentos/chunking.h"
#include "documentos/extraccion_ocr.h"
#include "documentos/ocr_idioma.h"
#include "documentos/pdf_lector.h"
#include "documentos/rag.h"
#include "documentos/rag_consulta.h"
#include "plataforma/hilo.h"
#include "plataforma/utf8.h"
#include "tl_db/columnas.h"

namespace rag {

using plataforma::fallo;
using plataforma::Resultado;
using plataforma::Vacio;
using tl_db::Json;

namespace {

// The oldest claimable document of any live agent.
constexpr std::string_view kSqlPendiente =
    "SELECT d.id AS id, d.name AS name, d.local_path AS local_path, d.mime_type AS mime_type "
    "FROM lunvare_documentos d JOIN lunvare_agentes a ON a.id = d.agente_id "
    "WHERE a.deleted_at IS NULL AND d.embedding_status = 'pending' AND d.embedding_attempt_count < ? "
    "ORDER BY d.created_at ASC LIMIT 1";

constexpr std::string_view kSqlAgotados =
    "UPDATE lunvare_documentos SET embedding_status = 'failed', embedding_error = ?, updated_at = ? "
    "WHERE embedding_status = 'pending' AND embedding_attempt_count >= ? "
    "AND agente_id IN (SELECT id FROM lunvare_agentes WHERE deleted_at IS NULL)";

constexpr std::string_view kSqlClaim =
    "UPDATE lunvare_documentos SET embedding_attempt_count = embedding_attempt_count + 1, "
    "embedding_attempted_at = ?, updated_at = ? WHERE id = ? AND embedding_status = 'pending'";

constexpr std::string_view kSqlFallo =
    "UPDATE lunvare_documentos SET embedding_status = CASE WHEN ? = 1 OR embedding_attempt_count >= ? THEN 'failed' "
    "ELSE 'pending' END, embedding_error = ?, updated_at = ? WHERE id = ?";

// The oldest chunks (lowest id first) of the live agents' indexed documents that have
// no vector for the model.
constexpr std::string_view kSqlSinVector =
    "SELECT c.id AS id, c.chunk_text AS texto FROM lunvare_documento_chunks c "
    "JOIN lunvare_documentos d ON d.id = c.documento_id "
    "JOIN lunvare_agentes a ON a.id = d.agente_id "
    "LEFT JOIN lunvare_documento_vectores v ON v.chunk_id = c.id AND v.modelo = ? "
    "WHERE a.deleted_at IS NULL AND d.embedding_status = 'indexed' AND v.chunk_id IS NULL "
    "ORDER BY c.id ASC LIMIT ?";

// The tables and columns a pass reads and writes: all of them there means the front end
// has migrated the schema this far. Until then a pass waits, quietly.
constexpr std::string_view kSqlEsquema =
    "SELECT COUNT(*) AS n FROM (SELECT 'lunvare_agentes' AS t, 'deleted_at' AS c "
    "UNION ALL SELECT 'lunvare_documentos', 'embedding_attempt_count' "
    "UNION ALL SELECT 'lunvare_documentos', 'embedding_attempted_at' "
    "UNION ALL SELECT 'lunvare_documentos', 'embedding_completed_at' "
    "UNION ALL SELECT 'lunvare_documentos', 'embedding_chunks' "
    "UNION ALL SELECT 'lunvare_documentos', 'embedding_error' "
    "UNION ALL SELECT 'lunvare_documentos', 'local_path' "
    "UNION ALL SELECT 'lunvare_documento_chunks', 'chunk_text' "
    "UNION ALL SELECT 'lunvare_documento_vectores', 'vector') AS r "
    "WHERE EXISTS (SELECT 1 FROM pragma_table_info(r.t) AS p WHERE p.name = r.c)";
constexpr std::int64_t kColumnasEsquema = 9;

Resultado<bool> esquema_listo(tl_db::Db& bd) {
  auto filas = bd.consultar_como(tl_db::dueno_del_hilo(), kSqlEsquema, Json::array());
  if (!filas) return fallo("esquema: " + filas.error());
  return !filas->empty() && tl_db::entero_de_fila(filas->at(0), "n") == kColumnasEsquema;
}

// Phase 1: at most one document. Its outcome goes into `r`.
Vacio un_documento(tl_db::Db& bd, std::string_view ahora, const ServiciosIndexador& servicios, ResultadoRonda& r) {
  const tl_db::Dueno yo = tl_db::dueno_del_hilo();
  if (auto agotados = bd.ejecutar_como(yo, kSqlAgotados, Json::array({kTextoSinIntentos, ahora, kLimiteIntentos}));
      !agotados)
    return fallo("intentos agotados: " + agotados.error());

  auto filas = bd.consultar_como(yo, kSqlPendiente, Json::array({kLimiteIntentos}));
  if (!filas) return fallo("documentos pendientes: " + filas.error());
  if (filas->empty()) return {};
  const Json& fila = filas->at(0);
  const std::string id = tl_db::texto_de_fila(fila, "id");
  const std::string nombre = tl_db::texto_de_fila(fila, "name");
  const std::string ruta = tl_db::texto_de_fila(fila, "local_path");
  const std::string tipo = tl_db::texto_de_fila(fila, "mime_type");

  auto claim = bd.ejecutar_como(yo, kSqlClaim, Json::array({ahora, ahora, id}));
  if (!claim) return fallo("claim del documento: " + claim.error());
  if (claim->cambios != 1) return {};  // retried, deleted or taken meanwhile

  // From here on the attempt counts. The failure of this document, if any.
  std::optional<SinTexto> fracaso;
  std::vector<std::string> trozos;
  if (auto clave = servicios.leer_clave(); !clave) {
    fracaso = SinTexto{"llavero: " + clave.error()};
  } else if (auto bytes = contenedores::leer("documentos", ruta, clave->texto); !bytes) {
    fracaso = SinTexto{bytes.error()};
  } else {
    auto texto = servicios.extraer ? servicios.extraer(*bytes, tipo, nombre) : extraer_para_indexar(*bytes, tipo, nombre);
    if (!texto) fracaso = texto.error();
    else if (trozos = chunking::partir_en_trozos(*texto); trozos.empty()) fracaso = SinTexto{std::string(kTextoSinTexto)};
  }

  if (fracaso) {
    if (auto m = marcar_fallo_documento(bd, id, fracaso->texto, ahora, fracaso->definitivo); !m) return m;
  } else {
    auto guardado = bd.transaccion(yo, [&](sqlite3* conn) { return reemplazar_trozos(conn, id, trozos, ahora, trozos.size()); });
    if (!guardado) return fallo(guardado.error());
    r.trozos = trozos.size();
  }
  bitacora::registrar_evento(bitacora::Nivel::INFO, "documento_indexado",
                             {bitacora::texto("documento", id), bitacora::entero("trozos", static_cast<std::int64_t>(r.trozos))});
  r.documentos = 1;
  return {};
}

// Phase 2: one batch of vectors.
Vacio un_lote(tl_db::Db& bd, std::string_view ahora, const ServiciosIndexador& servicios, ResultadoRonda& r) {
  const tl_db::Dueno yo = tl_db::dueno_del_hilo();
  auto filas = bd.consultar_como(yo, kSqlSinVector, Json::array({kModeloVectores, kTrozosPorRonda}));
  if (!filas) return fallo("trozos sin vector: " + filas.error());
  if (filas->empty()) return {};
  const embeddings::ServicioEmbeddings& e = servicios.embeddings;
  if (!e.modelo_listo || !e.modelo_listo()) {
    if (e.iniciar_descarga) (void)e.iniciar_descarga();
    return {};
  }
  const std::vector<std::int64_t> ids = ids_de_filas(*filas);
  const std::vector<std::string> textos = textos_de_filas(*filas);
  // A row whose id did not read as an integer would pair every later vector with the
  // chunk before it.
  if (ids.size() != textos.size())
    return fallo("trozos sin vector: " + std::to_string(textos.size()) + " filas y " + std::to_string(ids.size()) +
                 " ids");
  if (!e.pedir_vectores) return fallo("trozos sin vector: sin servicio de embeddings");
  auto vectores = e.pedir_vectores(textos);
  if (!vectores) return fallo(vectores.error());
  if (vectores->size() != ids.size())
    return fallo(std::to_string(ids.size()) + " textos y " + std::to_string(vectores->size()) + " vectores");
  auto guardado = bd.transaccion(yo, [&](sqlite3* conn) { return guardar_vectores(conn, ids, *vectores, ahora); });
  if (!guardado) return fallo(guardado.error());
  r.vectores = vectores->size();
  return {};
}

}  // namespace

TextoDocumento extraer_para_indexar(plataforma::VistaBytes bytes, std::string_view tipo, std::string_view nombre) {
  // Spanish, with the language data in the data folder's "modelos/tessdata".
  auto extraido = extraccion::extraer_con_ocr(ocr::carpeta_tessdata(), 0, bytes, tipo, nombre);
  if (!extraido) {
    // The kind is decided from the bytes, the declared type and the name alone: what
    // none of the readers takes today no later attempt takes either. A document past a
    // bound of the reader's work would ask the same work again, holding every document
    // behind it as long each time.
    const auto* e = std::get_if<extraccion::ErrorExtraccion>(&extraido.error());
    const bool definitivo = e != nullptr && (std::holds_alternative<extraccion::FormatoDesconocido>(*e) ||
                                             extraccion::excede_el_trabajo(*e));
    return std::unexpected(SinTexto{extraccion::mensaje_error_documento(extraido.error()), definitivo});
  }
  return std::move(extraido->texto);
}

Vacio marcar_fallo_documento(tl_db::Db& bd, std::string_view documento_id, std::string_view texto,
                             std::string_view ahora, bool definitivo) {
  const std::string_view corto = plataforma::utf8_prefijo(texto, kLargoMaximoError);
  auto r = bd.ejecutar_como(tl_db::dueno_del_hilo(), kSqlFallo,
                            Json::array({definitivo ? 1 : 0, kLimiteIntentos, plataforma::utf8_reparado(corto), ahora,
                                         documento_id}));
  if (!r) return fallo("marcar fallo: " + r.error());
  return {};
}

Resultado<ResultadoRonda> indexar_documentos_pendientes(tl_db::Db& bd, std::string_view ahora,
                                                        const ServiciosIndexador& servicios) {
  ResultadoRonda r;
  auto listo = esquema_listo(bd);
  if (!listo) return fallo(listo.error());
  if (!*listo) return r;  // "sin esquema todavía": nothing to do until the front end migrates
  if (auto d = un_documento(bd, ahora, servicios, r); !d) return fallo(d.error());
  if (auto v = un_lote(bd, ahora, servicios, r); !v) return fallo(v.error());
  return r;
}

std::chrono::milliseconds vuelta_indexador(tl_db::Db& bd, const ServiciosIndexador& servicios) {
  auto ahora = db::ahora(bd, "now", 0);
  Resultado<ResultadoRonda> r = ahora ? indexar_documentos_pendientes(bd, *ahora, servicios)
                                      : Resultado<ResultadoRonda>(fallo(ahora.error()));
  if (!r) {
    bitacora::registrar_evento(bitacora::Nivel::AVISO, "indexador_falla", {bitacora::texto("motivo", r.error())});
    return kPausaTrasFallo;
  }
  return r->documentos + r->trozos + r->vectores > 0 ? kPausaConTrabajo : kPausaSinTrabajo;
}

void bucle_indexador(tl_db::Db& bd, const ServiciosIndexador& servicios) {
  for (;;) {
    const std::chrono::milliseconds pausa = vuelta_indexador(bd, servicios);
    if (servicios.esperar) servicios.esperar(pausa);
    else std::this_thread::sleep_for(pausa);
  }
}

bool arrancar_indexador(std::shared_ptr<tl_db::Db> bd, ServiciosIndexador servicios) {
  static std::once_flag una_vez;
  bool arrancado = false;
  std::call_once(una_vez, [&] {
    try {
      plataforma::lanzar_hilo("tl-indexador", [bd = std::move(bd), servicios = std::move(servicios)] {
        bucle_indexador(*bd, servicios);
      }).detach();
      arrancado = true;
    } catch (...) {
      // Dropped without a message; the guard is spent.
    }
  });
  return arrancado;
}

std::function<void(std::shared_ptr<tl_db::Db>)> paso_del_indexador(ServiciosIndexador servicios) {
  return [servicios = std::move(servicios)](std::shared_ptr<tl_db::Db> bd) {
    (void)arrancar_indexador(std::move(bd), servicios);
  };
}

}  // namespace rag
