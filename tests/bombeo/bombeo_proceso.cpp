// A back end reduced to its pump, for the suites that kill and restart it: the pump
// thread on an encrypted database in $HOME's data folder, with the key and the
// channel's session key given on the command line, and every notice appended to
// $HOME/avisos.jsonl.
//
//   bombeo_proceso <clave de la base> <clave de sesión> [guion del canal]
//   bombeo_proceso llavero - [guion del canal]
//
// With "llavero" the keys are the program's own: the master key held by the process,
// read from the session's Secret Service by its first reader, and the channel's
// session key derived from it.
// With a script path the pump runs it as the channel daemon; without one it has no
// script ("sin sidecar"). TL_BOMBEO_PAUSA_MS, when set, replaces the pause between
// cycles (both after a good and after a failed one), so the suites run at test speed.
// TL_TURNOS_ACELERA=<n>, when set, plugs in the turn workers the way the program does,
// each with a clock that runs n times faster than the real one (the burst waits then
// take 1/n of their time). The document indexer is always plugged in, as the program
// plugs it, reading the files with the key given. TL_EMBED_FALSO=<script>, when set,
// gives the indexer and the turns their embeddings from that stand-in of embed.mjs
// (started with TL_EMBED_MODELOS as its model folder), taken as a ready model.
#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <filesystem>
#include <iostream>

#include "almacen/bitacora.h"
#include "bombeo/bombeo.h"
#include "documentos/embeddings.h"
#include "documentos/indexador.h"
#include "documentos/rag_consulta.h"
#include "turnos/obreros.h"
#include "plataforma/directorio.h"
#include "plataforma/hilo.h"

namespace {

class EmisorArchivo final : public bombeo::Emisor {
 public:
  explicit EmisorArchivo(std::filesystem::path ruta) : ruta_(std::move(ruta)) {}
  plataforma::Vacio emitir(std::string_view evento, const nlohmann::json& carga) override {
    const std::string linea = nlohmann::json{{"evento", evento}, {"carga", carga}}.dump() + "\n";
    int fd;
    do {
      fd = ::open(ruta_.c_str(), O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0600);
    } while (fd < 0 && errno == EINTR);
    if (fd < 0) return plataforma::fallo("avisos");
    ssize_t w;
    do {
      w = ::write(fd, linea.data(), linea.size());
    } while (w < 0 && errno == EINTR);
    ::close(fd);
    return {};
  }

 private:
  std::filesystem::path ruta_;
};

// The monotonic clock, `factor` times faster.
class RelojAcelerado final : public cola::Reloj {
 public:
  explicit RelojAcelerado(std::uint64_t factor) : factor_(factor == 0 ? 1 : factor) {}
  std::uint64_t ahora_ms() override { return real_.ahora_ms() * factor_; }
  void dormir_ms(std::uint64_t ms) override { real_.dormir_ms(ms / factor_); }

 private:
  cola::RelojMonotono real_;
  std::uint64_t factor_;
};

}  // namespace

int main(int argc, char** argv) {
  plataforma::preparar_proceso();
  if (argc < 3) {
    std::cerr << "uso: bombeo_proceso <clave> <clave de sesión> [guion]\n";
    return 2;
  }
  const std::string clave = argv[1], sesion = argv[2];
  const std::optional<std::filesystem::path> guion =
      argc > 3 ? std::optional<std::filesystem::path>(argv[3]) : std::nullopt;
  const std::filesystem::path datos = plataforma::directorio_diagnostico();
  (void)bitacora::fijar_carpeta(datos);

  const bool del_llavero = clave == "llavero";
  // As the program's start: the one read of the store, its failure ending the process.
  if (del_llavero) {
    if (auto leida = reposo::clave_del_proceso().leer(); !leida) {
      std::cerr << leida.error() << "\n";
      return 78;
    }
  }
  db::Servicios servicios;
  if (!del_llavero)
    servicios.leer_clave = [clave] { return plataforma::Resultado<reposo::ClaveReposo>(reposo::ClaveReposo(clave, {})); };
  servicios.llavero_ok = [] { return std::optional<bool>(true); };
  db::EstadoDb estado(std::move(servicios));

  bombeo::Manija manija;
  manija.estado_db = [&estado] { return &estado; };
  const char* home = std::getenv("HOME");
  manija.emisor = std::make_shared<EmisorArchivo>(std::filesystem::path(home ? home : "/tmp") / "avisos.jsonl");

  bombeo::Opciones opciones;
  opciones.buscar_script = [guion] { return guion; };
  if (!del_llavero) {
    opciones.fabrica = [sesion](const std::filesystem::path& script) {
      return std::make_unique<canal::Canal>(canal::carpeta_canal(), script, sesion);
    };
    opciones.pasos.leer_clave = [clave] {
      return plataforma::Resultado<reposo::ClaveReposo>(reposo::ClaveReposo(clave, {}));
    };
  }
  if (const char* pausa = std::getenv("TL_BOMBEO_PAUSA_MS"); pausa != nullptr && *pausa != '\0') {
    opciones.pausa = opciones.pausa_tras_fallo = std::chrono::milliseconds(std::strtoll(pausa, nullptr, 10));
  }
  rag::ServiciosIndexador indexador;
  indexador.leer_clave = opciones.pasos.leer_clave;
  if (const char* falso = std::getenv("TL_EMBED_FALSO"); falso != nullptr && *falso != '\0') {
    embeddings::ArranqueSidecar arranque = embeddings::arranque_del_programa();
    arranque.buscar_script = [s = std::filesystem::path(falso)] { return std::optional<std::filesystem::path>(s); };
    const char* modelos = std::getenv("TL_EMBED_MODELOS");
    arranque.carpeta_modelos = [m = std::filesystem::path(modelos != nullptr ? modelos : "")] { return m; };
    // The process's one slot, as the program has one; never dropped.
    auto* ranura = new embeddings::RanuraEmbed(std::move(arranque));
    indexador.embeddings.modelo_listo = [] { return true; };
    indexador.embeddings.pedir_vectores = [ranura](const std::vector<std::string>& textos) {
      return ranura->pedir_vectores(textos);
    };
  }
  opciones.pasos.arrancar_indexador = rag::paso_del_indexador(indexador);
  if (const char* acelera = std::getenv("TL_TURNOS_ACELERA"); acelera != nullptr && *acelera != '\0') {
    cola::ServiciosObreros turnos;
    turnos.consultar = [e = indexador.embeddings](const std::vector<orden::EventoRafaga>& rafaga) {
      return rag::vector_de_consulta(e, rafaga);
    };
    const auto factor = static_cast<std::uint64_t>(std::strtoull(acelera, nullptr, 10));
    turnos.reloj = [factor] { return std::make_unique<RelojAcelerado>(factor); };
    opciones.pasos.arrancar_obreros = cola::paso_de_arranque(std::move(turnos));
  }
  bombeo::supervisar(manija, opciones);
  return 0;
}
