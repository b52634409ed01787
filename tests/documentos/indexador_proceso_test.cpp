// Documents end to end: files sealed in the `documentos` container and registered as
// the front end registers them are indexed by the back-end process (the pump harness,
// with the indexer plugged in as the program plugs it) before any channel is linked,
// with vectors from the stand-in of embed.mjs; once linked, a customer's question is
// answered by a fake claude whose prompt carries the fragments, nearest first.
#include <stdlib.h>

#include "herramientas/banco_bombeo.h"
#include "almacen/contenedores.h"
#include "documentos/pdf_hostiles.h"
#include "plataforma/directorio.h"
#include "zip_prueba.h"

namespace {

using namespace banco_bombeo;

class DocumentosProceso : public BombeoProceso {
 protected:
  void SetUp() override {
    BombeoProceso::SetUp();
    const char* h = std::getenv("HOME");
    home_previo_ = h != nullptr ? std::optional<std::string>(h) : std::nullopt;
    // The files are sealed into the same data folder the process reads.
    ::setenv("HOME", home_.c_str(), 1);
    ASSERT_EQ(fs::weakly_canonical(plataforma::directorio_diagnostico()), fs::weakly_canonical(datos_));
    fs::create_directories(home_ / "bin");
    fs::copy_file(fs::path(std::getenv("TL_RAIZ")) / "tests/motor/falsos/claude", home_ / "bin" / "claude");
    fs::permissions(home_ / "bin" / "claude", fs::perms::owner_all);
    // Each generation run records its prompt in $HOME/bin/ultimo.entrada.
    std::ofstream(home_ / "bin" / "control")
        << "if [ \"$1\" = auth ]; then SALIDA='{\"loggedIn\":true}'; elif [ \"$1\" = --version ]; then "
           "SALIDA='1.0.0'; else REGISTRO=\"$dir/ultimo\"; SALIDA='El envío sale 500 pesos.'; fi\n";
    fs::create_directories(home_ / "modelos");
    std::ofstream(home_ / "modelos" / "modo") << "normal\n";
  }
  void TearDown() override {
    BombeoProceso::TearDown();
    if (home_previo_) ::setenv("HOME", home_previo_->c_str(), 1);
    else ::unsetenv("HOME");
  }

  // What the documents panel does: the sealed copy, then the 'pending' row.
  void subir(const std::string& id, const std::string& nombre, const std::string& tipo, const std::string& bytes,
             const std::string& creado) {
    const std::string extension = nombre.substr(nombre.rfind('.'));
    auto ruta = contenedores::guardar(
        "documentos", id + extension,
        plataforma::VistaBytes(reinterpret_cast<const std::uint8_t*>(bytes.data()), bytes.size()), kClave);
    ASSERT_TRUE(ruta) << ruta.error();
    ASSERT_TRUE(bd_->ejecutar(
        "INSERT INTO lunvare_documentos (id, agente_id, name, local_path, mime_type, size, embedding_status, "
        "embedding_attempt_count, content_sha256, pending_delete, created_at, updated_at) "
        "VALUES (?, ?, ?, ?, ?, ?, 'pending', 0, ?, 0, ?, ?)",
        {id, kAgente, nombre, *ruta, tipo, bytes.size(), std::string(63, '0') + id.back(), creado, creado}));
  }
  void arrancar_con(const std::vector<std::pair<std::string, std::string>>& mas = {}) {
    std::vector<std::pair<std::string, std::string>> entorno = {
        {"PATH", (home_ / "bin").string() + ":/usr/bin:/bin"},
        {"TL_EMBED_FALSO", (fs::path(std::getenv("TL_RAIZ")) / "tests/documentos/embed_falso.mjs").string()},
        {"TL_EMBED_MODELOS", (home_ / "modelos").string()}};
    entorno.insert(entorno.end(), mas.begin(), mas.end());
    arrancar(true, entorno);
  }

