// The media store. Sections: names and digests, incoming media, the owning row,
// the loan folder.
#include "almacen/medio.h"

#include <unistd.h>

#include <filesystem>
#include <system_error>

#include "almacen/contenedores.h"
#include "plataforma/archivo.h"
#include "plataforma/bytes.h"
#include "plataforma/descriptores.h"
#include "plataforma/directorio.h"
#include "plataforma/utf8.h"

namespace medio {

namespace fs = std::filesystem;
using plataforma::fallo;
using tl_db::Json;

// ---------------------------------------------------------------- names and digests

std::string nombre_por_huella(VistaBytes bytes) { return plataforma::sha256_hex(bytes).substr(0, 32); }

namespace {

std::string_view extension(std::string_view mime) {
  std::string_view tipo = plataforma::recortar_blancos(mime.substr(0, mime.find(';')));
  if (tipo == "image/jpeg") return ".jpg";
  if (tipo == "image/png") return ".png";
  if (tipo == "image/gif") return ".gif";
  if (tipo == "image/webp") return ".webp";
  return ".bin";
}

bool nombre_estacionado_valido(std::string_view a) {
  return !a.empty() && a != "." && a != ".." &&
         a.find_first_of(std::string_view("/\\\0", 3)) == std::string_view::npos;
}

// A stored copy's name from the 32 hex digits that stand for its record's key.
std::string nombre_de_huella(std::string_view huella32, std::string_view mime) {
  return "entrada-" + std::string(huella32) + std::string(extension(plataforma::utf8_reparado(mime)));
}

}  // namespace

std::string nombre_guardado(std::string_view clave, std::string_view mime) {
  return nombre_de_huella(nombre_por_huella(reposo::como_bytes(clave)), mime);
}

// ---------------------------------------------------------------- the owning row

namespace {

Resultado<std::optional<FilaMedio>> primera_fila(const Json& filas) {
  if (!filas.is_array() || filas.empty()) return std::optional<FilaMedio>{};
  const Json& f = filas.front();
  FilaMedio fila;
  fila.agente_id = f.value("agente_id", "");
  if (f.contains("media_path") && f["media_path"].is_string())
    fila.media_path = f["media_path"].get<std::string>();
  fila.payload = f.value("payload", "");
  return std::optional<FilaMedio>{std::move(fila)};
}

}  // namespace

Resultado<std::optional<FilaMedio>> buscar_fila_medio(tl_db::Db& bd, std::string_view agente,
                                                      std::string_view clave) {
  const std::string k(clave), a(agente);
  auto filas = bd.consultar(
      "SELECT agente_id, media_path, payload FROM lunvare_inbox "
      "WHERE provider_event_id = ? "
      "AND (agente_id = ? OR agente_id IN (SELECT agente_id FROM lunvare_canal_epoca)) "
      "ORDER BY (agente_id = ?) DESC, (media_path IS NULL) DESC, received_at ASC "
      "LIMIT 1",
      Json::array({k, a, a}));
  if (filas) return primera_fila(*filas);
  // Only a missing epochs table is expected (before the channel epochs exist).
  if (!tl_db::falta_tabla(bd, filas.error(), "lunvare_canal_epoca"))
    return fallo("medio " + k + " (fila): " + filas.error());
  // Before the channel epochs exist, only the agent's own row can own the medium.
  auto propias = bd.consultar(
      "SELECT agente_id, media_path, payload FROM lunvare_inbox "
      "WHERE provider_event_id = ? AND agente_id = ? LIMIT 1",
      Json::array({k, a}));
  if (!propias) return fallo("medio " + k + " (sin libro): " + propias.error());
  return primera_fila(*propias);
}

// ---------------------------------------------------------------- incoming media

namespace {

// OpenSSL fails a digest over memory only for want of memory (or of the digest itself):
// a failure that can pass, never one of the medium. `sha256_hex` answers "" then.
Resultado<std::string> huella(VistaBytes bytes, const std::string& archivo) {
  std::string h = plataforma::sha256_hex(bytes);
  if (h.empty()) return fallo("no se pudo calcular la huella SHA-256 del medio " + archivo);
  return h;
}

// `nombre_guardado`, failing rather than naming a copy after a missing digest.
Resultado<std::string> nombre_de_copia(const MedioEntrante& m) {
  auto h = huella(reposo::como_bytes(m.clave), m.archivo);
  if (!h) return fallo(h.error());
  return nombre_de_huella(std::string_view(*h).substr(0, 32), m.mime);
}

// The copy an earlier application of this record stored: its path, when the container
// holds one under the record's name that opens to the declared length and digest.
// Nothing when it holds none: no such file (or no container folder), or one that is not
// this record's (it does not open under its name, or opens to other bytes). A copy that
// could not be looked at (the folder, a read, the key, OpenSSL) is a failure that can
// pass: the medium may well be stored.
Resultado<std::optional<std::string>> copia_guardada(const MedioEntrante& m, std::string_view clave_maestra) {
  auto dir = contenedores::carpeta(contenedores::kMedios);
  if (!dir) return fallo(dir.error());
  auto nombre = nombre_de_copia(m);
  if (!nombre) return fallo(nombre.error());
  const std::string ruta = contenedores::texto_de_ruta(*dir / *nombre);
  auto plano = contenedores::leer_si_esta(contenedores::kMedios, ruta, clave_maestra);
  if (!plano && !plano.error().definitivo()) return fallo(plano.error());
  if (!plano || !*plano || static_cast<std::int64_t>((*plano)->size()) != m.bytes) return std::optional<std::string>();
  auto h = huella(**plano, m.archivo);
  if (!h) return fallo(h.error());
  if (*h != m.sha256) return std::optional<std::string>();
  return std::optional<std::string>(ruta);
}

}  // namespace

Resultado<ResultadoMedio> guardar_entrante(const BandejaMedios& bandeja, tl_db::Db& bd,
                                           std::string_view agente, const MedioEntrante& m,
                                           std::string_view ahora, const JuezFila& juez) {
  const std::string& a = m.archivo;
  // Failures that lie in the record or in the parked file itself are definitive: the
  // daemon parks a file once, atomically, before it journals the record, so what is
  // wrong with either stays wrong. The database, the container, OpenSSL and a read that
  // failed for another reason than the file's absence can recover.
  using plataforma::rechazo;
  if (!nombre_estacionado_valido(a)) return rechazo("nombre de medio inválido: " + a);
  if (m.bytes > static_cast<std::int64_t>(kTechoBytes))
    return rechazo("el medio " + a + " declara " + std::to_string(m.bytes) + " bytes, más que el techo");

  const fs::path estacionado = fs::path(bandeja.carpeta_canal) / "medios" / a;
  // The parked file goes only once the outcome is settled: until the row names the
  // stored path, the parked copy is what lets the same record be applied again.
  auto soltar_estacionado = [&] { ::unlink(estacionado.c_str()); };

  // The row filed under the medium's id must be its message's, before anything else:
  // a medium never lands on another sender's message, nor on one without a file.
  auto fila = buscar_fila_medio(bd, agente, m.clave);
  if (!fila) return fallo(fila.error());
  if (*fila && juez)
    if (auto objecion = juez(**fila))
      return rechazo("el medio " + a + " no va con el mensaje " + m.clave + ": " + *objecion);
  // A record read again after it was applied: its row already names the medium.
  if (*fila && (*fila)->media_path) {
    soltar_estacionado();
    return ResultadoMedio{Desenlace::YaRegistrado, *(*fila)->media_path};
  }

  std::string ruta;
  // The daemon parks a regular file, whole, by a rename: a link (dangling or not), a
  // FIFO, a socket, a folder or a device in its place is never its, and a sparse or
  // growing file is judged by its size, so none of them blocks or floods this thread.
  using plataforma::ErrorLectura;
  auto sobre = plataforma::leer_archivo_acotado(estacionado, kTechoDiscoBytes);
  if (!sobre && sobre.error().causa == ErrorLectura::Causa::NoEsta) {
    std::string texto = "el medio " + a + " no está estacionado: " + sobre.error().texto;
    // Gone: either this record stored it before (and no row named it then), or the
    // daemon never parked it, and it never will.
    auto previa = copia_guardada(m, bandeja.clave_maestra);
    if (!previa)
      return fallo("el medio " + a + " no está estacionado y no se pudo buscar su copia guardada: " + previa.error());
    if (!*previa) return rechazo(std::move(texto));
    ruta = std::move(**previa);
  } else {
    if (!sobre) {
      const ErrorLectura& e = sobre.error();
      if (e.causa == ErrorLectura::Causa::PasaElTecho)
        return rechazo("el medio " + a + " pesa " + std::to_string(e.bytes) + " bytes en disco");
      if (e.causa == ErrorLectura::Causa::NoEsArchivo) return rechazo("el medio " + a + " no está estacionado: " + e.texto);
      return fallo("el medio " + a + " no se pudo leer: " + e.texto);
    }

    // The session key is derived from the master key, so it is the same next time; the
    // envelope's own failures are definitive, OpenSSL's are not (`reposo::abrir_sobre`).
    auto plano = reposo::abrir_sobre(bandeja.clave_sesion, "medio:" + a, *sobre);
    if (!plano) return fallo(plano.error());
    if (static_cast<std::int64_t>(plano->size()) != m.bytes)
      return rechazo("el medio " + a + " dice " + std::to_string(m.bytes) + " bytes y trae " +
                     std::to_string(plano->size()));
    auto h = huella(*plano, a);
    if (!h) return fallo(h.error());
    if (*h != m.sha256) return rechazo("el medio " + a + " no cierra su huella");

    auto nombre = nombre_de_copia(m);
    if (!nombre) return fallo(nombre.error());
    auto guardado = contenedores::guardar(contenedores::kMedios, *nombre, *plano, bandeja.clave_maestra);
    if (!guardado) return fallo(guardado.error());
    ruta = std::move(*guardado);
  }

  if (!*fila) {
    soltar_estacionado();
    return ResultadoMedio{Desenlace::SinFila, ruta};
  }
  auto cambio = bd.ejecutar(
      "UPDATE lunvare_inbox SET media_path = ?, media_mime = ?, media_size = ?, "
      "media_sha256 = ?, updated_at = ? "
      "WHERE agente_id = ? AND provider_event_id = ? AND media_path IS NULL",
      Json::array({ruta, m.mime, m.bytes, m.sha256, std::string(ahora), (*fila)->agente_id, m.clave}));
  if (!cambio) return fallo("medio " + m.clave + ": " + cambio.error());
  if (cambio->cambios == 1) {
    soltar_estacionado();
    return ResultadoMedio{Desenlace::Guardado, ruta};
  }

  // Another writer filled the row first (or it is gone): see what it holds now.
  auto otra = buscar_fila_medio(bd, agente, m.clave);
  if (!otra) return fallo(otra.error());
  soltar_estacionado();
  if (*otra && (*otra)->media_path) return ResultadoMedio{Desenlace::YaRegistrado, *(*otra)->media_path};
  return ResultadoMedio{Desenlace::SinFila, ruta};
}

// ---------------------------------------------------------------- the loan folder

namespace {
fs::path carpeta_prestamo() { return plataforma::directorio_diagnostico() / "prestamo"; }
}  // namespace

Resultado<std::string> prestar(std::string_view ruta, std::string_view clave_maestra) {
  auto plano = contenedores::leer(contenedores::kMedios, ruta, clave_maestra);
  if (!plano) return fallo(plano.error());
  if (plano->empty()) return fallo("el medio " + std::string(ruta) + " está vacío");
  if (plano->size() > kTechoBytes)
    return fallo("el medio " + std::string(ruta) + " pesa más que el techo");
  const fs::path dir = carpeta_prestamo();
  if (auto c = plataforma::crear_directorio(dir); !c) return fallo(c.error());
  const fs::path copia = dir / (nombre_por_huella(*plano) + ".bin");
  if (auto e = reposo::escribir_atomico(copia, *plano); !e) return fallo(e.error());
  return contenedores::texto_de_ruta(copia);
}

Resultado<std::uint64_t> barrer_prestamo() {
  const fs::path dir = carpeta_prestamo();
  std::error_code ec;
  if (!fs::is_directory(dir, ec) || ec) return std::uint64_t{0};
  fs::directory_iterator it(dir, ec);
  if (ec) return fallo("prestamo: " + ec.message());
  std::uint64_t borrados = 0;
  for (; it != fs::directory_iterator(); it.increment(ec)) {
    if (ec) return fallo("prestamo: " + ec.message());
    std::error_code e2;
    auto estado = it->status(e2);  // follows links; unlink then removes only the link
    if (e2) return fallo("prestamo: " + e2.message());
    if (!fs::is_regular_file(estado)) continue;
    if (::unlink(it->path().c_str()) == 0) ++borrados;
  }
  if (ec) return fallo("prestamo: " + ec.message());
  return borrados;
}

}  // namespace medio
