/*
 * Fetches the model files with curl, checks them by size and SHA-256, and tells whether the
 * installed ones are right. Each row of the table goes through the same steps: skip if already
 * verified, download to a partial file, check, rename into place. The memory of digests joins both
 * sides, since the download notes what it installed and the readiness test then finds it without
 * hashing again. Size is compared before any digest is computed, because hashing is the expensive
 * step.
 */
#include "documentos/embeddings_descarga.h"

#include <fcntl.h>
#include <poll.h>
#include <sys/stat.h>
#include <unistd.h>

#include <openssl/evp.h>

#include <array>
#include <cerrno>
#include <memory>
#include <optional>
#include <system_error>

#include <nlohmann/json.hpp>

#include "almacen/bitacora.h"
#include "documentos/embeddings_ajustes.h"
#include "plataforma/archivo.h"
#include "plataforma/bytes.h"
#include "plataforma/descriptores.h"
#include "plataforma/directorio.h"
#include "plataforma/proceso.h"
#include "plataforma/utf8.h"

namespace embeddings {
namespace fs = std::filesystem;
using plataforma::fallo;

namespace {

// Uppercase digits are refused because digests are later compared as plain strings against
// lowercase hex.
bool es_huella(std::string_view h) {
  if (h.size() != 64) return false;
  for (char c : h) {
    if (!((c >= '0' && c <= '9') || (c >= 'a' && c <= 'f'))) return false;
  }
  return true;
}

// The size of a regular file, or none.
std::optional<std::uint64_t> tamano(const fs::path& ruta) {
  struct stat st {};
  if (::stat(ruta.c_str(), &st) != 0 || !S_ISREG(st.st_mode)) return std::nullopt;
  return static_cast<std::uint64_t>(st.st_size);
}

// Best effort: the `error_code` overload does not throw, and a file that is already gone is no
// error.
void borrar(const fs::path& ruta) {
  std::error_code ec;
  fs::remove(ruta, ec);
}

// "Some(N)" with the exit status, "None" when a signal ended the child.
std::string codigo_salida(const plataforma::Salida& s) {
  if (!s.codigo) return "None";
  return "Some(" + std::to_string(static_cast<std::int32_t>(*s.codigo)) + ")";
}

struct CorridaCurl {
  plataforma::Salida salida;
  std::string errores;
  bool cortada = false;  // killed because the partial file outgrew its row
};

// Runs curl with both outputs captured, watching the partial file: curl 7.88 honours
// --max-filesize only when the server announces the length, so a chunked answer that
// goes on past `tope` bytes is cut here, by killing curl.
plataforma::Resultado<CorridaCurl> correr_curl(const FuenteModelo& fuente, std::vector<std::string> argumentos,
                                              const fs::path& parcial, std::uint64_t tope) {
  // Both outputs are piped and drained in the loop below; an undrained pipe could fill up and
  // stall curl.
  plataforma::OpcionesProceso op;
  op.programa = fuente.curl;
  op.argumentos = std::move(argumentos);
  op.entrada_tubo = false;
  op.salida_tubo = true;
  op.errores_tubo = true;
  auto hijo = plataforma::Proceso::lanzar(op);
  if (!hijo) return fallo("curl no arrancó: " + hijo.error());
  plataforma::Descriptor salida = hijo->tomar_salida();
  plataforma::Descriptor errores = hijo->tomar_errores();
  CorridaCurl r;
  std::array<char, 4096> buf{};
  // At least 1 ms: zero would make the loop spin, and a negative value would make `poll` wait
  // without limit.
  const int espera_ms = static_cast<int>(std::max<std::int64_t>(1, fuente.vigilancia.count()));
  // Runs until both pipes reach their end. After a kill it goes on the same way, collecting what
  // curl had already written to its error output.
  while (salida.valido() || errores.valido()) {
    // A closed pipe has a negative descriptor, which `poll` passes over, so the pair keeps its
    // positions: 0 is the output, 1 the errors.
    std::array<pollfd, 2> fds{pollfd{salida.fd(), POLLIN, 0}, pollfd{errores.fd(), POLLIN, 0}};
    int n = ::poll(fds.data(), fds.size(), espera_ms);
    if (n < 0 && errno != EINTR) break;
    // With `n` at 0 (time ran out) or -1 (interrupted) no pipe is read, but the size test below
    // still runs; that is what makes it periodic.
    for (std::size_t i = 0; i < fds.size() && n > 0; ++i) {
      if (fds[i].fd < 0 || fds[i].revents == 0) continue;
      ssize_t leidos = ::read(fds[i].fd, buf.data(), buf.size());
      if (leidos < 0 && errno == EINTR) continue;
      if (leidos <= 0) {
        (i == 0 ? salida : errores).reiniciar();
        continue;
      }
      // Only error text is kept; standard output is read and dropped.
      if (i == 1) r.errores.append(buf.data(), static_cast<std::size_t>(leidos));
    }
    if (!r.cortada) {
      // With `tope` 1173 a partial file of 1173 bytes goes on and one of 1174 is cut. No partial
      // file yet means nothing to compare.
      if (auto t = tamano(parcial); t && *t > tope) {
        r.cortada = true;
        hijo->matar_grupo();
      }
    }
  }
  // Reaps the child on the killed path too; its status then carries no exit code if the signal
  // ended it.
  auto fin = hijo->esperar();
  if (!fin) return fallo("curl: " + fin.error());
  r.salida = *fin;
  return r;
}

}  // namespace

const FuenteModelo& fuente_de_la_compilacion() {
  // Built once, on the first call, and initialised safely even if several threads arrive together;
  // the reference stays good until the program ends.
  static const FuenteModelo fuente = [] {
    const std::string repo = ajustes::kRepositorioModelo;
    FuenteModelo f;
    f.host = ajustes::kHostModelo;
    // Each byte count serves three times: as the limit given to curl, as the cut for the growing
    // partial file and as the exact size required. The three add up to 585683065 bytes.
    f.filas = {
        {"modelo.onnx", repo + "/resolve/main/onnx/sentence_transformers_int8.onnx", ajustes::kHuellaOnnx, 568599071},
        {"tokenizer.json", repo + "/resolve/main/tokenizer.json", ajustes::kHuellaTokenizer, 17082821},
        {"tokenizer_config.json", repo + "/resolve/main/tokenizer_config.json", ajustes::kHuellaConfigTokenizer, 1173},
    };
    return f;
  }();
  return fuente;
}

fs::path carpeta_modelo() { return plataforma::directorio_diagnostico() / "modelos" / "bge-m3"; }

plataforma::Resultado<Huella> huella_archivo(const fs::path& ruta) {
  auto fd = plataforma::abrir("abrir", ruta.string(), O_RDONLY);
  if (!fd) return fallo(fd.error());
  // Takes over the descriptor, so that each return below closes it.
  plataforma::Descriptor d(*fd);
  std::unique_ptr<EVP_MD_CTX, decltype(&EVP_MD_CTX_free)> ctx(EVP_MD_CTX_new(), EVP_MD_CTX_free);
  if (!ctx || EVP_DigestInit_ex(ctx.get(), EVP_sha256(), nullptr) != 1) return fallo("sha256: sin memoria");
  std::vector<unsigned char> trozo(kTrozoHuellaBytes);
  Huella h;
  for (;;) {
    ssize_t n = ::read(d.fd(), trozo.data(), trozo.size());
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) return fallo("leer " + ruta.string() + ": " + plataforma::texto_errno(errno));
    if (n == 0) break;
    // Counts the bytes really read rather than asking for the size, so the count and the digest
    // describe the same content. An empty file gives 0 and the digest of no data.
    h.bytes += static_cast<std::uint64_t>(n);
    if (EVP_DigestUpdate(ctx.get(), trozo.data(), static_cast<std::size_t>(n)) != 1) return fallo("sha256: falló");
  }
  std::array<std::uint8_t, EVP_MAX_MD_SIZE> md{};
  unsigned int largo = 0;
  if (EVP_DigestFinal_ex(ctx.get(), md.data(), &largo) != 1) return fallo("sha256: falló");
  // SHA-256 fills 32 of the buffer's bytes; `largo` keeps the rest out, and the hex form has 64
  // digits.
  h.sha256 = plataforma::a_hex({md.data(), largo});
  return h;
}