  std::optional<std::string> home_previo_;
};

TEST_F(DocumentosProceso, UnDocxSubidoSeIndexaYLaRespuestaLlevaSusFragmentos) {
  ASSERT_TRUE(bd_->ejecutar("INSERT INTO lunvare_agentes (id, name, cli, created_at, updated_at) VALUES (?, 'Uno', "
                            "'claude', ?, ?)",
                            {kAgente, kAhora, kAhora}));
  const std::string horario = "Abrimos de lunes a viernes de 9 a 18 horas y los sábados de 10 a 14.";
  std::string envios = "Envíos a domicilio: dentro de la ciudad el envío sale 500 pesos y llega en el día.";
  for (int i = 0; i < 6; ++i) envios += " Los pedidos del sábado salen el lunes a primera hora.";
  subir("doc-horario-0000000000000000000001", "Horario.docx",
        "application/vnd.openxmlformats-officedocument.wordprocessingml.document",
        zip_prueba::armar_docx(zip_prueba::parrafo(horario)), "2026-12-15T20:00:00.000Z");
  subir("doc-envios-00000000000000000000002", "Envios.txt", "text/plain", envios, "2026-12-15T20:01:00.000Z");

  // No channel linked yet: the documents are indexed all the same.
  guion(Json::array());
  arrancar_con();
  ASSERT_TRUE(esperar([&] { return contar("SELECT count(*) AS n FROM lunvare_documento_vectores") == 2; }, 60000ms))
      << leer(datos_ / "e7c_bitacora.log");
  EXPECT_EQ(contar("SELECT count(*) AS n FROM lunvare_documentos WHERE embedding_status = 'indexed' "
                   "AND embedding_chunks = 1 AND embedding_attempt_count = 1"),
            2);
  const Json trozos = *bd_->consultar("SELECT chunk_text FROM lunvare_documento_chunks ORDER BY id");
  ASSERT_EQ(trozos.size(), 2u);
  EXPECT_EQ(trozos[0]["chunk_text"], horario);
  parar();

  // Linked: a customer's question. The stand-in's vectors score by text length, so the
  // longer chunk ranks first although its document came second.
  ASSERT_TRUE(bd_->ejecutar("INSERT INTO lunvare_canal (id, agente_id, created_at, updated_at) VALUES ('local', ?, ?, ?)",
                            {kAgente, kAhora, kAhora}));
  guion(Json::array({mensaje("3EB0A1B2C3D4E5F60718", {{"conversation", "¿cuánto sale el envío?"}})}));
  arrancar_con({{"TL_TURNOS_ACELERA", "100"}});
  ASSERT_TRUE(esperar([&] { return contar("SELECT count(*) AS n FROM lunvare_outbox WHERE estado = 'sent'") == 1; },
                      60000ms))
      << leer(datos_ / "e7c_bitacora.log");
  const std::string prompt = leer(home_ / "bin" / "ultimo.entrada");
  const auto de_envios = prompt.find("### Envios.txt (parte 1)\n" + envios);
  const auto de_horario = prompt.find("### Horario.docx (parte 1)\n" + horario);
  ASSERT_NE(de_envios, std::string::npos) << prompt;
  ASSERT_NE(de_horario, std::string::npos) << prompt;
  EXPECT_LT(de_envios, de_horario) << prompt;
  const std::string bitacora = leer(datos_ / "e7c_bitacora.log");
  EXPECT_EQ(bitacora.find("rag_consulta_falla"), std::string::npos) << bitacora;
  EXPECT_EQ(bitacora.find("indexador_falla"), std::string::npos) << bitacora;
}

// Ten thousand pages inheriting one font dictionary of a hundred thousand entries (4
// MB), then a PDF past a bound of the reader's work, then a text file: the running
// indexer reads the first whole, records the second's failure at its first attempt
// and indexes the text file behind it; after a restart the failed PDF is not tried
// again, and a file uploaded meanwhile is indexed.
TEST_F(DocumentosProceso, UnPdfQuePasaElTrabajoFallaSoloYLosDemasSeIndexan) {
  ASSERT_TRUE(bd_->ejecutar("INSERT INTO lunvare_agentes (id, name, cli, created_at, updated_at) VALUES (?, 'Uno', "
                            "'claude', ?, ?)",
                            {kAgente, kAhora, kAhora}));
  subir("doc-paginas-00000000000000000000004", "Paginas.pdf", "application/pdf",
        prueba_pdf::fuentes_compartidas(10000, 100000), "2026-12-15T19:59:00.000Z");
  subir("doc-catalogo-0000000000000000000001", "Catalogo.pdf", "application/pdf",
        prueba_pdf::formas_compartidas(2000, 10000), "2026-12-15T20:00:00.000Z");
  subir("doc-horario-00000000000000000000002", "Horario.txt", "text/plain",
        "Abrimos de lunes a viernes de 9 a 18 horas y los sábados de 10 a 14.", "2026-12-15T20:01:00.000Z");
  auto estado = [&](const std::string& id) {
    const Json f = *bd_->consultar(
        "SELECT embedding_status AS estado, embedding_attempt_count AS intentos, embedding_error AS error "
        "FROM lunvare_documentos WHERE id = ?",
        {id});
    return f.empty() ? Json() : f[0];
  };

  guion(Json::array());
  arrancar_con();
  ASSERT_TRUE(esperar([&] { return estado("doc-horario-00000000000000000000002")["estado"] == "indexed"; }, 60000ms))
      << leer(datos_ / "e7c_bitacora.log");
  EXPECT_EQ(estado("doc-paginas-00000000000000000000004"), (Json{{"estado", "indexed"}, {"intentos", 1}, {"error", nullptr}}));
  const Json paginas = *bd_->consultar(
      "SELECT group_concat(c.chunk_text, ' ') AS texto FROM (SELECT chunk_text FROM lunvare_documento_chunks c "
      "JOIN lunvare_documentos d ON d.id = c.documento_id WHERE d.name = 'Paginas.pdf' ORDER BY c.chunk_index) c");
  ASSERT_TRUE(paginas.size() == 1 && paginas[0]["texto"].is_string()) << paginas.dump();
  for (const char* pagina : {"Página 2", "Página 5000", "Página 10000"})
    EXPECT_NE(paginas[0]["texto"].get<std::string>().find(pagina), std::string::npos) << pagina;
  EXPECT_EQ(estado("doc-catalogo-0000000000000000000001"),
            (Json{{"estado", "failed"},
                  {"intentos", 1},
                  {"error",
                   "El archivo está dañado y no se pudo abrir: leerlo pide más de 16777216 pasos de trabajo, el "
                   "máximo para un documento (suele pasar con archivos dañados o hechos para trabar al lector)"}}));
  parar();

  subir("doc-envios-00000000000000000000003", "Envios.txt", "text/plain",
        "Envíos a domicilio: dentro de la ciudad el envío sale 500 pesos y llega en el día.",
        "2026-12-15T20:02:00.000Z");
  arrancar_con();
  ASSERT_TRUE(esperar([&] { return estado("doc-envios-00000000000000000000003")["estado"] == "indexed"; }, 60000ms))
      << leer(datos_ / "e7c_bitacora.log");
  EXPECT_EQ(estado("doc-catalogo-0000000000000000000001")["intentos"], 1);
  EXPECT_EQ(estado("doc-catalogo-0000000000000000000001")["estado"], "failed");
  EXPECT_EQ(bd_->consultar("SELECT count(*) AS n FROM lunvare_documento_chunks c JOIN lunvare_documentos d "
                           "ON d.id = c.documento_id WHERE d.name = 'Catalogo.pdf'")
                ->at(0)["n"],
            0);
}

}  // namespace
