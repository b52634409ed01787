/*
 * Finds, downloads and installs program updates, and offers these steps to the page as bridge
 * commands. A check fetches the feed, compares versions and stores a newer update under a numeric
 * handle; a download takes that handle and writes the body to a nameless file, which is then
 * either installed at once or kept under a handle of its own for a later install. The handlers
 * share one table of handles behind a mutex and do their slow work on detached threads, answering
 * from there. The lock is held only around the table, not during network or disk work.
 */
#include "arranque/actualizador.h"

#include <curl/curl.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <filesystem>
#include <map>
#include <mutex>

#include "arranque/autoactualizacion.h"
#include "plataforma/descriptores.h"
#include "plataforma/directorio.h"
#include "plataforma/hilo.h"
#include "plataforma/proceso.h"

namespace lib {
namespace {

using Json = nlohmann::json;
using plataforma::fallo;

// The global set-up of curl must come before its handles are used, and transfers start on several
// threads; `call_once` makes the later ones wait until the first has finished it.
void iniciar_curl() {
  static std::once_flag una;
  std::call_once(una, [] { curl_global_init(CURL_GLOBAL_DEFAULT); });
}

// One transfer's body: kept in memory (the feed) or written to a file (a download),
// never more than `maximo` bytes of it.
struct Transferencia {
  // Moved out to the caller of `pedir` at the end; it stays empty when the body goes to a file.
  Bytes cuerpo;  // when `archivo` is -1
  int archivo = -1;
  std::uint64_t maximo = 0;
  // Never above `maximo`, so the subtraction in `al_recibir` cannot wrap around.
  std::uint64_t recibidos = 0;
  // Tells a body over the cap from other write errors, which curl reports with the same code.
  bool excedido = false;
  std::string error_archivo;
  const AlProgresar* al_progresar = nullptr;
  CURL* curl = nullptr;
  // Set with the first block, even when nobody listens to progress, so `pedir` can tell that no
  // body arrived.
  bool empezada = false;
};

// Called by curl for each block of the body. With a cap of 100 bytes and 90 taken, a block of 10
// is accepted and one of 11 is refused whole, before any of it is stored or announced.
std::size_t al_recibir(char* p, std::size_t t, std::size_t n, void* d) {
  auto* tr = static_cast<Transferencia*>(d);
  std::size_t largo = t * n;
  // A count other than the one handed in stops the transfer (CURLE_WRITE_ERROR).
  if (largo > tr->maximo - tr->recibidos) {
    tr->excedido = true;
    return 0;
  }
  if (tr->al_progresar != nullptr && *tr->al_progresar) {
    if (!tr->empezada) {
      // Stays negative when the server announces no length, and the event then carries null
      // instead of a number.
      curl_off_t total = -1;
      curl_easy_getinfo(tr->curl, CURLINFO_CONTENT_LENGTH_DOWNLOAD_T, &total);
      Json datos = {{"contentLength", total >= 0 ? Json(total) : Json()}};
      (*tr->al_progresar)(Json{{"event", "Started"}, {"data", datos}}.dump());
    }
    (*tr->al_progresar)(Json{{"event", "Progress"}, {"data", {{"chunkLength", largo}}}}.dump());
  }
  tr->empezada = true;
  if (tr->archivo >= 0) {
    // The error text is kept in the struct because returning 0 gives curl only a generic write
    // error.
    if (auto w = plataforma::escribir_todo(tr->archivo, std::string_view(p, largo)); !w) {
      tr->error_archivo = w.error();
      return 0;
    }
  } else {
    tr->cuerpo.insert(tr->cuerpo.end(), p, p + largo);
  }
  tr->recibidos += largo;
  return largo;
}

// Fetches `url` into memory or, when `archivo` is a descriptor, into that file, at most
// `maximo` bytes; a body announced or found longer is refused with
// "{que} {url} pasa de {maximo} bytes".
plataforma::Resultado<Bytes> pedir(const std::string& url, bool permitir_http, long limite_ms,
                                   const AlProgresar* al_progresar, std::uint64_t maximo, std::string_view que,
                                   int archivo = -1) {
  iniciar_curl();
  std::unique_ptr<CURL, decltype(&curl_easy_cleanup)> c(curl_easy_init(), curl_easy_cleanup);
  if (!c) return fallo("no se pudo pedir " + url + ": curl no arrancó");
  // The same list governs redirects, so an https address cannot lead to an http one unless http
  // was allowed from the start.
  const char* protocolos = permitir_http ? "http,https" : "https";
  Transferencia tr;
  tr.archivo = archivo;
  tr.maximo = maximo;
  tr.al_progresar = al_progresar;
  tr.curl = c.get();
  curl_easy_setopt(c.get(), CURLOPT_URL, url.c_str());
  curl_easy_setopt(c.get(), CURLOPT_PROTOCOLS_STR, protocolos);
  curl_easy_setopt(c.get(), CURLOPT_REDIR_PROTOCOLS_STR, protocolos);
  curl_easy_setopt(c.get(), CURLOPT_FOLLOWLOCATION, 1L);
  // Answers of 400 and above become errors, so an error page is not taken for a feed or an update.
  curl_easy_setopt(c.get(), CURLOPT_FAILONERROR, 1L);
  // Keeps curl from using signals for its timeouts, which is needed in a program that runs
  // transfers on several threads.
  curl_easy_setopt(c.get(), CURLOPT_NOSIGNAL, 1L);
  // A size announced beforehand is refused before any byte of the body is taken; one
  // that is not announced is stopped by `al_recibir` at the cap.
  curl_easy_setopt(c.get(), CURLOPT_MAXFILESIZE_LARGE, static_cast<curl_off_t>(maximo));
  // Zero means no limit on the whole transfer. Downloads pass 0, since how long they take depends
  // on the file and the line.
  if (limite_ms > 0) curl_easy_setopt(c.get(), CURLOPT_TIMEOUT_MS, limite_ms);
  curl_easy_setopt(c.get(), CURLOPT_WRITEFUNCTION, al_recibir);
  curl_easy_setopt(c.get(), CURLOPT_WRITEDATA, &tr);
  CURLcode rc = curl_easy_perform(c.get());
  // These causes are looked at before the general code: a stop by `al_recibir` also arrives as a
  // write error, and its text would hide the real reason.
  if (tr.excedido || rc == CURLE_FILESIZE_EXCEEDED) {
    return fallo(std::string(que) + " " + url + " pasa de " + std::to_string(maximo) + " bytes");
  }
  if (!tr.error_archivo.empty()) return fallo("no se pudo guardar la descarga de " + url + ": " + tr.error_archivo);
  if (rc != CURLE_OK) return fallo("no se pudo pedir " + url + ": " + curl_easy_strerror(rc));
  if (al_progresar != nullptr && *al_progresar) {
    // An empty body never reaches `al_recibir`, so the opening event is sent here and a listener
    // still gets `Started` before `Finished`.
    if (!tr.empezada) {
      (*al_progresar)(Json{{"event", "Started"}, {"data", {{"contentLength", 0}}}}.dump());
    }
    (*al_progresar)(Json{{"event", "Finished"}}.dump());
  }
  // The move is written out because a member of a local is not moved on return by itself, and the
  // feed would be copied.
  return std::move(tr.cuerpo);
}

// A file of this process alone in the data folder: it has no name (or loses it at
// once), so it goes when its descriptor closes, even if the process is killed.
plataforma::Resultado<plataforma::Descriptor> archivo_sin_nombre() {
  const std::filesystem::path carpeta = plataforma::directorio_diagnostico();
  if (auto c = plataforma::crear_directorio(carpeta); !c) return fallo(c.error());
  // O_TMPFILE takes the folder, not a file name, and 0600 limits the file to this user.
  int fd = ::open(carpeta.c_str(), O_TMPFILE | O_RDWR | O_CLOEXEC, 0600);
  if (fd >= 0) return plataforma::Descriptor(fd);
  // File systems without O_TMPFILE: a name that is removed as soon as it is open.
  std::string plantilla = (carpeta / ".descarga-XXXXXX").string();
  // `mkostemp` writes the chosen letters over the six X's, so the text must be modifiable, and the
  // `unlink` after it relies on the changed name.
  fd = ::mkostemp(plantilla.data(), O_CLOEXEC);
  if (fd < 0) return fallo("no se pudo crear la descarga en " + carpeta.string() + ": " + plataforma::texto_errno(errno));
  ::unlink(plantilla.c_str());
  return plataforma::Descriptor(fd);
}

// A missing key, a null or a value of another type all give an empty text, so the optional fields
// of a feed need no handling of their own.
std::string texto_de(const Json& j, const char* clave) {
  auto it = j.find(clave);
  return it != j.end() && it->is_string() ? it->get<std::string>() : std::string();
}

// Empty when the program's own path cannot be found.
std::string programa_propio() { return plataforma::ruta_ejecutable().value_or(""); }

// Handles the page holds: the updates found and the bytes downloaded.
struct Recursos {
  std::mutex mutex;  // guards everything below
  // Copied out under the lock by the handlers, so closing a handle does not disturb a download
  // already started with it.
  std::map<std::int64_t, ActualizacionPublicada> actualizaciones;
  // Shared, so an install under way keeps the file open even if the page closes its handle
  // meanwhile; the last holder closes the descriptor.
  std::map<std::int64_t, std::shared_ptr<const Descarga>> descargas;
  // One counter serves both maps, so an update and a download never have the same number and
  // `close` can erase from both without asking which kind it was given.
  std::int64_t siguiente = 1;
};

// Accepts JSON integers only: `7` is read, while `"7"`, `7.0` and a missing key give nothing.
std::optional<std::int64_t> entero(const Json& a, const char* clave) {
  auto it = a.find(clave);
  if (it == a.end() || !it->is_number_integer()) return std::nullopt;
  return it->get<std::int64_t>();
}

}  // namespace

// The settings must be there: `at` throws when the `updater` section, `endpoints` or `pubkey` is
// missing, and `get` throws when a value is not a text.
AjustesActualizador ajustes_actualizador_de(const Contexto& c) {
  AjustesActualizador a;
  const auto& u = c.complementos.at("updater");
  for (const auto& e : u.at("endpoints")) a.endpoints.push_back(e.get<std::string>());
  a.clave = u.at("pubkey").get<std::string>();
  a.actual = c.paquete.version;
  return a;
}

// Compares the numbers from left to right, so 1.10.0 is newer than 1.9.3, which a comparison of
// texts would deny. Equal numbers are not newer, and nothing beyond these three parts counts.
bool es_mas_nueva(const VersionSemantica& n, const VersionSemantica& a) {
  return std::tie(n.mayor, n.menor, n.parche) > std::tie(a.mayor, a.menor, a.parche);
}

// There are three outcomes: a failure, an empty success when the feed offers nothing newer, and
// the update found.
plataforma::Resultado<std::optional<ActualizacionPublicada>> leer_feed(const Bytes& cuerpo, const std::string& url,
                                                                    const AjustesActualizador& a) {
  // The last argument turns exceptions off, so malformed text comes back as a discarded value and
  // is tested as one.
  Json j = Json::parse(cuerpo.begin(), cuerpo.end(), nullptr, false);
  if (j.is_discarded() || !j.is_object()) return fallo("la respuesta de " + url + " no es JSON");
  std::string texto_version = texto_de(j, "version");
  // One leading `v` is dropped, so `v1.4.0` is read and later shown as `1.4.0`.
  if (texto_version.starts_with("v")) texto_version.erase(0, 1);
  VersionSemantica v;
  try {
    v = analizar_version(texto_version);
  } catch (const std::exception&) {
    return fallo("la versión publicada en " + url + " no es válida: " + texto_version);
  }
  // Decided before the platform is looked up, so a feed for the current version is no failure even
  // if it lacks this platform.
  if (!es_mas_nueva(v, a.actual)) return std::optional<ActualizacionPublicada>();
  auto plataformas = j.find("platforms");
  if (plataformas == j.end() || !plataformas->is_object() || !plataformas->contains(a.plataforma)) {
    return fallo("la versión " + texto_version + " no se publicó para " + a.plataforma);
  }
  const Json& p = (*plataformas)[a.plataforma];
  // The fields are filled by position, so this order must follow the one in the struct.
  ActualizacionPublicada r{texto_version, texto_de(j, "pub_date"), texto_de(j, "notes"), texto_de(p, "url"),
                           texto_de(p, "signature")};
  // The signature is required here already, so an update that could not be verified is refused
  // before anything is downloaded.
  if (r.url.empty() || r.firma.empty()) {
    return fallo("la versión " + texto_version + " no trae dirección o firma");
  }
  return std::optional(r);
}

// Asks the addresses in order and uses the first that answers. Only a failed request moves on to
// the next; a feed that arrives but cannot be used ends the search with its own error.
plataforma::Resultado<std::optional<ActualizacionPublicada>> buscar_actualizacion(
    const AjustesActualizador& a, std::chrono::milliseconds limite) {
  // A build without an update feed has nothing newer to offer, and asks nobody.
  if (a.endpoints.empty()) return std::optional<ActualizacionPublicada>();
  std::string ultimo_error;
  for (const auto& url : a.endpoints) {
    auto cuerpo = pedir(url, a.permitir_http, static_cast<long>(limite.count()), nullptr, kMaximoFeed,
                        "la respuesta de");
    if (!cuerpo) {
      ultimo_error = cuerpo.error();
      continue;
    }
    return leer_feed(*cuerpo, url, a);
  }
  // Reached only when every request failed; the text is that of the last address.
  return fallo(ultimo_error);
}

plataforma::Resultado<Descarga> descargar(const std::string& url, bool permitir_http, const AlProgresar& al_progresar,
                                          std::uint64_t maximo) {
  // The descriptor belongs to this function until the return, so every early failure closes it,
  // and the nameless file goes with it.
  auto archivo = archivo_sin_nombre();
  if (!archivo) return fallo(archivo.error());
  auto hecho = pedir(url, permitir_http, 0, &al_progresar, maximo, "la descarga de", archivo->fd());
  if (!hecho) return fallo(hecho.error());
  // The size is taken from the file itself, because in file mode `pedir` returns no bytes to
  // count.
  struct stat st {};
  if (::fstat(archivo->fd(), &st) != 0) {
    return fallo("no se pudo guardar la descarga de " + url + ": " + plataforma::texto_errno(errno));
  }
  return Descarga{std::move(*archivo), static_cast<std::uint64_t>(st.st_size)};
}

// Reads by position, not from the descriptor's own offset, which the download left at the end of
// the file. This also lets two installs read the same shared download without moving each other's
// place.
plataforma::Resultado<Bytes> leer_descarga(const Descarga& d) {
  Bytes bytes(d.bytes);
  std::size_t leidos = 0;
  while (leidos < bytes.size()) {
    const ssize_t n = ::pread(d.archivo.fd(), bytes.data() + leidos, bytes.size() - leidos,
                              static_cast<off_t>(leidos));
    // A signal may interrupt the read before any byte arrives; the same position is asked for
    // again.
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) return fallo("no se pudo leer la descarga: " + plataforma::texto_errno(errno));
    // Zero means the file is shorter than its recorded size; without this exit the loop would
    // never end.
    if (n == 0) return fallo("no se pudo leer la descarga: acabó antes de tiempo");
    leidos += static_cast<std::size_t>(n);
  }
  return bytes;
}