bool archivo_verificado(const fs::path& carpeta, const ArchivoModelo& fila) {
  if (!es_huella(fila.sha256)) return false;
  const fs::path ruta = carpeta / fila.nombre;
  // A file of the wrong size is never hashed (the model file is 568 MB).
  if (tamano(ruta) != fila.bytes) return false;
  auto h = huella_archivo(ruta);
  return h && h->bytes == fila.bytes && h->sha256 == fila.sha256;
}

std::optional<IdentidadArchivo> identidad_archivo(const fs::path& ruta) {
  struct stat st {};
  if (::stat(ruta.c_str(), &st) != 0 || !S_ISREG(st.st_mode)) return std::nullopt;
  // Seconds and nanoseconds become one number: 2 s and 5 ns give 2000000005. The change time is
  // kept as well because a program can set the modification time back, but not that one.
  auto ns = [](const timespec& t) { return static_cast<std::int64_t>(t.tv_sec) * 1'000'000'000 + t.tv_nsec; };
  return IdentidadArchivo{static_cast<std::uint64_t>(st.st_dev), static_cast<std::uint64_t>(st.st_ino),
                          static_cast<std::uint64_t>(st.st_size), ns(st.st_mtim), ns(st.st_ctim)};
}

MemoriaHuellas::MemoriaHuellas() : MemoriaHuellas(huella_archivo) {}
MemoriaHuellas::MemoriaHuellas(FuncionHuella huella) : huella_(std::move(huella)) {}

// Works in three steps: identity and size, then memory, then a real hash. Two threads that ask
// about the same new file at once may both hash it; they store the same kind of record, so the
// later one simply replaces the earlier.
bool MemoriaHuellas::verificado(const fs::path& carpeta, const ArchivoModelo& fila) {
  if (!es_huella(fila.sha256)) return false;
  const fs::path ruta = carpeta / fila.nombre;
  const auto antes = identidad_archivo(ruta);
  // A missing file, or one of the wrong size, is never hashed (the model file is 568 MB).
  if (!antes || antes->bytes != fila.bytes) return false;
  {
    std::lock_guard<std::mutex> l(m_);
    // The row's digest and size are part of the match: a record made for another expected digest
    // says nothing about this row.
    if (auto it = recuerdos_.find(ruta.string());
        it != recuerdos_.end() && it->second.id == *antes && it->second.sha256 == fila.sha256 &&
        it->second.bytes == fila.bytes)
      return it->second.bueno;
  }
  auto h = huella_(ruta);
  // A wrong digest is an outcome too and is remembered as false, so a bad file is not hashed again
  // at each question.
  const bool bueno = h && h->bytes == fila.bytes && h->sha256 == fila.sha256;
  // Remembered only when nothing changed the file while it was read, and only what was
  // read: a failed read is asked again next time.
  if (h && identidad_archivo(ruta) == antes) {
    std::lock_guard<std::mutex> l(m_);
    recuerdos_[ruta.string()] = Recuerdo{*antes, fila.sha256, fila.bytes, bueno};
  }
  return bueno;
}

void MemoriaHuellas::anotar_bueno(const fs::path& ruta, const ArchivoModelo& fila, const IdentidadArchivo& id) {
  std::lock_guard<std::mutex> l(m_);
  // Replaces whatever was remembered for this path, such as the bad outcome of the file the
  // download has just overwritten.
  recuerdos_[ruta.string()] = Recuerdo{id, fila.sha256, fila.bytes, true};
}

MemoriaHuellas& memoria_del_programa() {
  static MemoriaHuellas memoria;
  return memoria;
}

// An empty table counts as present, since no row fails.
bool modelo_presente(const fs::path& carpeta, const std::vector<ArchivoModelo>& filas, MemoriaHuellas& memoria) {
  for (const auto& f : filas) {
    if (!memoria.verificado(carpeta, f)) return false;
  }
  return true;
}

bool modelo_presente(const fs::path& carpeta) {
  return modelo_presente(carpeta, fuente_de_la_compilacion().filas, memoria_del_programa());
}

// "--fail" turns an HTTP error status into a failed exit, so an error page is not saved as a model
// file. "--silent" with "--show-error" leaves only the cause in the error output, which becomes
// part of the reported failure. Each option's value must directly follow it.
std::vector<std::string> argumentos_curl(std::string_view direccion, const fs::path& parcial, std::uint64_t bytes) {
  return {"--fail",     "--silent", "--show-error",   "--location",          "--proto", "=https",
          "--proto-redir", "=https", "--tlsv1.2",     "--max-time",          "3600",    "--max-filesize",
          std::to_string(bytes), "--output", parcial.string(), std::string(direccion)};
}

void escribir_estado_descarga(std::string_view estado, std::string_view detalle) {
  const fs::path ruta = plataforma::directorio_diagnostico() / kArchivoEstado;
  if (!plataforma::crear_directorio(ruta.parent_path())) return;
  // The replacing error handler matters: a detail with invalid UTF-8 would otherwise make `dump`
  // throw.
  nlohmann::json j = {{"detalle", detalle}, {"estado", estado}, {"pid", static_cast<std::int64_t>(::getpid())}};
  (void)plataforma::escribir_en_sitio(ruta, j.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace));
}

