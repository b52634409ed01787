/*
 * Makes sure one recognition language file is in a folder and is the expected one, judged by size
 * and SHA-256. An install starts from the file already in place, then tries the system package's
 * copy, and runs curl only when neither matches. A download has to pass its checks in compressed
 * form, unpack under a cap and pass again unpacked before anything is written under the final
 * name. Both sources end in the same atomic write and the same re-check. The language index
 * selects the table row, the code and the file name alike, so those mappings have to stay in step.
 * Failures come back as `ErrorOcr` values.
 */
#include "documentos/ocr_idioma.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#include <zlib.h>

#include <algorithm>
#include <cerrno>
#include <climits>
#include <system_error>

#include "documentos/ocr_ajustes.h"
#include "documentos/ocr_tubos.h"
#include "plataforma/descriptores.h"
#include "plataforma/directorio.h"
#include "plataforma/proceso.h"
#include "plataforma/utf8.h"

namespace ocr {
namespace fs = std::filesystem;

namespace {

// These texts end up in `IdiomaIncorrecto::que`, next to the expected and received values. For the
// gzip step those two are "gzip válido" and the decoder's error, not sizes or digests.
constexpr const char* kPasoTamano = "tamaño del archivo descargado";
constexpr const char* kPasoHuella = "huella del archivo descargado";
constexpr const char* kPasoGzip = "el archivo comprimido no se pudo abrir";
constexpr const char* kPasoDescomprimido = "huella del modelo descomprimido";

// Wraps an error so that one `return falla(...)` fits functions with different success types; each
// error struct converts to the variant on the way in.
std::unexpected<ErrorOcr> falla(ErrorOcr e) { return std::unexpected<ErrorOcr>(std::move(e)); }

// Uppercase hex is refused because `coincide` compares digests as plain text. An empty string
// fails on its length, which is how a digest that was not fixed is recognised.
bool es_huella(std::string_view h) {
  return h.size() == 64 &&
         std::all_of(h.begin(), h.end(), [](char c) { return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f'); });
}

// The `error_code` overload keeps a failed removal from throwing; a file that is not there is no
// error either.
void borrar(const fs::path& ruta) {
  std::error_code ignorado;
  fs::remove(ruta, ignorado);
}

// The whole file; the failure is the system's text alone.
std::expected<plataforma::Bytes, std::string> leer_archivo(const fs::path& ruta) {
  // Close-on-exec keeps this descriptor out of child processes started meanwhile, such as curl.
  const int fd = ::open(ruta.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) return std::unexpected(plataforma::texto_errno(errno));
  plataforma::Descriptor d(fd);
  plataforma::Bytes datos;
  struct stat st {};
  // The size only reserves memory. The end of the file is decided by `read` returning 0, so a file
  // that changes size in between is still read to its end.
  if (::fstat(fd, &st) == 0 && st.st_size > 0) datos.reserve(static_cast<std::size_t>(st.st_size));
  std::uint8_t trozo[65536];
  for (;;) {
    const ssize_t n = ::read(fd, trozo, sizeof trozo);
    // A signal that interrupts the read before it delivers data is no failure; the same read is
    // tried again.
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) return std::unexpected(plataforma::texto_errno(errno));
    if (n == 0) return datos;
    datos.insert(datos.end(), trozo, trozo + n);
  }
}

// Size and digest of a file against one expected pair; a missing digest never matches.
bool coincide(const plataforma::Bytes& datos, std::uint64_t bytes, std::string_view huella) {
  // Cheapest tests first: the file is hashed only when the digest is well formed and the size
  // already agrees.
  return es_huella(huella) && datos.size() == bytes && plataforma::sha256_hex(datos) == huella;
}

// Any index but 0 means row 1, the same rule as `codigo_idioma`, so the row and the file name
// belong to one language. `at` throws if the table has no such row.
const FilaDescarga& fila_descarga(const FuenteIdiomas& f, std::uint8_t indice) {
  return f.descarga.at(indice == 0 ? 0 : 1);
}
const FilaSistema& fila_sistema(const FuenteIdiomas& f, std::uint8_t indice) {
  return f.sistema.at(indice == 0 ? 0 : 1);
}

fs::path ruta_instalada(const fs::path& carpeta, std::uint8_t indice) {
  return carpeta / (std::string(codigo_idioma(indice)) + ".traineddata");
}

// Writes all bytes to ".{nombre}.parcial" beside `destino`, flushes it, renames it over
// `destino` and flushes the folder, so a crash leaves the old file or the new one, never
// a torn one. On a failed write the partial file stays (the next attempt truncates it);
// on a failed rename it is deleted.
std::expected<void, ErrorOcr> guardar_atomico(const fs::path& destino, plataforma::VistaBytes datos) {
  // A bare file name has no parent, so there would be no folder to create, to write the partial
  // file in or to flush.
  if (!destino.has_parent_path()) return falla(GuardarIdioma{"el destino no tiene directorio"});
  const fs::path carpeta = destino.parent_path();
  if (auto c = plataforma::crear_directorio(carpeta); !c) return falla(GuardarIdioma{c.error()});
  // It has to sit in the target's own folder: a rename is atomic only within one file system. For
  // "spa.traineddata" the name is ".spa.traineddata.parcial".
  const fs::path parcial = carpeta / ("." + destino.filename().string() + ".parcial");
  const int fd = ::open(parcial.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
  if (fd < 0) return falla(GuardarIdioma{plataforma::texto_errno(errno)});
  plataforma::Descriptor d(fd);
  std::size_t hecho = 0;
  while (hecho < datos.size()) {
    // Pieces of at most 1 MiB. `write` may take less than it is offered, so `hecho` advances by
    // what it reports and the rest goes in the next round.
    const std::size_t tramo = std::min<std::size_t>(datos.size() - hecho, 1 << 20);
    const ssize_t n = ::write(fd, datos.data() + hecho, tramo);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) return falla(GuardarIdioma{plataforma::texto_errno(errno)});
    // Without this exit, a write that takes nothing would repeat forever.
    if (n == 0) return falla(GuardarIdioma{"failed to write whole buffer"});
    hecho += static_cast<std::size_t>(n);
  }
  // The data has to reach the disk before the rename; otherwise a crash could leave the final name
  // on a file whose contents were never stored.
  if (::fsync(fd) != 0) return falla(GuardarIdioma{plataforma::texto_errno(errno)});
  d.reiniciar();
  std::error_code ec;
  fs::rename(parcial, destino, ec);
  if (ec) return falla(error_guardar(parcial, ec.message()));
  // The rename itself reaches the disk with the folder. A failure here leaves a
  // complete, verified file in place, so it is not reported.
  if (const int dir = ::open(carpeta.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC); dir >= 0) {
    ::fsync(dir);
    ::close(dir);
  }
  return {};
}

// The last step of an installation: the installed file must pass the same check as
// every later run makes.
std::expected<fs::path, ErrorOcr> verificar_al_final(const fs::path& carpeta, std::uint8_t indice,
                                                     const FuenteIdiomas& fuente) {
  // Reads the file back from the folder instead of relying on the bytes in memory, so an
  // installation succeeds only if the next run's check would accept the file.
  if (auto r = idioma_instalado(carpeta, indice, fuente)) return *r;
  return falla(GuardarIdioma{"el modelo instalado no pasó su propia verificación"});
}

// The package's copy, when it is there and verifies.
std::optional<plataforma::Bytes> copia_del_sistema(const FilaSistema& fila) {
  // A row without a usable digest or path is dropped before the disk is touched. The other
  // failures also give none, which sends the caller on to the download.
  if (!es_huella(fila.huella) || fila.ruta.empty()) return std::nullopt;
  auto datos = leer_archivo(fila.ruta);
  if (!datos || !coincide(*datos, fila.bytes, fila.huella)) return std::nullopt;
  // Moves the buffer out, so a file of many megabytes is not copied.
  return std::move(*datos);
}

}  // namespace

const FuenteIdiomas& fuente_de_la_compilacion() {
  // Built on the first call; the language guarantees that concurrent first calls build it once,
  // and later calls return the same object.
  static const FuenteIdiomas fuente = [] {
    FuenteIdiomas f;
    f.host = ajustes::kHostIdiomas;
    // The two numbers are the compressed and the unpacked size. The larger unpacked one,
    // 23,466,654 bytes, stays below the 33,554,432 that `instalar_idioma` passes as cap; a bigger
    // model would need that cap raised too.
    f.descarga = {
        {"spa", 8'362'819, 18'256'019, ajustes::kHuellaSpaGz, ajustes::kHuellaSpa},
        {"eng", 10'923'060, 23'466'654, ajustes::kHuellaEngGz, ajustes::kHuellaEng},
    };
    const fs::path sistema = ajustes::kCarpetaSistema;
    f.sistema = {
        {"spa", sistema / "spa.traineddata", ajustes::kBytesSistemaSpa, ajustes::kHuellaSistemaSpa},
        {"eng", sistema / "eng.traineddata", ajustes::kBytesSistemaEng, ajustes::kHuellaSistemaEng},
    };
    return f;
  }();
  return fuente;
}

fs::path carpeta_tessdata() { return plataforma::directorio_diagnostico() / "modelos" / "tessdata"; }

const char* codigo_idioma(std::uint8_t indice) { return indice == 0 ? "spa" : "eng"; }

// Reads the file once and tests it against both sources, since either may have supplied it. Size
// and digest must come from the same row. A file that cannot be read counts as not installed, so
// the caller goes on to install it.
std::optional<fs::path> idioma_instalado(const fs::path& carpeta, std::uint8_t indice, const FuenteIdiomas& fuente) {
  const fs::path ruta = ruta_instalada(carpeta, indice);
  auto datos = leer_archivo(ruta);
  if (!datos) return std::nullopt;
  const FilaDescarga& d = fila_descarga(fuente, indice);
  const FilaSistema& s = fila_sistema(fuente, indice);
  if (coincide(*datos, d.descomprimido, d.huella_descomprimido) || coincide(*datos, s.bytes, s.huella)) return ruta;
  return std::nullopt;
}

std::optional<fs::path> idioma_instalado(const fs::path& carpeta, std::uint8_t indice) {
  return idioma_instalado(carpeta, indice, fuente_de_la_compilacion());
}

// `--fail` turns an HTTP error status into a non-zero exit instead of a saved error page.
// `--silent` with `--show-error` leaves just the error message on standard error, which
// `instalar_idioma` quotes in its failure.
std::vector<std::string> argumentos_curl(std::uint64_t comprimido, const fs::path& salida,
                                         const std::string& direccion) {
  return {"--fail",         "--silent",
          "--show-error",   "--proto",
          "=https",         "--tlsv1.2",
          "--max-time",     kMaximoCurlSegundos,
          "--max-filesize", std::to_string(comprimido),
          "--output",       salida.string(),
          direccion};
}

// Grows the output step by step and lets `inflate` fill the new room each time, until the last
// member ends with no input left, the cap is passed or the data is bad. `tope` itself is still
// allowed: with a cap of 100 the limit is 101, so 100 bytes pass and a 101st gives `Desbordado`.
Descompresion descomprimir_gzip(plataforma::VistaBytes comprimido, std::uint64_t tope) {
  z_stream z{};
  // 15 window bits plus 16: a gzip wrapper only (a zlib or raw stream is an error).
  if (inflateInit2(&z, 15 + 16) != Z_OK) return std::string(z.msg != nullptr ? z.msg : "inflateInit2 falló");
  // Frees zlib's state on every way out from here on; it is declared after the initialisation so
  // that it runs only for a stream that was set up.
  struct Fin {
    z_stream* z;
    ~Fin() { inflateEnd(z); }
  } fin{&z};
  const std::uint64_t limite = tope + 1;  // one byte past the cap tells "too large"
  plataforma::Bytes salida;
  salida.reserve(static_cast<std::size_t>(std::min<std::uint64_t>(limite, 1 << 20)));
  std::size_t entrada = 0;
  for (;;) {
    const std::size_t antes = salida.size();
    // The room is at least 64 KiB and then doubles the buffer: 65,536, 65,536 more, 131,072 more,
    // and so on. It never goes past the limit or past what zlib's 32-bit counter can hold.
    const std::size_t hueco = static_cast<std::size_t>(
        std::min<std::uint64_t>({limite - antes, std::max<std::uint64_t>(antes, 1 << 16), UINT_MAX}));
    salida.resize(antes + hueco);
    z.next_out = salida.data() + antes;
    z.avail_out = static_cast<uInt>(hueco);
    const std::size_t resto = comprimido.size() - entrada;
    // zlib declares its input pointer without const but does not write through it. Both pointers
    // are set again each round, because the resize may have moved the output.
    z.next_in = const_cast<Bytef*>(comprimido.data() + entrada);
    z.avail_in = static_cast<uInt>(std::min<std::size_t>(resto, UINT_MAX));
    const uInt dados = z.avail_in;
    const int r = inflate(&z, Z_NO_FLUSH);
    // `avail_in` now holds what was left unread, so the difference is what this round consumed.
    entrada += dados - z.avail_in;
    // Cuts off the room that was not filled, so `salida` holds decoded bytes only.
    salida.resize(antes + (hueco - z.avail_out));
    // Tested before the end of the stream, so that data ending exactly one byte past the cap is
    // refused as well.
    if (salida.size() >= limite) return Desbordado{};
    if (r == Z_STREAM_END) {
      // Bytes after the last member are read as a further member, so trailing bytes that are not
      // gzip make the whole result an error.
      if (entrada == comprimido.size()) return salida;
      // Another gzip member follows, as gzip(1) accepts.
      if (inflateReset(&z) != Z_OK) return std::string("inflateReset falló");
      continue;
    }
    if (r == Z_OK) continue;
    // No progress although the input is used up and output room is free: the stream was cut short.
    // Empty input ends here too.
    if (r == Z_BUF_ERROR && entrada == comprimido.size() && z.avail_out > 0) {
      return std::string("fin inesperado de los datos comprimidos");
    }
    if (r == Z_BUF_ERROR) continue;  // no room in the output: the loop grows it
    return std::string(z.msg != nullptr ? z.msg : zError(r));
  }
}

// Runs the steps in order and stops at the first failure. Nothing is written under the final name
// until the bytes in memory have matched one source's size and digest, so a failed download leaves
// an earlier file as it was.
std::expected<fs::path, ErrorOcr> instalar_idioma(const fs::path& carpeta, std::uint8_t indice,
                                                  const FuenteIdiomas& fuente) {
  if (auto listo = idioma_instalado(carpeta, indice, fuente)) return *listo;
  const std::string codigo = codigo_idioma(indice);
  const FilaDescarga& fila = fila_descarga(fuente, indice);

  if (auto c = plataforma::crear_directorio(carpeta); !c) return falla(GuardarIdioma{c.error()});

  // The system package's copy, when it is there and right, takes the download's place.
  if (auto copia = copia_del_sistema(fila_sistema(fuente, indice))) {
    if (auto g = guardar_atomico(ruta_instalada(carpeta, indice), *copia); !g) return falla(g.error());
    return verificar_al_final(carpeta, indice, fuente);
  }

  const std::string nombre_gz = codigo + ".traineddata.gz";
  // Both digests are required before curl starts, since a download could not be checked without
  // them.
  if (!es_huella(fila.huella_comprimido) || !es_huella(fila.huella_descomprimido)) {
    return falla(error_descarga(codigo, nombre_gz + ": huella no fijada en esta compilación"));
  }

  const fs::path descarga = carpeta / ("." + nombre_gz);
  // Removes what an earlier attempt left, so that the file read after curl ends comes from this
  // run.
  borrar(descarga);

  plataforma::OpcionesProceso op;
  op.programa = fuente.curl;
  op.argumentos = argumentos_curl(fila.comprimido, descarga, "https://" + fuente.host + "/4.0.0/" + nombre_gz);
  op.entrada_tubo = false;
  op.salida_tubo = true;
  op.errores_tubo = true;
  auto hijo = plataforma::Proceso::lanzar(op);
  if (!hijo) return falla(error_descarga(codigo, hijo.error()));
  // Both pipes are read before the wait: a child blocked on a full pipe would never exit.
  const Salidas salidas = leer_salidas(hijo->tomar_salida(), hijo->tomar_errores());
  auto fin = hijo->esperar();
  if (!fin) return falla(error_descarga(codigo, fin.error()));
  // An empty code, from a child without an exit status, also differs from 0 and counts as a
  // failure; it is written as "None".
  if (fin->codigo != 0) {
    borrar(descarga);
    const std::string estado = fin->codigo ? "Some(" + std::to_string(*fin->codigo) + ")" : "None";
    const std::string errores(plataforma::recortar_blancos(plataforma::utf8_reparado(salidas.errores)));
    return falla(error_descarga(codigo, "curl salió con " + estado + ": " + errores));
  }

  auto gz = leer_archivo(descarga);
  if (!gz) return falla(error_descarga(codigo, gz.error()));
  // The size comes before the digest because it costs nothing and names the more telling mismatch.
  if (gz->size() != fila.comprimido) {
    return falla(borrar_parcial(
        descarga, IdiomaIncorrecto{std::to_string(fila.comprimido), std::to_string(gz->size()), kPasoTamano}));
  }
  if (const std::string h = plataforma::sha256_hex(*gz); h != fila.huella_comprimido) {
    return falla(borrar_parcial(descarga, IdiomaIncorrecto{fila.huella_comprimido, h, kPasoHuella}));
  }

  Descompresion unpacked = descomprimir_gzip(*gz, kMaximoIdiomaBytes);
  // The compressed copy is no longer needed; `clear` alone would keep its memory reserved during
  // the hash and the write.
  gz->clear();
  gz->shrink_to_fit();
  if (const auto* error = std::get_if<std::string>(&unpacked)) {
    return falla(borrar_parcial(descarga, IdiomaIncorrecto{"gzip válido", *error, kPasoGzip}));
  }
  if (std::holds_alternative<Desbordado>(unpacked)) {
    return falla(borrar_parcial(descarga, IdiomaGrande{kMaximoIdiomaBytes}));
  }
  const plataforma::Bytes& datos = std::get<plataforma::Bytes>(unpacked);
  // A wrong length is reported with the digests, as the check is one.
  if (const std::string h = plataforma::sha256_hex(datos);
      datos.size() != fila.descomprimido || h != fila.huella_descomprimido) {
    return falla(borrar_parcial(descarga, IdiomaIncorrecto{fila.huella_descomprimido, h, kPasoDescomprimido}));
  }

  // A failed write keeps the verified download; the next attempt fetches it again.
  if (auto g = guardar_atomico(ruta_instalada(carpeta, indice), datos); !g) return falla(g.error());
  // Reached only after the model is in place, so the compressed file has served its purpose.
  borrar(descarga);
  return verificar_al_final(carpeta, indice, fuente);
}

std::expected<fs::path, ErrorOcr> instalar_idioma(const fs::path& carpeta, std::uint8_t indice) {
  return instalar_idioma(carpeta, indice, fuente_de_la_compilacion());
}

}  // namespace ocr
