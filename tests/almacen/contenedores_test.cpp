/*
 * Runs the container functions against real files: saving, reading, deleting and listing in
 * documentos and medios, then the start-up pass that seals plaintext, the names of temporaries,
 * the JSON report and the path check. The fixture points HOME at its own folder before each test
 * body, and the data folder is found through HOME, so that step has to come before the calls. A
 * test builds a state with guardar, or with raw writes and links that go round it, then compares
 * exact error texts and the bytes left on disk. Saves, reads and the pass take their key as an
 * argument; deleting and listing need none.
 */
#include "almacen/contenedores.h"

#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <string>
#include <vector>

#include "herramientas/archivos_raros.h"
#include "herramientas/carpeta_temporal.h"

using herramientas::CarpetaTemporal;
using herramientas::leer_todo;
using herramientas::escribir_todo;

namespace {

namespace fs = std::filesystem;
using contenedores::kDocumentos;
using contenedores::kMedios;

const std::string kClave = "000102030405060708090a0b0c0d0e0f101112131415161718191a1b1c1d1e1f";
// Differs from kClave in the first two digits alone, so a key that is nearly right must be refused
// too.
const std::string kOtraClave = "ff0102030405060708090a0b0c0d0e0f101112131415161718191a1b1c1d1e1f";
// The length is given because the sixth byte is zero: built from the literal alone, the string
// would stop after five bytes.
const std::string kCabecera("\x8B\x54\x4C\x52\x50\x00\x1A\x01", 8);

// In a call such as vista("x") the temporary string lives until the end of the full expression,
// long enough for the guardar call around it. Do not keep the view in a variable.
reposo::VistaBytes vista(const std::string& s) { return reposo::como_bytes(s); }
std::string texto(const reposo::Bytes& b) { return {b.begin(), b.end()}; }

// Every test gets its own HOME, so the data folder is a fresh temporary folder.
class Contenedores : public ::testing::Test {
 protected:
  // The last argument makes setenv overwrite the HOME of the test before, whose folder is already
  // gone.
  void SetUp() override { ::setenv("HOME", home_.ruta().c_str(), 1); }
  fs::path datos() const { return home_ / "Library/Application Support/com.brenu.tovikLunvare"; }
  // Joins the parts without normalising them, so "." and ".." reach the functions as written. An
  // empty nombre gives the container folder with a trailing slash.
  fs::path en(std::string_view contenedor, const std::string& nombre) const {
    return datos() / std::string(contenedor) / nombre;
  }
  CarpetaTemporal home_;
};

TEST_F(Contenedores, NombresRechazadosNoCreanNada) {
  // The name with a zero byte is built with its length; the bare literal would end at the zero and
  // try the name "a" instead.
  const std::string malos[] = {
      "", "/", "a/b", "\\", "a\\b", std::string("a\0b", 3), ".", "..",
      "\xff\xfe.pdf",      // not UTF-8
      ".a.pdf.7b-4242",    // the atomic writer's temporary form
  };
  for (const auto& nombre : malos) {
    auto r = contenedores::guardar(kDocumentos, nombre, vista("x"), kClave);
    ASSERT_FALSE(r) << nombre;
    EXPECT_EQ(r.error(), "nombre de archivo inválido: " + nombre);
  }
  // The name is checked before any folder is made, so a run of refusals leaves no data folder
  // behind.
  EXPECT_FALSE(fs::exists(datos()));

  auto r = contenedores::guardar("otros", "a.pdf", vista("x"), kClave);
  ASSERT_FALSE(r);
  EXPECT_EQ(r.error(), "contenedor desconocido: otros");

  // Near misses of the refused names: "..a" is not "..", ".oculto" has a leading dot but no .7b-
  // ending, and "a.7b-x" has neither the leading dot nor digits after the mark.
  for (const std::string bueno : {"..a", ".oculto", "a.pdf", "ñandú 1.txt", "a.7b-x"})
    EXPECT_TRUE(contenedores::guardar(kDocumentos, bueno, vista("x"), kClave)) << bueno;
}

TEST_F(Contenedores, GuardarSellaYReemplazaConLaMismaRuta) {
  auto r1 = contenedores::guardar(kDocumentos, "a.pdf", vista("primera"), kClave);
  ASSERT_TRUE(r1) << r1.error();
  EXPECT_EQ(*r1, en(kDocumentos, "a.pdf").string());
  std::string disco = leer_todo(*r1);
  EXPECT_EQ(disco.substr(0, 8), kCabecera);
  // The envelope adds a fixed 36 bytes, the same figure techo_en_disco adds to a ceiling: the 7
  // bytes of "primera" take 43 on disk.
  EXPECT_EQ(disco.size(), 7u + 36u);
  EXPECT_EQ(disco.find("primera"), std::string::npos);

  auto r2 = contenedores::guardar(kDocumentos, "a.pdf", vista("segunda vez"), kClave);
  ASSERT_TRUE(r2);
  EXPECT_EQ(*r2, *r1);
  auto leido = contenedores::leer(kDocumentos, *r2, kClave);
  ASSERT_TRUE(leido) << leido.error();
  EXPECT_EQ(texto(*leido), "segunda vez");
  // Nothing but the file itself is left in the folder.
  EXPECT_EQ(std::distance(fs::directory_iterator(en(kDocumentos, "")), fs::directory_iterator()), 1);
}

TEST_F(Contenedores, UnNombreQueCabeEnElDiscoSeGuarda) {
  // 255 bytes is the most a folder entry takes; the temporary must not add to it.
  std::string largo = std::string(251, 'a') + ".pdf";
  // The limit is in bytes, not letters. Each ñ takes two in UTF-8, so the loop ends at 127 of
  // them, 254 bytes, while largo fills all 255.
  std::string ancho;
  while (ancho.size() + 2 <= 255) ancho += "ñ";
  for (const std::string& nombre : {largo, ancho}) {
    auto r = contenedores::guardar(kDocumentos, nombre, vista("contenido"), kClave);
    ASSERT_TRUE(r) << nombre.size() << ": " << r.error();
    auto leido = contenedores::leer(kDocumentos, *r, kClave);
    ASSERT_TRUE(leido) << leido.error();
    EXPECT_EQ(texto(*leido), "contenido");
  }
  EXPECT_EQ(std::distance(fs::directory_iterator(en(kDocumentos, "")), fs::directory_iterator()), 2);
  // One byte more does not fit the folder: the system's refusal, and nothing left.
  auto r = contenedores::guardar(kDocumentos, largo + "x", vista("contenido"), kClave);
  ASSERT_FALSE(r);
  EXPECT_NE(r.error().find("File name too long"), std::string::npos) << r.error();
  EXPECT_EQ(std::distance(fs::directory_iterator(en(kDocumentos, "")), fs::directory_iterator()), 2);
}

TEST_F(Contenedores, UnCeroEnLaRutaNoLlegaAlArchivoDeAntes) {
  auto a = contenedores::guardar(kDocumentos, "b.pdf", vista("contenido"), kClave);
  ASSERT_TRUE(a);
  // System calls that take a C string stop at the zero byte, so without the name check this path
  // would read or delete b.pdf itself.
  const std::string con_cero = *a + std::string("\0zz", 3);
  auto leido = contenedores::leer(kDocumentos, con_cero, kClave);
  ASSERT_FALSE(leido);
  EXPECT_EQ(leido.error(), "nombre de archivo inválido: " + con_cero);
  auto borrado = contenedores::lunvare_fs_borrar(kDocumentos, con_cero);
  ASSERT_FALSE(borrado);
  EXPECT_EQ(borrado.error(), "nombre de archivo inválido: " + con_cero);
  EXPECT_TRUE(fs::exists(*a));
}

TEST_F(Contenedores, LecturasRechazadas) {
  auto guardado = contenedores::guardar(kDocumentos, "a.pdf", vista("contenido"), kClave);
  ASSERT_TRUE(guardado);
  fs::create_directories(en(kDocumentos, "sub"));
  // The copy exists and is readable, so its refusal below comes from the path check and not from a
  // missing file: a container holds direct children, not subfolders.
  fs::copy_file(*guardado, en(kDocumentos, "sub") / "a.pdf");

  // Paths are compared as written, not resolved. documentos/../documentos/a.pdf leads to the saved
  // file and is still refused as outside, while documentos/.. has the right parent and is refused
  // for its last part, as a bad name. The missing file passes both checks and gets the system's
  // own error.
  struct Caso {
    std::string contenedor, ruta, error;
  } casos[] = {
      {"medios", *guardado, "ruta fuera del contenedor medios: " + *guardado},
      {"documentos", (en(kDocumentos, "sub") / "a.pdf").string(),
       "ruta fuera del contenedor documentos: " + (en(kDocumentos, "sub") / "a.pdf").string()},
      {"documentos", "a.pdf", "ruta fuera del contenedor documentos: a.pdf"},
      {"documentos", en(kDocumentos, "").string(),
       "ruta fuera del contenedor documentos: " + en(kDocumentos, "").string()},
      {"documentos", (en(kDocumentos, "..") / "documentos" / "a.pdf").string(),
       "ruta fuera del contenedor documentos: " +
           (en(kDocumentos, "..") / "documentos" / "a.pdf").string()},
      {"documentos", en(kDocumentos, "..").string(),
       "nombre de archivo inválido: " + en(kDocumentos, "..").string()},
      {"documentos", en(kDocumentos, "falta.pdf").string(), "No such file or directory"},
      {"otros", *guardado, "contenedor desconocido: otros"},
  };
  for (const auto& c : casos) {
    auto r = contenedores::leer(c.contenedor, c.ruta, kClave);
    ASSERT_FALSE(r) << c.ruta;
    EXPECT_EQ(r.error(), c.error);
  }

  // Moved on disk to another name, or read under another key: the envelope refuses.
  fs::rename(*guardado, en(kDocumentos, "b.pdf"));
  // One text serves a moved file and a wrong key: the file's name takes part in opening the
  // envelope just as the key does, and a failed opening does not tell which of them was wrong.
  const std::string no_abre =
      "el sobre de reposo no abre: clave equivocada, alterado o de otro archivo";
  EXPECT_EQ(contenedores::leer(kDocumentos, en(kDocumentos, "b.pdf").string(), kClave).error(),
            no_abre);
  auto otro = contenedores::guardar(kDocumentos, "c.pdf", vista("c"), kClave);
  EXPECT_EQ(contenedores::leer(kDocumentos, *otro, kOtraClave).error(), no_abre);
  // A plaintext file is not served.
  escribir_todo(en(kDocumentos, "plano.pdf"), "%PDF-1.4 sin sobre");
  EXPECT_EQ(contenedores::leer(kDocumentos, en(kDocumentos, "plano.pdf").string(), kClave).error(),
            "el archivo no está cifrado en reposo (7b): sin sobre");
}

// Only a file that is not there (nor its folder) reads as nothing; one that is there and
// cannot be read now fails, and one that does not open under its name fails for good.
TEST_F(Contenedores, LeerSiEstaSoloCallaLaAusencia) {
  const std::string ruta = en(kMedios, "entrada-5f0a3c9e1b7d2e48a6c0f1d39e8d7c6b.jpg").string();
  // The result has two layers: the outer one tells whether the call worked, the inner one whether
  // there was a file. Here the folder is missing as well; after otra.jpg is saved the same
  // question is asked with the folder in place.
  auto nada = contenedores::leer_si_esta(kMedios, ruta, kClave);
  ASSERT_TRUE(nada) << nada.error();
  EXPECT_FALSE(*nada);
  EXPECT_FALSE(fs::exists(en(kMedios, "")));
  ASSERT_TRUE(contenedores::guardar(kMedios, "otra.jpg", vista("otra"), kClave));
  nada = contenedores::leer_si_esta(kMedios, ruta, kClave);
  ASSERT_TRUE(nada) << nada.error();
  EXPECT_FALSE(*nada);

  ASSERT_TRUE(contenedores::guardar(kMedios, fs::path(ruta).filename().string(), vista("la foto"), kClave));
  auto esta = contenedores::leer_si_esta(kMedios, ruta, kClave);
  // The message calls error() just when esta holds one; the other way to fail here is a success
  // with nothing inside.
  ASSERT_TRUE(esta && *esta) << (esta ? "nada" : esta.error());
  EXPECT_EQ(texto(**esta), "la foto");

  auto otra_clave = contenedores::leer_si_esta(kMedios, ruta, kOtraClave);
  ASSERT_FALSE(otra_clave);
  EXPECT_EQ(otra_clave.error(), "el sobre de reposo no abre: clave equivocada, alterado o de otro archivo");
  EXPECT_TRUE(otra_clave.error().definitivo());

  // The sealed file is set aside rather than saved again, because the lease case below needs it
  // back under the name it was sealed with.
  fs::rename(ruta, ruta + ".aparte");
  fs::create_directories(fs::path(ruta) / "dentro");  // there, and no file of the container
  auto carpeta = contenedores::leer_si_esta(kMedios, ruta, kClave);
  ASSERT_FALSE(carpeta);
  EXPECT_EQ(carpeta.error(), ruta + ": no es un archivo regular: es una carpeta");
  EXPECT_TRUE(carpeta.error().definitivo());
  // The folder has to go first, since a file cannot be renamed over a directory.
  fs::remove_all(ruta);
  fs::rename(ruta + ".aparte", ruta);
  {
    auto reparar = herramientas::arrendado(ruta);  // there, and unreadable now
    auto ahora_no = contenedores::leer_si_esta(kMedios, ruta, kClave);
    // Undone before the assertions: a failing ASSERT returns from the test at once and would skip
    // this call.
    reparar();
    ASSERT_FALSE(ahora_no);
    EXPECT_EQ(ahora_no.error(), "Resource temporarily unavailable");
    // The system's answer is one that may change on a later try, so this error is not final,
    // unlike the wrong key and the folder above.
    EXPECT_FALSE(ahora_no.error().definitivo());
  }

  fs::rename(en(kMedios, ""), datos() / "medios.aparte");
  escribir_todo(datos() / "medios", "no soy una carpeta");
  auto no_carpeta = contenedores::leer_si_esta(kMedios, ruta, kClave);
  ASSERT_FALSE(no_carpeta);
  EXPECT_EQ(no_carpeta.error(), "el contenedor medios (" + (datos() / "medios").string() + ") no es una carpeta");
  // The fault lies with the container folder and not with the file asked for, so the error is not
  // final either.
  EXPECT_FALSE(no_carpeta.error().definitivo());
  // medios is still a plain file at this point, yet the answer is about the path: the path check
  // runs before the folder is looked at.
  EXPECT_EQ(contenedores::leer_si_esta(kMedios, "medios/x.jpg", kClave).error(),
            "ruta fuera del contenedor medios: medios/x.jpg");
}

// Something put in the place of a stored file: every read answers at once, naming the
// path and what stands there (none waits at a FIFO or reads /dev/zero or 8 GiB of a
// sparse file); the start-up pass passes over each, untouched and uncounted, and the
// files beside them are read and sealed as ever.
TEST_F(Contenedores, LoQueNoEsUnArchivoDelContenedorNoSeLeeNiSeSella) {
  using herramientas::Raro;
  // Lies in home_ but outside the data folder, as the target for the links that lead out.
  escribir_todo(home_ / "de-fuera", "un archivo de fuera, en claro");
  ASSERT_TRUE(contenedores::guardar(kMedios, "buena.jpg", vista("la buena"), kClave));
  ASSERT_TRUE(contenedores::guardar(kDocumentos, "bueno.pdf", vista("el bueno"), kClave));
  const struct {
    Raro raro;
    std::string causa;
  } casos[] = {
      {Raro::Fifo, "no es un archivo regular: es una FIFO"},
      {Raro::EnlaceACero, "es un enlace simbólico: no se sigue"},
      {Raro::Disperso8GiB, "pesa 8589934592 bytes, más que el techo de "},
      {Raro::EnlaceRoto, "es un enlace simbólico: no se sigue"},
      {Raro::Carpeta, "no es un archivo regular: es una carpeta"},
      {Raro::Socket, "no es un archivo regular: es un socket"},
      {Raro::EnlaceAFuera, "es un enlace simbólico: no se sigue"},
  };
  // Runs on across both containers, so the numbers follow the order of casos: raro-0 to raro-6
  // land in medios and raro-7 to raro-13 in documentos. The checks after the pass rely on this,
  // with raro-2 as the sparse file and raro-6 as the link to de-fuera, so reordering casos breaks
  // them.
  int n = 0;
  for (std::string_view contenedor : {kMedios, kDocumentos}) {
    for (const auto& c : casos) {
      SCOPED_TRACE(std::string(contenedor) + ": " + herramientas::nombre_de(c.raro));
      const fs::path ruta = en(contenedor, "raro-" + std::to_string(n++) + ".jpg");
      herramientas::poner(c.raro, ruta, home_ / "de-fuera");
      // Opening a FIFO for reading can block until a writer comes. The helper reports that as
      // a_tiempo being false, so the test fails instead of stalling the run.
      auto [a_tiempo, leido] = herramientas::esperar_sin_colgarse(
          ruta, [&] { return contenedores::leer(contenedor, ruta.string(), kClave); });
      EXPECT_TRUE(a_tiempo) << "the read hung";
      ASSERT_FALSE(leido);
      // The ceiling differs by container, so the sparse file's message is completed here and not
      // in casos.
      const std::string techo = std::to_string(contenedores::techo_en_disco(contenedor));
      EXPECT_EQ(leido.error(), ruta.string() + ": " + c.causa + (c.raro == Raro::Disperso8GiB ? techo : ""));
      EXPECT_TRUE(leido.error().definitivo());
    }
  }
  const auto antes = leer_todo(home_ / "de-fuera");
  escribir_todo(en(kDocumentos, "plano.txt"), "un documento en claro");
  auto [a_tiempo, r] =
      herramientas::esperar_sin_colgarse(en(kMedios, "raro-0.jpg"), [] { return contenedores::convertir_carpetas(kClave); });
  EXPECT_TRUE(a_tiempo) << "the start-up pass hung";
  ASSERT_TRUE(r) << r.error();
  // buena.jpg, bueno.pdf and plano.txt are the three counted, and plano.txt is the one in
  // plaintext. The fourteen odd entries add nothing to either number.
  EXPECT_EQ(r->revisados, 3u);
  EXPECT_EQ(r->convertidos, 1u);
  EXPECT_EQ(leer_todo(home_ / "de-fuera"), antes) << "the file behind a link is not sealed";
  // Checked apart from de-fuera: sealing by renaming a new file over this name would leave the
  // target intact and still destroy the link.
  EXPECT_TRUE(fs::is_symlink(en(kMedios, "raro-6.jpg")));
  EXPECT_EQ(fs::file_size(en(kMedios, "raro-2.jpg")), herramientas::kOchoGiB);
  EXPECT_EQ(texto(*contenedores::leer(kDocumentos, en(kDocumentos, "plano.txt").string(), kClave)),
            "un documento en claro");
  EXPECT_EQ(texto(*contenedores::leer(kMedios, en(kMedios, "buena.jpg").string(), kClave)), "la buena");
}

TEST_F(Contenedores, NadaPorEncimaDelTechoSeGuarda) {
  EXPECT_EQ(contenedores::techo_en_disco(kMedios), contenedores::kTechoMediosBytes + 36);
  EXPECT_EQ(contenedores::techo_en_disco(kDocumentos), contenedores::kTechoDocumentosBytes + 36);
  // The ceiling is inclusive and counts plaintext. 5242880 bytes are saved, take 5242916 on disk
  // and read back; one byte more is refused before a file appears.
  const std::string justo(contenedores::kTechoMediosBytes, 'j');
  auto bien = contenedores::guardar(kMedios, "justo.jpg", vista(justo), kClave);
  ASSERT_TRUE(bien) << bien.error();
  EXPECT_EQ(texto(*contenedores::leer(kMedios, *bien, kClave)), justo);
  auto mal = contenedores::guardar(kMedios, "grande.jpg", vista(justo + "x"), kClave);
  ASSERT_FALSE(mal);
  EXPECT_EQ(mal.error(), "grande.jpg pesa 5242881 bytes, más que el techo de 5242880 del contenedor medios");
  EXPECT_FALSE(fs::exists(en(kMedios, "grande.jpg")));
}

TEST_F(Contenedores, BorrarYListar) {
  auto vacia = contenedores::lunvare_fs_listar(kMedios);
  ASSERT_TRUE(vacia);
  EXPECT_TRUE(vacia->empty());
  EXPECT_FALSE(fs::exists(en(kMedios, "")));

  // Saved out of order, so that the sorted result is not an accident. B.jpg and b.jpg stay apart
  // only on a file system that tells case apart.
  for (const std::string n : {"b.jpg", "B.jpg", "a.jpg", "_x", "Z"})
    ASSERT_TRUE(contenedores::guardar(kMedios, n, vista(n), kClave));
  fs::create_directories(en(kMedios, "carpeta"));
  fs::create_symlink(en(kMedios, "a.jpg"), en(kMedios, "enlace"));
  fs::create_symlink(en(kMedios, "no-existe"), en(kMedios, "roto"));
  auto lista = contenedores::lunvare_fs_listar(kMedios);
  ASSERT_TRUE(lista) << lista.error();
  std::vector<std::string> esperada;
  // The order is by byte value: capitals, then the underscore, then small letters. The directory
  // carpeta and the dangling link roto are left out, while enlace is listed because it leads to a
  // regular file.
  for (const std::string n : {"B.jpg", "Z", "_x", "a.jpg", "b.jpg", "enlace"})
    esperada.push_back(en(kMedios, n).string());
  EXPECT_EQ(*lista, esperada);
  // A listed path is exactly the saved one: it reads back.
  EXPECT_EQ(texto(*contenedores::leer(kMedios, (*lista)[0], kClave)), "B.jpg");

  ASSERT_TRUE(contenedores::lunvare_fs_borrar(kMedios, en(kMedios, "a.jpg").string()));
  EXPECT_FALSE(fs::exists(en(kMedios, "a.jpg")));
  // Deleting a file that is already gone counts as success, so a caller may repeat the request.
  EXPECT_TRUE(contenedores::lunvare_fs_borrar(kMedios, en(kMedios, "a.jpg").string()));  // again

  // The path medios/. stands for the folder itself and is refused as outside it. A real subfolder
  // passes the path check and is stopped by the system's error, so deleting does not turn
  // recursive.
  struct Caso {
    std::string contenedor, ruta, error;
  } rechazos[] = {
      {"documentos", en(kMedios, "b.jpg").string(),
       "ruta fuera del contenedor documentos: " + en(kMedios, "b.jpg").string()},
      {"medios", en(kMedios, ".").string(),
       "ruta fuera del contenedor medios: " + en(kMedios, ".").string()},
      {"medios", en(kMedios, "carpeta").string(), "Is a directory"},
      {"x", "y", "contenedor desconocido: x"},
  };
  for (const auto& c : rechazos) {
    auto r = contenedores::lunvare_fs_borrar(c.contenedor, c.ruta);
    ASSERT_FALSE(r) << c.ruta;
    EXPECT_EQ(r.error(), c.error);
  }
  EXPECT_TRUE(fs::exists(en(kMedios, "b.jpg")));
  EXPECT_TRUE(fs::is_directory(en(kMedios, "carpeta")));
}

TEST_F(Contenedores, UnaCarpetaCambiadaPorUnEnlaceNoSeSigueNiEnElArranque) {
  // What lies behind the link: a file of the person's, outside the data folder, and the
  // other container's files.
  CarpetaTemporal fuera("tl-fuera");
  escribir_todo(fuera / "victima.pdf", "%PDF-1.4 del usuario");
  ASSERT_TRUE(contenedores::guardar(kMedios, "foto.jpg", vista("foto"), kClave));
  struct Caso {
    fs::path destino;
    std::string error;
  };
  // Links to an outside folder, to the other container, to nothing and to a file get the same
  // answer, so the refusal does not depend on where the link leads. The empty path marks the last
  // case, a plain file where the folder should be.
  const Caso casos[] = {
      {fuera.ruta(), "el contenedor documentos (" + datos().string() + "/documentos) es un enlace simbólico: no se sigue"},
      {datos() / "medios", "el contenedor documentos (" + datos().string() + "/documentos) es un enlace simbólico: no se sigue"},
      {fuera / "no-existe", "el contenedor documentos (" + datos().string() + "/documentos) es un enlace simbólico: no se sigue"},
      {fuera / "victima.pdf", "el contenedor documentos (" + datos().string() + "/documentos) es un enlace simbólico: no se sigue"},
      {fs::path(), "el contenedor documentos (" + datos().string() + "/documentos) no es una carpeta"},
  };
  for (const Caso& c : casos) {
    // remove_all deletes a link and not what it points to, so victima.pdf and medios outlive each
    // round.
    fs::remove_all(datos() / "documentos");
    if (c.destino.empty()) {
      escribir_todo(datos() / "documentos", "un archivo en lugar de la carpeta");
    } else {
      fs::create_symlink(c.destino, datos() / "documentos");
    }
    // If the link were followed, dentro would reach the outside victima.pdf in the first case and
    // otro the photo in medios in the second.
    const std::string dentro = en(kDocumentos, "victima.pdf").string();
    const std::string otro = en(kDocumentos, "foto.jpg").string();
    // Generic because the six calls return different types. A call that succeeds yields "(hecho)",
    // which matches no expected error and so fails the comparison below.
    auto error_de = [](const auto& r) { return r ? std::string("(hecho)") : std::string(r.error()); };
    const std::string respuestas[] = {
        error_de(contenedores::guardar(kDocumentos, "nuevo.pdf", vista("nuevo"), kClave)),
        error_de(contenedores::leer(kDocumentos, otro, kClave)),
        error_de(contenedores::lunvare_fs_borrar(kDocumentos, dentro)),
        error_de(contenedores::lunvare_fs_borrar(kDocumentos, otro)),
        error_de(contenedores::lunvare_fs_listar(kDocumentos)),
        error_de(contenedores::convertir_carpetas(kClave)),
    };
    for (const std::string& r : respuestas) EXPECT_EQ(r, c.error) << c.destino;
    // Nothing behind the link was written, sealed or deleted.
    EXPECT_EQ(leer_todo(fuera / "victima.pdf"), "%PDF-1.4 del usuario");
    EXPECT_FALSE(fs::exists(fuera / "nuevo.pdf") || fs::exists(datos() / "medios/nuevo.pdf"));
    EXPECT_EQ(texto(*contenedores::leer(kMedios, en(kMedios, "foto.jpg").string(), kClave)), "foto");
  }
}

// ---------------------------------------------------------------- start-up pass

TEST_F(Contenedores, PasadaSinCarpetasNoCreaNada) {
  // Missing folders count as empty ones: the pass succeeds with zeros and does not make them.
  auto r = contenedores::convertir_carpetas(kClave);
  ASSERT_TRUE(r) << r.error();
  EXPECT_EQ(r->revisados, 0u);
  EXPECT_EQ(r->convertidos, 0u);
  EXPECT_FALSE(fs::exists(datos()));
}

TEST_F(Contenedores, PasadaSellaElTextoPlanoYLaSiguienteNoHaceNada) {
  const std::string pdf = "%PDF-1.4\n" + std::string(1000, 'p');
  // Plaintext has to be written round guardar, so the folder that guardar would have made is made
  // by hand.
  fs::create_directories(en(kMedios, ""));
  escribir_todo(en(kMedios, "plano.pdf"), pdf);
  ASSERT_TRUE(contenedores::guardar(kDocumentos, "ya.pdf", vista("sellado"), kClave));
  const std::string sellado_antes = leer_todo(en(kDocumentos, "ya.pdf"));

  auto r = contenedores::convertir_carpetas(kClave);
  ASSERT_TRUE(r) << r.error();
  // The counts add up both containers: plano.pdf in medios and ya.pdf in documentos, of which the
  // first needed sealing.
  EXPECT_EQ(r->revisados, 2u);
  EXPECT_EQ(r->convertidos, 1u);
  std::string disco = leer_todo(en(kMedios, "plano.pdf"));
  EXPECT_EQ(disco.substr(0, 8), kCabecera);
  EXPECT_EQ(texto(*contenedores::leer(kMedios, en(kMedios, "plano.pdf").string(), kClave)), pdf);
  EXPECT_EQ(leer_todo(en(kDocumentos, "ya.pdf")), sellado_antes);  // sealed files only counted

  // plano.pdf now opens as an envelope, so a repeated pass counts it and leaves its bytes alone.
  // Sealing it twice would make leer return an envelope instead of the document.
  auto otra = contenedores::convertir_carpetas(kClave);
  ASSERT_TRUE(otra);
  EXPECT_EQ(otra->revisados, 2u);
  EXPECT_EQ(otra->convertidos, 0u);
  EXPECT_EQ(leer_todo(en(kMedios, "plano.pdf")), disco);
}

TEST_F(Contenedores, SobreCopiadoBajoOtroNombreParaLaPasada) {
  ASSERT_TRUE(contenedores::guardar(kDocumentos, "a.pdf", vista("contenido"), kClave));
  // The bytes are a good envelope and the key is right; the new name alone keeps it from opening.
  fs::copy_file(en(kDocumentos, "a.pdf"), en(kDocumentos, "copia.pdf"));
  const std::string antes = leer_todo(en(kDocumentos, "copia.pdf"));
  fs::create_directories(en(kMedios, ""));
  // A probe for how far the pass gets: it stays plaintext if the error in documentos stops the
  // work before medios.
  escribir_todo(en(kMedios, "plano.bin"), "texto plano");

  auto r = contenedores::convertir_carpetas(kClave);
  ASSERT_FALSE(r);
  const std::string ruta = en(kDocumentos, "copia.pdf").string();
  EXPECT_EQ(r.error(), ruta +
                           " lleva la marca de cifrado de 7b y no abre bajo su propia identidad "
                           "(documentos/copia.pdf): puede estar alterado, ser el sobre de otro "
                           "archivo o venir de otra clave. No se convierte ni se sirve; sáquelo "
                           "del contenedor.");
  EXPECT_EQ(leer_todo(en(kDocumentos, "copia.pdf")), antes);
  // The pass stopped before medios: its plaintext file is still as it was.
  EXPECT_EQ(leer_todo(en(kMedios, "plano.bin")), "texto plano");
  // A short file that begins like an envelope is plaintext to the pass.
  fs::remove(en(kDocumentos, "copia.pdf"));
  // Header and "abc" make 11 bytes, fewer than the 36 that even an empty envelope takes, so this
  // cannot be one.
  escribir_todo(en(kDocumentos, "corto"), kCabecera + "abc");
  auto bien = contenedores::convertir_carpetas(kClave);
  ASSERT_TRUE(bien) << bien.error();
  // corto and the plano.bin left over from the stopped pass; a.pdf was sealed already.
  EXPECT_EQ(bien->convertidos, 2u);
}

// Returns the pid of a child that has ended and been reaped. The wait matters: until then the
// child is a zombie, and its pid still counts as existing.
pid_t pid_de_un_proceso_terminado() {
  pid_t hijo = ::fork();
  // _exit skips the exit handlers and does not flush the output buffers copied from the parent,
  // which would print test output twice.
  if (hijo == 0) ::_exit(0);
  ::waitpid(hijo, nullptr, 0);
  return hijo;
}

TEST_F(Contenedores, TemporalDeUnProcesoMuertoNoParaLaPasada) {
  ASSERT_TRUE(contenedores::guardar(kDocumentos, "a.pdf", vista("contenido"), kClave));
  // The number at the end of a temporary's name is the pid of its writer, and it decides what the
  // pass does. The three names stand for a writer that has ended, one still running (the parent of
  // this test) and this process.
  const std::string muerto = ".a.pdf.7b-" + std::to_string(pid_de_un_proceso_terminado());
  const std::string vivo = ".b.pdf.7b-" + std::to_string(::getppid());
  const std::string propio = ".c.pdf.7b-" + std::to_string(::getpid());
  // A half-written envelope: carries the header but cannot open.
  for (const auto& n : {muerto, vivo, propio})
    escribir_todo(en(kDocumentos, n), kCabecera + std::string(40, 'x'));

  auto r = contenedores::convertir_carpetas(kClave);
  ASSERT_TRUE(r) << r.error();
  // a.pdf alone is counted. The temporaries are 48 bytes and start with the header, so treated as
  // stored files they would stop the pass with the error that copia.pdf gives above.
  EXPECT_EQ(r->revisados, 1u);
  EXPECT_EQ(r->convertidos, 0u);
  EXPECT_FALSE(fs::exists(en(kDocumentos, muerto)));
  EXPECT_FALSE(fs::exists(en(kDocumentos, propio)));  // nothing of ours is being written yet
  EXPECT_TRUE(fs::exists(en(kDocumentos, vivo)));     // its writer may still be at it
  EXPECT_EQ(leer_todo(en(kDocumentos, vivo)), kCabecera + std::string(40, 'x'));
}

TEST(Temporales, FormaDelNombre) {
  // The form is a dot, a name of at least one byte, .7b- and a pid in digits. "..7b-812" has no
  // name between the dots, and 99999999999 is too large for a pid. When the mark occurs twice the
  // last one counts, so ".a.7b-1.7b-3" gives 3.
  struct Caso {
    std::string nombre;
    bool temporal;
    long pid;
  } casos[] = {
      {".a.pdf.7b-812", true, 812}, {".tmp.7b-1", true, 1},  {"a.pdf.7b-812", false, 0},
      {"..7b-812", false, 0},       {".a.7b-", false, 0},     {".a.7b-12x", false, 0},
      {".a.7b-1.7b-3", true, 3},      {".a.7b-99999999999", false, 0},
  };
  for (const auto& c : casos) {
    long pid = 0;
    EXPECT_EQ(contenedores::es_temporal(c.nombre, pid), c.temporal) << c.nombre;
    // pid is compared just for names that match, so nothing is promised about its value after a
    // refusal.
    if (c.temporal) {
      EXPECT_EQ(pid, c.pid) << c.nombre;
    }
  }
}

TEST(Informe, ContenidoDeE7bReposo) {
  // The first number is revisados and the second convertidos. In the text the keys come out in
  // alphabetical order instead, and the failure form carries the reason but no pid or counts.
  contenedores::Conversion c{3, 1};
  EXPECT_EQ(contenedores::informe_reposo(c).dump(),
            "{\"convertidos\":1,\"pid\":" + std::to_string(::getpid()) +
                ",\"reposo_ok\":true,\"revisados\":3}");
  EXPECT_EQ(contenedores::informe_reposo(plataforma::fallo("roto: ñ")).dump(),
            "{\"motivo\":\"roto: ñ\",\"reposo_ok\":false}");
}

TEST_F(Contenedores, EscribeE7bReposoEnLaCarpetaDeDatos) {
  // This HOME has no data folder yet, so writing the report has to make it.
  contenedores::escribir_informe_reposo(contenedores::Conversion{2, 0});
  EXPECT_EQ(leer_todo(datos() / "e7b_reposo.json"),
            "{\"convertidos\":0,\"pid\":" + std::to_string(::getpid()) +
                ",\"reposo_ok\":true,\"revisados\":2}");
  // Shorter than the report before it, so the comparison would show any tail left from the old
  // text.
  contenedores::escribir_informe_reposo(plataforma::fallo("corto"));
  EXPECT_EQ(leer_todo(datos() / "e7b_reposo.json"), "{\"motivo\":\"corto\",\"reposo_ok\":false}");
  // A folder that cannot be made is ignored, quietly.
  ::setenv("HOME", (home_ / "archivo").c_str(), 1);
  // HOME now names a regular file, under which no folder can be made. There is no result to
  // compare: the test passes if the call returns without throwing.
  escribir_todo(home_ / "archivo", "");
  contenedores::escribir_informe_reposo(plataforma::fallo("x"));
}

TEST(Rutas, EstaDentroComparaComponentes) {
  const fs::path dir = "/d/documentos";
  // Inside means exactly one component below dir. A doubled slash makes no difference between
  // components, but a subfolder's file, dir itself with or without a final slash, and a relative
  // path are all outside. The ".." is compared as a component and not resolved, so a path that
  // leads back to documentos is refused.
  struct Caso {
    fs::path ruta;
    bool dentro;
  } casos[] = {
      {"/d/documentos/a", true},      {"/d//documentos/a", true},  {"/d/documentos/sub/a", false},
      {"/d/documentos", false},       {"/d/documentos/", false},   {"/d/medios/a", false},
      {"/d/documentos/../documentos/a", false}, {"a", false},
  };
  for (const auto& c : casos)
    EXPECT_EQ(contenedores::esta_dentro(c.ruta, dir), c.dentro) << c.ruta;
}

}  // namespace
