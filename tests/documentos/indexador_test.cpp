// The document indexer's passes on a migrated encrypted database, with the files
// sealed in the `documentos` container of a temporary HOME, the real chunking and
// extraction (or a stand-in extraction where a case needs a given text), and
// embeddings that record their batches.
#include "documentos/indexador.h"

#include <gtest/gtest.h>

#include <dirent.h>
#include <stdlib.h>

#include <atomic>
#include <condition_variable>
#include <fstream>
#include <mutex>
#include <sstream>
#include <thread>
#include <vector>

#include "almacen/bitacora.h"
#include "almacen/contenedores.h"
#include "almacen/filas_prueba.h"
#include "documentos/chunking.h"
#include "documentos/pdf_hostiles.h"
#include "documentos/rag_consulta.h"
#include "herramientas/carpeta_temporal.h"
#include "plataforma/utf8.h"
#include "zip_prueba.h"

namespace {

using filas_prueba::filas;
using filas_prueba::ok;
using tl_db::Json;

constexpr std::string_view kClave = "00112233445566778899aabbccddeeff00112233445566778899aabbccddeeff";
constexpr const char* kAntes = "2026-01-01T00:00:00.000Z";
constexpr const char* kAhora = "2026-03-01T14:05:09.123Z";
const std::string kAgente = "5b8c1e7d-9a2f-4c6e-8b0d-1f3a5c7e9b2d";
const std::string kOtroAgente = "0e1d2c3b-4a59-4687-9fed-cba987654321";

// A text of `n` paragraphs of about 1,000 characters each, every one different.
std::string texto_de_parrafos(std::size_t n) {
  std::string t;
  for (std::size_t p = 0; p < n; ++p) {
    if (p > 0) t += "\n\n";
    std::string parrafo = "Sección " + std::to_string(p + 1) + ".";
    while (parrafo.size() < 1000) parrafo += " El envío a domicilio cuesta " + std::to_string(p * 7 + parrafo.size()) + " pesos.";
    t += parrafo;
  }
  return t;
}

// A text that the chunker cuts into exactly `n` chunks.
std::string texto_de_trozos(std::size_t n) {
  std::size_t parrafos = n;
  while (parrafos > 1 && chunking::partir_en_trozos(texto_de_parrafos(parrafos)).size() > n) --parrafos;
  while (chunking::partir_en_trozos(texto_de_parrafos(parrafos)).size() < n) ++parrafos;
  return texto_de_parrafos(parrafos);
}

// Embeddings that answer every batch and remember their sizes.
struct EmbeddingsFalsos {
  std::atomic<bool> listo{true};
  std::atomic<int> descargas{0};
  std::mutex mutex;  // guards lotes and fallo
  std::vector<std::size_t> lotes;
  std::optional<std::string> fallo;

  embeddings::ServicioEmbeddings servicio() {
    embeddings::ServicioEmbeddings s;
    s.modelo_listo = [this] { return listo.load(); };
    s.iniciar_descarga = [this] { return ++descargas == 1; };
    s.pedir_vectores = [this](const std::vector<std::string>& textos)
        -> plataforma::Resultado<std::vector<embeddings::Vector>> {
      std::lock_guard<std::mutex> c(mutex);
      if (fallo) return plataforma::fallo(*fallo);
      lotes.push_back(textos.size());
      std::vector<embeddings::Vector> v;
      for (const std::string& t : textos) {
        embeddings::Vector x(1024, 0.0f);
        x[0] = static_cast<float>(t.size());
        v.push_back(std::move(x));
      }
      return v;
    };
    return s;
  }
};

class Indexador : public ::testing::Test {
 protected:
  void SetUp() override {
    const char* h = std::getenv("HOME");
    home_previo_ = h != nullptr ? std::optional<std::string>(h) : std::nullopt;
    ::setenv("HOME", home_.ruta().c_str(), 1);
    ASSERT_TRUE(bitacora::fijar_carpeta(home_ / "log"));
    auto b = base_migrada::BaseTemporal::crear();
    ASSERT_TRUE(b) << b.error();
    base_.emplace(std::move(*b));
    if (migradas_ > 0) migrar(0, migradas_);
    servicios_.embeddings = embeddings_.servicio();
    servicios_.leer_clave = [] { return plataforma::Resultado<reposo::ClaveReposo>(reposo::ClaveReposo(std::string(kClave), {})); };
  }
  void TearDown() override {
    if (home_previo_) ::setenv("HOME", home_previo_->c_str(), 1);
    else ::unsetenv("HOME");
  }