// Reads the whole download back into memory and hands it on with its signature and key, so the
// bytes given to the installer are those on disk, not a copy kept from the transfer.
plataforma::Vacio instalar_descarga(const Descarga& d, std::string_view firma, std::string_view clave,
                                    const std::string& destino) {
  auto bytes = leer_descarga(d);
  if (!bytes) return fallo(bytes.error());
  return instalar_bytes_actualizacion(*bytes, firma, clave, destino);
}

void registrar_actualizador(Puente& puente, AjustesActualizador ajustes,
                            std::function<void(std::int64_t, std::string)> a_funcion) {
  // The handlers outlive this call, so they share the table and the settings through counted
  // pointers that each lambda copies.
  auto recursos = std::make_shared<Recursos>();
  auto aj = std::make_shared<const AjustesActualizador>(std::move(ajustes));

  // The threads are detached: nobody waits for them, so whatever a body uses must be captured by
  // value or shared.
  auto en_hilo = [](std::string nombre, std::function<void()> cuerpo) {
    plataforma::lanzar_hilo(std::move(nombre), std::move(cuerpo)).detach();
  };

  puente.registrar("plugin:updater|check", [=](const Json& a, const EntradaPermitida&, Respuesta r) {
    // Milliseconds. Without a `timeout` the value is 0, which `pedir` takes as no limit.
    auto limite = std::chrono::milliseconds(entero(a, "timeout").value_or(0));
    en_hilo("tl-actualizar", [=] {
      auto hallada = buscar_actualizacion(*aj, limite);
      if (!hallada) return r.error(hallada.error());
      // `null` tells the page that the check worked and there is nothing newer; no handle is spent
      // on it.
      if (!*hallada) return r.ok("null");
      std::int64_t rid;
      {
        std::lock_guard<std::mutex> l(recursos->mutex);
        rid = recursos->siguiente++;
        // The first star opens the result and the second the optional inside it; both were tested
        // above.
        recursos->actualizaciones[rid] = **hallada;
      }
      const auto& v = aj->actual;
      Json respuesta = {{"rid", rid},
                        {"currentVersion", std::to_string(v.mayor) + "." + std::to_string(v.menor) +
                                               "." + std::to_string(v.parche)},
                        {"version", (*hallada)->version},
                        {"date", (*hallada)->fecha},
                        {"body", (*hallada)->notas}};
      r.ok(respuesta.dump());
    });
  });

  // Downloads the update `rid`, then either keeps the bytes (answering their handle)
  // or installs them at once.
  auto bajar = [=](const Json& a, Respuesta r, bool instalar) {
    auto rid = entero(a, "rid");
    auto funcion = entero(a, "onEvent");
    std::optional<ActualizacionPublicada> act;
    if (rid) {
      std::lock_guard<std::mutex> l(recursos->mutex);
      // Copies the update while the lock is held; the thread then works on its own copy.
      if (auto it = recursos->actualizaciones.find(*rid); it != recursos->actualizaciones.end()) act = it->second;
    }
    if (!act) return r.error("no hay ninguna actualización con ese identificador");
    en_hilo("tl-descargar", [=] {
      // Capturing by reference is enough here, because `descargar` makes its calls on this thread
      // and returns before these locals go.
      AlProgresar progreso = [&](const std::string& ev) {
        // Without an integer `onEvent` the events are dropped and the download goes on.
        if (funcion && a_funcion) a_funcion(*funcion, ev);
      };
      auto bajada = descargar(act->url, aj->permitir_http, progreso, aj->maximo_descarga);
      if (!bajada) return r.error(bajada.error());
      // No handle is made on this path: the download lives in this thread and its file disappears
      // when the thread ends, whether the install worked or not.
      if (instalar) {
        std::string destino = aj->destino.empty() ? programa_propio() : aj->destino;
        auto hecho = instalar_descarga(*bajada, act->firma, aj->clave, destino);
        return hecho ? r.ok("null") : r.error(hecho.error());
      }
      std::int64_t brid;
      {
        std::lock_guard<std::mutex> l(recursos->mutex);
        brid = recursos->siguiente++;
        // The descriptor is moved into the table, which from here on keeps the nameless file alive
        // until `close` or the end of the process.
        recursos->descargas[brid] = std::make_shared<const Descarga>(std::move(*bajada));
      }
      r.ok(Json{{"bytesRid", brid}}.dump());
    });
  };
  puente.registrar("plugin:updater|download",
                   [=](const Json& a, const EntradaPermitida&, Respuesta r) { bajar(a, r, false); });
  puente.registrar("plugin:updater|download_and_install",
                   [=](const Json& a, const EntradaPermitida&, Respuesta r) { bajar(a, r, true); });

  // Needs both handles: the update gives the signature and the download gives the bytes. The two
  // are not checked against each other here; a mismatched pair is left to the signature check.
  puente.registrar("plugin:updater|install", [=](const Json& a, const EntradaPermitida&, Respuesta r) {
    auto rid = entero(a, "updateRid");
    auto brid = entero(a, "bytesRid");
    std::optional<ActualizacionPublicada> act;
    std::shared_ptr<const Descarga> bytes;
    {
      std::lock_guard<std::mutex> l(recursos->mutex);
      if (rid) {
        if (auto it = recursos->actualizaciones.find(*rid); it != recursos->actualizaciones.end()) act = it->second;
      }
      if (brid) {
        if (auto it = recursos->descargas.find(*brid); it != recursos->descargas.end()) bytes = it->second;
      }
    }
    if (!act || !bytes) return r.error("no hay ninguna descarga con esos identificadores");
    // The thread holds its own reference to the download. The handles stay in the table
    // afterwards, so an install that failed can be tried again without a new download.
    en_hilo("tl-instalar", [=] {
      std::string destino = aj->destino.empty() ? programa_propio() : aj->destino;
      auto hecho = instalar_descarga(*bytes, act->firma, aj->clave, destino);
      hecho ? r.ok("null") : r.error(hecho.error());
    });
  });

  // Answers `null` even for a number that is missing or unknown, so closing the same handle twice
  // does no harm.
  puente.registrar("plugin:resources|close", [=](const Json& a, const EntradaPermitida&, Respuesta r) {
    if (auto rid = entero(a, "rid")) {
      std::lock_guard<std::mutex> l(recursos->mutex);
      recursos->actualizaciones.erase(*rid);
      recursos->descargas.erase(*rid);
    }
    r.ok("null");
  });
}

}  // namespace lib