// A repeated call picks up where the last one ended, file by file: rows already installed and
// right are skipped, and the others start from zero.
plataforma::Vacio descargar_modelo(const fs::path& carpeta, const FuenteModelo& fuente, MemoriaHuellas& memoria) {
  if (auto c = plataforma::crear_directorio(carpeta); !c) return c;
  // A row without a digest would install a file nobody checked: refused before anything
  // is fetched.
  for (const auto& f : fuente.filas) {
    if (!es_huella(f.sha256)) {
      std::string texto = f.nombre + ": huella no fijada en esta compilación";
      escribir_estado_descarga("fallo", texto);
      return fallo(texto);
    }
  }
  for (const auto& f : fuente.filas) {
    if (memoria.verificado(carpeta, f)) continue;
    escribir_estado_descarga("descargando", f.nombre);
    const fs::path parcial = carpeta / (f.nombre + ".parcial");
    // A partial file left by an interrupted run would otherwise be measured against the limit
    // before curl rewrites it.
    borrar(parcial);
    const std::string direccion = "https://" + fuente.host + "/" + f.ruta;
    auto corrida = correr_curl(fuente, argumentos_curl(direccion, parcial, f.bytes), parcial, f.bytes);
    if (!corrida) return fallo(corrida.error());
    // An empty exit code (ended by a signal) also differs from 0, so that case lands here as well.
    if (corrida->cortada || corrida->salida.codigo != 0) {
      borrar(parcial);
      // curl's error output may hold any bytes; it is repaired first because the text goes into
      // the status file and the log.
      std::string causa(plataforma::recortar_blancos(plataforma::utf8_reparado(corrida->errores)));
      if (corrida->cortada) {
        causa = "pasó de " + std::to_string(f.bytes) + " bytes y se cortó" + (causa.empty() ? "" : "; " + causa);
      }
      std::string texto = "descarga de " + f.nombre + " falló (curl " + codigo_salida(corrida->salida) + "): " + causa;
      escribir_estado_descarga("fallo", texto);
      return fallo(texto);
    }
    const auto largo = tamano(parcial);
    // The cheap test comes first: a short answer with a successful exit, say 1000 bytes for the
    // row of 1173, is refused without hashing. If the partial file does not exist, `largo` is
    // empty and opening it below reports the error.
    if (largo && *largo != f.bytes) {
      borrar(parcial);
      std::string texto = f.nombre + " no es el archivo fijado: " + std::to_string(*largo) + " bytes, no " +
                          std::to_string(f.bytes);
      escribir_estado_descarga("fallo", texto);
      return fallo(texto);
    }
    // Taken before hashing, so that a write during or after the hash shows as a difference when
    // the installed file is compared.
    const auto leido = identidad_archivo(parcial);
    auto h = huella_archivo(parcial);
    if (!h) return fallo(h.error());
    if (h->bytes != f.bytes || h->sha256 != f.sha256) {
      borrar(parcial);
      std::string texto = f.nombre + " no es el archivo fijado: " + std::to_string(h->bytes) + " bytes / " +
                          h->sha256.substr(0, 16) + "…";
      escribir_estado_descarga("fallo", texto);
      return fallo(texto);
    }
    std::error_code ec;
    // Both names are in the same folder, so the rename is one atomic step: a reader sees the old
    // file or the complete new one, and a bad file under the final name is replaced.
    fs::rename(parcial, carpeta / f.nombre, ec);
    if (ec) {
      borrar(parcial);
      return fallo("instalar " + (carpeta / f.nombre).string() + ": " + ec.message());
    }
    // The file just hashed, moved into place (a rename keeps its inode, size and
    // modification time; only its change time moves): the next readiness test need not
    // hash it again.
    if (auto instalado = identidad_archivo(carpeta / f.nombre);
        leido && instalado && instalado->dispositivo == leido->dispositivo && instalado->inodo == leido->inodo &&
        instalado->bytes == leido->bytes && instalado->modificado_ns == leido->modificado_ns)
      memoria.anotar_bueno(carpeta / f.nombre, f, *instalado);
  }
  escribir_estado_descarga("listo", "");
  return {};
}

plataforma::Vacio descargar_modelo(const fs::path& carpeta, const FuenteModelo& fuente) {
  // A fresh memory: installed files are hashed again on this call, and nothing learnt reaches the
  // program's memory.
  MemoriaHuellas propia;
  return descargar_modelo(carpeta, fuente, propia);
}

plataforma::Vacio descargar_modelo(const fs::path& carpeta) {
  return descargar_modelo(carpeta, fuente_de_la_compilacion(), memoria_del_programa());
}

void hilo_descarga(const fs::path& carpeta, const FuenteModelo& fuente) {
  // Shares the memory that `modelo_presente(carpeta)` asks, so a finished download is known there
  // at once.
  if (auto r = descargar_modelo(carpeta, fuente, memoria_del_programa()); !r) {
    bitacora::registrar_evento(bitacora::Nivel::AVISO, "embeddings_descarga_falla",
                               {bitacora::texto("motivo", r.error())});
  }
}

}  // namespace embeddings