  tl_db::Db& bd() { return base_->bd(); }

  // Migrates from `desde` to `hasta`; the agents come with the migration that makes
  // their table.
  void migrar(int desde, int hasta) {
    auto r = base_migrada::subir(bd(), filas_prueba::migraciones(), desde, hasta);
    ASSERT_TRUE(r) << r.error();
    if (desde < 15 && hasta >= 15) {
      for (const std::string& a : {kAgente, kOtroAgente})
        ok(bd(), "INSERT INTO lunvare_agentes (id, name, cli, created_at, updated_at) VALUES (?1, 'Ana', 'claude', ?2, ?2)",
           Json::array({a, kAntes}));
    }
  }

  // Seals the bytes in the container and inserts the row as the front end does.
  std::string subir(const std::string& id, const std::string& bytes, const std::string& tipo,
                    const std::string& nombre, const std::string& agente, const std::string& creado = kAntes) {
    const std::string extension = nombre.substr(nombre.rfind('.'));
    auto ruta = contenedores::guardar("documentos", id + extension,
                                      plataforma::VistaBytes(reinterpret_cast<const std::uint8_t*>(bytes.data()), bytes.size()),
                                      kClave);
    EXPECT_TRUE(ruta) << ruta.error();
    ok(bd(),
       "INSERT INTO lunvare_documentos (id, agente_id, name, local_path, mime_type, size, embedding_status, "
       "embedding_attempt_count, content_sha256, pending_delete, created_at, updated_at) "
       "VALUES (?, ?, ?, ?, ?, ?, 'pending', 0, NULL, 0, ?, ?)",
       Json::array({id, agente, nombre, ruta ? *ruta : "x", tipo, bytes.size(), creado, creado}));
    return ruta ? *ruta : "";
  }
  std::string subir_texto(const std::string& id, const std::string& texto, const std::string& agente = kAgente,
                          const std::string& creado = kAntes) {
    return subir(id, texto, "text/plain", "lista de precios.txt", agente, creado);
  }

  plataforma::Resultado<rag::ResultadoRonda> pasada(const char* ahora = kAhora) {
    return rag::indexar_documentos_pendientes(bd(), ahora, servicios_);
  }
  Json documento(const std::string& id) {
    Json f = filas(bd(),
                   "SELECT embedding_status AS estado, embedding_error AS error, embedding_chunks AS trozos, "
                   "embedding_attempt_count AS intentos, embedding_attempted_at AS intentado, "
                   "embedding_completed_at AS completado, updated_at FROM lunvare_documentos WHERE id = ?",
                   Json::array({id}));
    return f.empty() ? Json() : f[0];
  }
  std::int64_t contar(const std::string& sql, const Json& p = Json::array()) { return filas_prueba::contar(bd(), sql, p); }
  std::int64_t vectores(const std::string& id) {
    return contar("SELECT count(*) AS n FROM lunvare_documento_vectores v JOIN lunvare_documento_chunks c "
                  "ON c.id = v.chunk_id WHERE c.documento_id = ?",
                  Json::array({id}));
  }
  std::string bitacora() {
    std::ifstream f(home_ / "log" / std::string(bitacora::kArchivo));
    std::stringstream s;
    s << f.rdbuf();
    return s.str();
  }
  static void esperado(const plataforma::Resultado<rag::ResultadoRonda>& r, std::uint64_t documentos,
                       std::uint64_t trozos, std::uint64_t vectores) {
    ASSERT_TRUE(r) << r.error();
    EXPECT_EQ(r->documentos, documentos);
    EXPECT_EQ(r->trozos, trozos);
    EXPECT_EQ(r->vectores, vectores);
  }

  // How far SetUp migrates the database: all the way, unless a test says otherwise.
  int migradas_ = filas_prueba::total();
  herramientas::CarpetaTemporal home_{"tl-indexador"};
  std::optional<std::string> home_previo_;
  std::optional<base_migrada::BaseTemporal> base_;
  EmbeddingsFalsos embeddings_;
  rag::ServiciosIndexador servicios_;
};

TEST_F(Indexador, CuarentaTrozosSeGuardanYSeVectorizanEn32Y8) {
  const std::string texto = texto_de_trozos(40);
  const auto esperados = chunking::partir_en_trozos(texto);
  ASSERT_EQ(esperados.size(), 40u);
  const std::string id = "3f2504e0-4f89-41d3-9a0c-0305e82c3301";
  subir_texto(id, texto);

  esperado(pasada(), 1, 40, 32);
  EXPECT_EQ(documento(id), (Json{{"estado", "indexed"}, {"error", nullptr}, {"trozos", 40}, {"intentos", 1},
                                 {"intentado", kAhora}, {"completado", kAhora}, {"updated_at", kAhora}}));
  const Json trozos = filas(bd(), "SELECT chunk_index, chunk_text FROM lunvare_documento_chunks ORDER BY id");
  ASSERT_EQ(trozos.size(), 40u);
  for (std::size_t i = 0; i < 40; ++i) {
    EXPECT_EQ(trozos[i]["chunk_index"], i);
    EXPECT_EQ(trozos[i]["chunk_text"], esperados[i]);
  }
  // The lowest ids went first.
  EXPECT_EQ(contar("SELECT max(chunk_id) - min(chunk_id) AS n FROM lunvare_documento_vectores"), 31);
  EXPECT_EQ(contar("SELECT count(*) AS n FROM lunvare_documento_chunks c LEFT JOIN lunvare_documento_vectores v "
                   "ON v.chunk_id = c.id WHERE v.chunk_id IS NULL AND c.chunk_index < 32"),
            0);

  esperado(pasada("2026-03-01T14:05:09.400Z"), 0, 0, 8);
  esperado(pasada("2026-03-01T14:05:09.700Z"), 0, 0, 0);
  EXPECT_EQ(embeddings_.lotes, (std::vector<std::size_t>{32, 8}));
  EXPECT_EQ(vectores(id), 40);
  // Each vector is the one answered for its own chunk's text, stored as 1,024 floats.
  const Json v = filas(bd(),
                       "SELECT v.modelo, v.dim, length(v.vector) AS largo, v.vector, c.chunk_text FROM "
                       "lunvare_documento_vectores v JOIN lunvare_documento_chunks c ON c.id = v.chunk_id "
                       "WHERE c.chunk_index = 35");
  ASSERT_EQ(v.size(), 1u);
  EXPECT_EQ(v[0]["modelo"], "bge-m3-int8-1024");
  EXPECT_EQ(v[0]["dim"], 1024);
  EXPECT_EQ(v[0]["largo"], 4096);
  std::vector<float> primero(1024, 0.0f);
  primero[0] = static_cast<float>(v[0]["chunk_text"].get<std::string>().size());
  const auto blob = rag::vector_a_blob(primero);
  EXPECT_EQ(v[0]["vector"], Json(std::vector<int>(blob.begin(), blob.end())));

  const std::string log = bitacora();
  EXPECT_NE(log.find("evento=\"documento_indexado\" documento=\"" + bitacora::redactar(id) + "\" trozos=40"), std::string::npos) << log;
  EXPECT_EQ(log.find("indexador_falla"), std::string::npos) << log;
}

// A fresh data folder: the indexer's first passes may run before the front end has
// migrated the database, or while it migrates. They wait, doing and logging nothing,
// and the first pass after the last migration indexes.
class IndexadorSinEsquema : public Indexador {
 protected:
  IndexadorSinEsquema() { migradas_ = 0; }
};

TEST_F(IndexadorSinEsquema, EsperaLasMigracionesSinAnotarFallos) {
  esperado(pasada(), 0, 0, 0);
  EXPECT_EQ(rag::vuelta_indexador(bd(), servicios_), rag::kPausaSinTrabajo);

  // Part of the way: the documents and the agents, not yet the vectors.
  migrar(0, 31);
  const std::string id = "3f2504e0-4f89-41d3-9a0c-0305e82c3399";
  subir_texto(id, texto_de_trozos(2));
  EXPECT_EQ(rag::vuelta_indexador(bd(), servicios_), rag::kPausaSinTrabajo);
  EXPECT_EQ(documento(id)["estado"], "pending");
  EXPECT_EQ(documento(id)["intentos"], 0);

  migrar(31, filas_prueba::total());
  EXPECT_EQ(rag::vuelta_indexador(bd(), servicios_), rag::kPausaConTrabajo);
  EXPECT_EQ(documento(id)["estado"], "indexed");
  EXPECT_EQ(vectores(id), 2);
  EXPECT_EQ(bitacora().find("indexador_falla"), std::string::npos) << bitacora();
}

// A DOCX read by the real extraction, and a document whose text gives no chunk.
TEST_F(Indexador, UnDocxSeIndexaYUnTextoVacioFallaConSuTexto) {
  const std::string docx = zip_prueba::armar_docx(zip_prueba::parrafo("Horario de atención: lunes a viernes de 9 a 18. "
                                                                      "Los sábados abrimos de 10 a 14 en el local del centro."));
  subir("a1b2c3d4-0000-4000-8000-000000000001", docx,
        "application/vnd.openxmlformats-officedocument.wordprocessingml.document", "Horarios.docx", kAgente);
  esperado(pasada(), 1, 1, 1);
  EXPECT_EQ(filas(bd(), "SELECT chunk_text FROM lunvare_documento_chunks")[0]["chunk_text"],
            "Horario de atención: lunes a viernes de 9 a 18. Los sábados abrimos de 10 a 14 en el local del centro.");

  servicios_.extraer = [](plataforma::VistaBytes, std::string_view, std::string_view) {
    return rag::TextoDocumento(std::string(" \n\n \t "));
  };
  const std::string id = "a1b2c3d4-0000-4000-8000-000000000002";
  subir_texto(id, "cualquier cosa que la extracción no mira");
  esperado(pasada(), 1, 0, 0);
  EXPECT_EQ(documento(id)["estado"], "pending");
  EXPECT_EQ(documento(id)["error"], "el documento no tiene texto útil");
  EXPECT_EQ(contar("SELECT count(*) AS n FROM lunvare_documento_chunks WHERE documento_id = ?", Json::array({id})), 0);
  EXPECT_NE(bitacora().find("evento=\"documento_indexado\" documento=\"" + bitacora::redactar(id) + "\" trozos=0"), std::string::npos)
      << bitacora();
}

TEST_F(Indexador, ElQuintoIntentoFallidoDejaFailedConElTextoCortadoA500) {
  // 600 characters of two bytes each: the cut counts characters, not bytes.
  std::string largo;
  for (int i = 0; i < 600; ++i) largo += (i % 2 == 0) ? "ñ" : "é";
  int llamadas = 0;
  servicios_.extraer = [&](plataforma::VistaBytes, std::string_view, std::string_view) {
    ++llamadas;
    return rag::TextoDocumento(std::unexpected(rag::SinTexto{std::to_string(llamadas) + largo}));
  };
  const std::string id = "a1b2c3d4-0000-4000-8000-000000000003";
  subir_texto(id, "texto");
  for (int intento = 1; intento <= 5; ++intento) {
    esperado(pasada(), 1, 0, 0);
    const Json d = documento(id);
    EXPECT_EQ(d["estado"], intento < 5 ? "pending" : "failed") << intento;
    EXPECT_EQ(d["intentos"], intento);
    const std::string error = d["error"].get<std::string>();
    EXPECT_EQ(error, std::string(plataforma::utf8_prefijo(std::to_string(intento) + largo, 500))) << intento;
    EXPECT_EQ(error.size(), 1 + 499 * 2u);
  }
  esperado(pasada(), 0, 0, 0);  // not claimed again
  EXPECT_EQ(llamadas, 5);
  EXPECT_EQ(documento(id)["intentos"], 5);
}

// A document left 'pending' with its attempts spent becomes 'failed' with a fixed text;
// the front end's retry (status, error and the count back to 0) gets it indexed.
// A kind the extraction does not read fails at its first attempt with the sentence
// that says which kinds it reads; a file of a readable kind that fails (here a PDF
// that is not one) keeps its further attempts.
TEST_F(Indexador, UnTipoQueNoSeLeeFallaDeUnaVezYUnoQueSeLeeSigueIntentando) {
  struct Caso {
    std::string nombre, tipo, bytes, estado, error;
  };
  const std::string zip = std::string("PK\x03\x04", 4) + std::string(60, '\0');
  const std::string word97 = std::string("\xD0\xCF\x11\xE0\xA1\xB1\x1A\xE1", 8) + std::string(504, '\0');
  const std::vector<Caso> casos = {
      {"Precios.doc", "application/msword", word97, "failed",
       "No se reconoce el formato de «Precios.doc» (tipo declarado: «application/msword»). Se admiten PDF, DOCX y "
       "texto plano."},
      {"Stock.xlsx", "application/vnd.openxmlformats-officedocument.spreadsheetml.sheet", zip, "failed",
       "No se reconoce el formato de «Stock.xlsx» (tipo declarado: "
       "«application/vnd.openxmlformats-officedocument.spreadsheetml.sheet»). Se admiten PDF, DOCX y texto plano."},
      {"Catalogo.pdf", "application/pdf", "no es un pdf, aunque lo diga", "pending",
       "El archivo dice ser pdf pero su contenido no lo es: "},
  };
  int n = 10;
  for (const Caso& c : casos) {
    SCOPED_TRACE(c.nombre);
    const std::string id = "a1b2c3d4-0000-4000-8000-0000000000" + std::to_string(n++);
    subir(id, c.bytes, c.tipo, c.nombre, kAgente);
    esperado(pasada(), 1, 0, 0);
    const Json d = documento(id);
    EXPECT_EQ(d["estado"], c.estado);
    EXPECT_EQ(d["intentos"], 1);
    EXPECT_EQ(d["error"].get<std::string>().substr(0, c.error.size()), c.error);
    // A failed document is not claimed again; the pending one is, at the next pass.
    esperado(pasada(), c.estado == "pending" ? 1 : 0, 0, 0);
    ok(bd(), "DELETE FROM lunvare_documentos WHERE id = ?", Json::array({id}));
  }
}

// A PDF past a bound of the reader's work fails alone, at its first attempt, with the
// sentence for a file that could not be opened; the document behind it is indexed at
// the next pass instead of waiting for four more attempts of it.
TEST_F(Indexador, UnPdfQuePasaElTrabajoFallaSoloYElSiguienteSeIndexa) {
  const std::string pdf = "a1b2c3d4-0000-4000-8000-000000000020";
  const std::string texto = "a1b2c3d4-0000-4000-8000-000000000021";
  subir(pdf, prueba_pdf::formas_compartidas(2000, 10000), "application/pdf", "Catalogo.pdf", kAgente,
        "2026-01-01T00:00:00.000Z");
  subir_texto(texto, texto_de_parrafos(1), kAgente, "2026-01-01T00:00:01.000Z");

  esperado(pasada(), 1, 0, 0);
  const Json d = documento(pdf);
  EXPECT_EQ(d["estado"], "failed");
  EXPECT_EQ(d["intentos"], 1);
  EXPECT_EQ(d["error"],
            "El archivo está dañado y no se pudo abrir: leerlo pide más de 16777216 pasos de trabajo, el máximo "
            "para un documento (suele pasar con archivos dañados o hechos para trabar al lector)");
  EXPECT_EQ(documento(texto)["estado"], "pending");
  esperado(pasada(), 1, 1, 1);
  EXPECT_EQ(documento(texto)["estado"], "indexed");
  esperado(pasada(), 0, 0, 0);
  EXPECT_EQ(documento(pdf)["intentos"], 1);
}

TEST_F(Indexador, AgotadoQuedaFailedYReintentadoSeIndexa) {
  const std::string id = "a1b2c3d4-0000-4000-8000-000000000004";
  subir_texto(id, texto_de_parrafos(1));
  ok(bd(), "UPDATE lunvare_documentos SET embedding_attempt_count = 5, embedding_error = 'falló antes' WHERE id = ?",
     Json::array({id}));
  esperado(pasada(), 0, 0, 0);
  Json d = documento(id);
  EXPECT_EQ(d["estado"], "failed");
  EXPECT_EQ(d["error"], "No se pudo indexar el documento en 5 intentos. Reintentá.");
  EXPECT_EQ(d["updated_at"], kAhora);

  auto reintento = bd().ejecutar(
      "UPDATE lunvare_documentos SET embedding_status = 'pending', embedding_error = NULL, embedding_attempt_count = 0, "
      "updated_at = ? WHERE id = ? AND embedding_status = 'failed' AND pending_delete = 0",
      Json::array({"2026-03-01T15:00:00.000Z", id}));
  ASSERT_TRUE(reintento);
  ASSERT_EQ(reintento->cambios, 1u);
  esperado(pasada("2026-03-01T15:00:01.000Z"), 1, 1, 1);
  d = documento(id);
  EXPECT_EQ(d["estado"], "indexed");
  EXPECT_EQ(d["intentos"], 1);
  EXPECT_EQ(d["error"], nullptr);
}

// Every live agent's documents, oldest first, whether or not it owns the channel; an
// agent in the recycle bin is left alone.
TEST_F(Indexador, DocumentosDeCadaAgenteVivoElMasViejoPrimero) {
  const std::string papelera = "9a8b7c6d-5e4f-4a3b-9c2d-1e0f9a8b7c6d";
  ok(bd(), "INSERT INTO lunvare_agentes (id, name, cli, created_at, updated_at, deleted_at) VALUES (?1, 'Viejo', 'codex', ?2, ?2, ?2)",
     Json::array({papelera, kAntes}));
  subir_texto("doc-nuevo-del-primero-000000000000", texto_de_parrafos(1), kAgente, "2026-02-03T00:00:00.000Z");
  subir_texto("doc-viejo-del-otro-0000000000000000", texto_de_parrafos(2), kOtroAgente, "2026-02-01T00:00:00.000Z");
  subir_texto("doc-de-la-papelera-0000000000000000", texto_de_parrafos(1), papelera, "2026-01-15T00:00:00.000Z");
  ok(bd(),
     "INSERT INTO lunvare_documentos (id, agente_id, name, local_path, mime_type, size, embedding_status, "
     "embedding_chunks, created_at, updated_at) VALUES ('indexado-en-papelera', ?1, 'a.txt', 'x', 'text/plain', 1, "
     "'indexed', 1, ?2, ?2)",
     Json::array({papelera, kAntes}));
  ok(bd(), "INSERT INTO lunvare_documento_chunks (documento_id, chunk_index, chunk_text, created_at) VALUES "
           "('indexado-en-papelera', 0, 'sin vector', ?)",
     Json::array({kAntes}));

  const std::uint64_t dos = chunking::partir_en_trozos(texto_de_parrafos(2)).size();
  esperado(pasada(), 1, dos, dos);
  EXPECT_EQ(documento("doc-viejo-del-otro-0000000000000000")["estado"], "indexed");
  EXPECT_EQ(documento("doc-nuevo-del-primero-000000000000")["estado"], "pending");
  esperado(pasada(), 1, 1, 1);
  EXPECT_EQ(documento("doc-nuevo-del-primero-000000000000")["estado"], "indexed");
  esperado(pasada(), 0, 0, 0);
  EXPECT_EQ(documento("doc-de-la-papelera-0000000000000000")["estado"], "pending");
  EXPECT_EQ(documento("doc-de-la-papelera-0000000000000000")["intentos"], 0);
  EXPECT_EQ(vectores("indexado-en-papelera"), 0);
}

// What a failure of one document records, and what ends the pass instead.
TEST_F(Indexador, FallosDelDocumentoYFallosDeLaPasada) {
  const std::string id = "a1b2c3d4-0000-4000-8000-000000000005";
  const std::string ruta = subir_texto(id, texto_de_parrafos(1));

  servicios_.leer_clave = [] { return plataforma::Resultado<reposo::ClaveReposo>(plataforma::fallo("sin servicio")); };
  esperado(pasada(), 1, 0, 0);
  EXPECT_EQ(documento(id)["error"], "llavero: sin servicio");
  EXPECT_EQ(documento(id)["intentos"], 1);

  servicios_.leer_clave = [] { return plataforma::Resultado<reposo::ClaveReposo>(reposo::ClaveReposo(std::string(64, 'f'), {})); };
  esperado(pasada(), 1, 0, 0);
  const std::string otra_clave = documento(id)["error"].get<std::string>();
  EXPECT_FALSE(otra_clave.empty());
  servicios_.leer_clave = [] { return plataforma::Resultado<reposo::ClaveReposo>(reposo::ClaveReposo(std::string(kClave), {})); };
  std::filesystem::remove(ruta);
  esperado(pasada(), 1, 0, 0);
  EXPECT_NE(documento(id)["error"], otra_clave);
  EXPECT_EQ(documento(id)["estado"], "pending");
  EXPECT_EQ(documento(id)["intentos"], 3);

  // Deleted by the front end while its text was being read: storing the chunks breaks
  // the foreign key, the pass fails with the transaction's text and logs nothing for
  // the document.
  const std::string borrado = "a1b2c3d4-0000-4000-8000-000000000006";
  subir_texto(borrado, texto_de_parrafos(1), kAgente, "2025-12-31T00:00:00.000Z");
  servicios_.extraer = [&](plataforma::VistaBytes, std::string_view, std::string_view) {
    auto r = bd().ejecutar("DELETE FROM lunvare_documentos WHERE id = ?", Json::array({borrado}));
    EXPECT_TRUE(r);
    return rag::TextoDocumento(std::string("Un texto que ya no tiene dónde quedar."));
  };
  auto r = pasada();
  ASSERT_FALSE(r);
  EXPECT_EQ(r.error().rfind("trozo 0: ", 0), 0u) << r.error();
  EXPECT_TRUE(documento(borrado).is_null());
  EXPECT_EQ(bitacora().find(bitacora::redactar(borrado)), std::string::npos);
}

TEST_F(Indexador, SinModeloLosTrozosEsperanYUnFalloDeEmbeddingsSeReintenta) {
  const std::string id = "a1b2c3d4-0000-4000-8000-000000000007";
  subir_texto(id, texto_de_trozos(34));
  embeddings_.listo = false;
  esperado(pasada(), 1, 34, 0);
  esperado(pasada(), 0, 0, 0);
  EXPECT_EQ(embeddings_.descargas, 2);  // every pass that found chunks asked for the download
  EXPECT_TRUE(embeddings_.lotes.empty());

  embeddings_.listo = true;
  embeddings_.fallo = "el sidecar de embeddings no contestó a tiempo";
  auto r = pasada();
  ASSERT_FALSE(r);
  EXPECT_EQ(r.error(), "el sidecar de embeddings no contestó a tiempo");
  EXPECT_EQ(vectores(id), 0);
  embeddings_.fallo.reset();
  esperado(pasada(), 0, 0, 32);
  esperado(pasada(), 0, 0, 2);
  EXPECT_EQ(vectores(id), 34);
}

// One turn of the loop: its pause, and the log line of a failed pass.
TEST_F(Indexador, LaVueltaEligeLaPausaYRegistraElFallo) {
  EXPECT_EQ(rag::vuelta_indexador(bd(), servicios_), rag::kPausaSinTrabajo);
  subir_texto("a1b2c3d4-0000-4000-8000-000000000008", texto_de_parrafos(1));
  embeddings_.fallo = "el sidecar de embeddings murió";
  EXPECT_EQ(rag::vuelta_indexador(bd(), servicios_), rag::kPausaTrasFallo);
  EXPECT_NE(bitacora().find("evento=\"indexador_falla\" motivo=\"el sidecar de embeddings murió\""), std::string::npos)
      << bitacora();
  embeddings_.fallo.reset();
  EXPECT_EQ(rag::vuelta_indexador(bd(), servicios_), rag::kPausaConTrabajo);
  EXPECT_EQ(rag::kPausaConTrabajo.count(), 250);
  EXPECT_EQ(rag::kPausaSinTrabajo.count(), 3000);
  EXPECT_EQ(rag::kPausaTrasFallo.count(), 15000);
}

int hilos_llamados(const std::string& nombre) {
  int n = 0;
  DIR* d = opendir("/proc/self/task");
  if (d == nullptr) return -1;
  while (dirent* e = readdir(d)) {
    if (e->d_name[0] == '.') continue;
    std::ifstream comm(std::string("/proc/self/task/") + e->d_name + "/comm");
    std::string linea;
    std::getline(comm, linea);
    if (linea == nombre) ++n;
  }
  closedir(d);
  return n;
}

// Where the indexer thread of the test below waits between its passes. Once the test
// has seen what it checks, the thread is parked here for good, so it touches nothing
// the test then frees (its database, its folders, the log) nor anything the process
// tears down at exit. Never freed itself: the parked thread waits on it until the end.
struct Aparcadero {
  std::mutex mutex;  // guards parar and parado
  std::condition_variable cambio;
  bool parar = false;
  bool parado = false;

  void esperar(std::chrono::milliseconds pausa) {
    std::unique_lock<std::mutex> l(mutex);
    if (!cambio.wait_for(l, pausa, [this] { return parar; })) return;
    parado = true;
    cambio.notify_all();
    cambio.wait(l, [] { return false; });
  }
  // Answers once the thread is parked, after the pass it may be in.
  void aparcar() {
    std::unique_lock<std::mutex> l(mutex);
    parar = true;
    cambio.notify_all();
    cambio.wait(l, [this] { return parado; });
  }
};

// The thread: started once whatever the later calls, it indexes on its own. The
// product never stops it; the test parks it before its database goes.
TEST_F(Indexador, UnSoloHiloQueIndexaPorSuCuenta) {
  static Aparcadero* const aparcadero = new Aparcadero;
  auto propia = base_migrada::base_completa(filas_prueba::migraciones());
  ASSERT_TRUE(propia) << propia.error();
  EmbeddingsFalsos falsos;
  std::shared_ptr<tl_db::Db> compartida(&propia->bd(), [](tl_db::Db*) {});
  ok(*compartida, "INSERT INTO lunvare_agentes (id, name, cli, created_at, updated_at) VALUES (?1, 'Ana', 'claude', ?2, ?2)",
     Json::array({kAgente, kAntes}));
  ok(*compartida,
     "INSERT INTO lunvare_documentos (id, agente_id, name, local_path, mime_type, size, created_at, updated_at) "
     "VALUES ('doc-del-hilo', ?1, 'a.txt', '/no/esta', 'text/plain', 1, ?2, ?2)",
     Json::array({kAgente, kAntes}));
  rag::ServiciosIndexador s;
  s.embeddings = falsos.servicio();
  s.leer_clave = servicios_.leer_clave;
  s.extraer = [](plataforma::VistaBytes, std::string_view, std::string_view) {
    return rag::TextoDocumento(std::string("Abrimos todos los días."));
  };
  s.esperar = [](std::chrono::milliseconds) { aparcadero->esperar(std::chrono::milliseconds(20)); };
  EXPECT_TRUE(rag::arrancar_indexador(compartida, s));
  EXPECT_FALSE(rag::arrancar_indexador(compartida, s));
  rag::paso_del_indexador(s)(compartida);
  // The file is missing: a recorded failure each pass until the fifth.
  for (int i = 0; i < 500; ++i) {
    if (filas(*compartida, "SELECT embedding_status FROM lunvare_documentos")[0]["embedding_status"] == "failed") break;
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
  EXPECT_EQ(filas(*compartida, "SELECT embedding_status, embedding_attempt_count FROM lunvare_documentos")[0],
            (Json{{"embedding_status", "failed"}, {"embedding_attempt_count", 5}}));
  EXPECT_EQ(hilos_llamados("tl-indexador"), 1);
  aparcadero->aparcar();
}

}  // namespace
