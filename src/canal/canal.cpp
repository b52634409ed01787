// Map: start failures and their debug form; the service; the launch variables; the
// start; the handshake wait; pid file, sweep, stop; look-ups.
#include "canal/canal.h"

#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <sstream>
#include <thread>

#include "almacen/bitacora.h"
#include "almacen/reposo.h"
#include "plataforma/archivo.h"
#include "plataforma/bytes.h"
#include "plataforma/directorio.h"
#include "plataforma/utf8.h"

namespace canal {
namespace {

using Reloj = std::chrono::steady_clock;
using bitacora::booleano;
using bitacora::entero;

// Quotes and escapes text for the debug form. Invalid UTF-8 is repaired first, so the result is
// valid text whatever the system's error message held.
std::string entre_comillas(std::string_view texto) {
  std::string s = "\"";
  static constexpr char kHex[] = "0123456789abcdef";
  std::string_view t = texto;
  std::string reparado = plataforma::utf8_reparado(t);
  // The bytes are walked as unsigned char: as plain char, a byte of a multi-byte character could
  // be negative, pass the `< 0x20` test below and be escaped piece by piece.
  for (unsigned char c : reparado) {
    switch (c) {
      case '"': s += "\\\""; break;
      case '\\': s += "\\\\"; break;
      case '\n': s += "\\n"; break;
      case '\r': s += "\\r"; break;
      case '\t': s += "\\t"; break;
      case '\0': s += "\\0"; break;
      default:
        if (c < 0x20 || c == 0x7f) {
          s += "\\u{";
          if (c >= 0x10) s.push_back(kHex[c >> 4]);
          s.push_back(kHex[c & 0x0f]);
          s += "}";
        } else {
          s.push_back(static_cast<char>(c));
        }
    }
  }
  return s + "\"";
}

// Optional "+", then one or more digits and nothing else, at most `tope`.
std::optional<std::uint64_t> numero_decimal(const char* texto, std::uint64_t tope) {
  if (!texto) return std::nullopt;
  std::string_view t(texto);
  if (plataforma::utf8_reparado(t) != t) return std::nullopt;
  // One sign at most is dropped, so "+" alone is empty at the next test and "++5" stops at its
  // second plus.
  if (!t.empty() && t.front() == '+') t.remove_prefix(1);
  if (t.empty()) return std::nullopt;
  std::uint64_t v = 0;
  for (char c : t) {
    if (c < '0' || c > '9') return std::nullopt;
    std::uint64_t d = static_cast<std::uint64_t>(c - '0');
    // Tests before multiplying, so `v` never overflows or passes `tope`. With 65535, the text
    // "65535" reaches v = 6553, d = 5, and (65535 - 5) / 10 = 6553 lets it through; for "65536"
    // the bound is 6552 and it is refused. The subtraction needs a `tope` of at least 9, which
    // holds for each caller here.
    if (v > (tope - d) / 10) return std::nullopt;
    v = v * 10 + d;
  }
  return v;
}

// Uses the error_code form, so neither a missing file nor a refused removal throws into a start, a
// stop or the destructor.
void borrar(const fs::path& ruta) {
  std::error_code ec;
  fs::remove(ruta, ec);
}

// The handshake file is one small JSON object and the pid file one line; anything
// larger, or anything but a regular file in their place (a FIFO would hold a start or
// a sweep for good), reads as no file.
constexpr std::uint64_t kTechoHandshakeBytes = 65536;
constexpr std::uint64_t kTechoPidBytes = 4096;

std::optional<std::string> leer_texto(const fs::path& ruta, std::uint64_t techo_bytes) {
  auto texto = plataforma::leer_texto_acotado(ruta, techo_bytes);
  if (!texto) return std::nullopt;
  return std::move(*texto);
}

// Names one launch. The generation tells apart the starts of one service and the pid is this
// application's, not the daemon's. The text holds no blanks, which the pid file relies on, since
// the sweep splits its line on white space.
std::string nonce_de_lanzamiento(std::uint64_t gen) {
  using namespace std::chrono;
  auto ahora = system_clock::now().time_since_epoch();
  std::uint64_t t = 0;
  // A clock set before 1970 gives a negative count, which would wrap to a huge number in the
  // unsigned cast; the time part then stays 0.
  if (ahora.count() >= 0) {
    auto s = duration_cast<seconds>(ahora);
    auto ns = duration_cast<nanoseconds>(ahora - s);
    t = static_cast<std::uint64_t>(s.count()) + static_cast<std::uint64_t>(ns.count());
  }
  return "g" + std::to_string(gen) + "-p" + std::to_string(::getpid()) + "-t" + std::to_string(t);
}

fs::path ruta_pid(const Canal& c) { return c.carpeta() / "canal.pid"; }
// esperar_handshake spells the same file name itself, so the two must change together.
fs::path ruta_hs(const Canal& c) { return c.carpeta() / "canal.hs.json"; }

// Copies what may be handed out about a daemon and leaves the token behind in the slot.
IdentidadDaemon identidad(const DaemonVivo& d) { return {d.nonce, d.gen, d.pid, d.puerto}; }

// Kills and reaps a record's process (used when a record would otherwise be
// dropped with its process still running). Only through the child's own handle,
// which signals nothing once the child is reaped: the pid may be another process's
// by then (`sondear` reaps the moment it sees the exit).
void matar_y_recoger(DaemonVivo& d) {
  d.hijo.matar_grupo();
  (void)d.hijo.esperar();
}

}  // namespace

// ---------------------------------------------------------------------------
// Start failures

std::string forma_depuracion(const ErrorArranque& error) {
  // One overload for each alternative of ErrorArranque: std::visit does not compile if an
  // alternative is added without its text here.
  struct Visitante {
    std::string operator()(const SinNode&) const { return "SinNode"; }
    std::string operator()(const Directorio& e) const { return "Directorio(" + entre_comillas(e.texto) + ")"; }
    std::string operator()(const NoSpawnea& e) const { return "NoSpawnea(" + entre_comillas(e.texto) + ")"; }
    std::string operator()(const SinHandshake& e) const {
      return std::string("SinHandshake { publicado: ") + (e.publicado ? "true" : "false") + " }";
    }
    std::string operator()(const MurioAlArrancar& e) const {
      // An exit without a code prints as `None`; code 3 prints as `Some(3)`.
      return "MurioAlArrancar { codigo: " + (e.codigo ? "Some(" + std::to_string(*e.codigo) + ")" : std::string("None")) + " }";
    }
    std::string operator()(const PuertoOcupado& e) const { return "PuertoOcupado { puerto: " + std::to_string(e.puerto) + " }"; }
    std::string operator()(const SinAzar&) const { return "SinAzar"; }
    std::string operator()(const SinClaveSesion&) const { return "SinClaveSesion"; }
  };
  return std::visit(Visitante{}, error);
}

ErrorArranque error_desde_texto(std::string texto) { return NoSpawnea{std::move(texto)}; }

// ---------------------------------------------------------------------------
// The service

Canal::Canal(fs::path carpeta, fs::path script, std::optional<std::string> clave_sesion)
    : carpeta_(std::move(carpeta)), script_(std::move(script)), clave_sesion_(std::move(clave_sesion)),
      buscador_node_(buscar_node) {}

// With an empty slot, parar still runs the sweep, so dropping a service that never started a
// daemon can end one left by an earlier run. The key is wiped last, through the member itself, not
// a copy.
Canal::~Canal() {
  parar(*this);
  if (clave_sesion_) reposo::borrar_texto(*clave_sesion_);
}

fs::path carpeta_canal() { return plataforma::directorio_diagnostico() / "canal"; }

std::optional<std::filesystem::path> ruta_sidecar_desde(const std::filesystem::path& ejecutable) {
  return plataforma::script_sidecar_desde(ejecutable, "canal.mjs");
}

std::optional<std::filesystem::path> ruta_sidecar() { return plataforma::buscar_script_sidecar("canal.mjs"); }

std::unique_ptr<Canal> nuevo(fs::path carpeta, fs::path script) {
  std::optional<std::string> clave;
  if (auto maestra = reposo::clave_del_proceso().leer()) {
    if (auto sub = reposo::derivar_subclave(maestra->texto, reposo::kPropositoSesionCanal)) clave = std::move(*sub);
  }
  // Nothing is launched here. The key is settled for the life of the service, so if it is absent
  // now, later starts cannot get past the key check in arrancar_canal.
  return std::make_unique<Canal>(std::move(carpeta), std::move(script), std::move(clave));
}

// ---------------------------------------------------------------------------
// The launch variables

std::uint16_t puerto_desde_texto(const char* texto) {
  // The bound of 65535 makes the narrowing lossless. Null, "", "80a" and "70000" all give 0, the
  // same value as an explicit "0".
  return static_cast<std::uint16_t>(numero_decimal(texto, 65535).value_or(0));
}

// Only unusable text falls back to the default: "+250" gives 250, "0" stays 0, and null, "" or
// "-5" give 120.
std::uint64_t latido_desde_texto(const char* texto) {
  return numero_decimal(texto, UINT64_MAX).value_or(kLatidoPorDefectoMs);
}

std::uint16_t puerto_pedido() { return puerto_desde_texto(std::getenv("TL_CANAL_PUERTO")); }

// ---------------------------------------------------------------------------
// Handshake

std::optional<std::pair<std::string, std::uint16_t>> leer_handshake(const fs::path& ruta) {
  auto texto = leer_texto(ruta, kTechoHandshakeBytes);
  if (!texto) return std::nullopt;
  return leer_handshake_texto(*texto);
}

std::optional<std::pair<std::string, std::uint16_t>> leer_handshake_texto(std::string_view texto) {
  // Parses with exceptions off: a file caught half written comes back as discarded, which the wait
  // treats as no handshake yet and looks at again.
  auto j = json::parse(texto, nullptr, false);
  if (j.is_discarded() || !j.is_object()) return std::nullopt;
  auto n = j.find("nonce");
  auto p = j.find("puerto");
  if (n == j.end() || p == j.end() || !n->is_string()) return std::nullopt;
  std::uint64_t puerto;
  // Accepts whole numbers only: 8080 passes, while 8080.0, "8080" and -1 read as no handshake.
  if (p->is_number_unsigned()) puerto = p->get<std::uint64_t>();
  else if (p->is_number_integer() && p->get<std::int64_t>() >= 0) puerto = static_cast<std::uint64_t>(p->get<std::int64_t>());
  else return std::nullopt;
  // Checked before the cast to 16 bits, where 65536 would wrap to 0 and 70000 to 4464.
  if (puerto >= 65536) return std::nullopt;
  return std::pair{n->get<std::string>(), static_cast<std::uint16_t>(puerto)};
}

// Each round looks at the clock, then the file, then the process. The file comes before the
// process, so a daemon that publishes and exits between two looks is still reported by its port.
std::expected<std::uint16_t, ErrorArranque> esperar_handshake(const fs::path& carpeta, std::string_view nonce,
                                                              plataforma::Proceso& hijo) {
  const auto limite = Reloj::now() + kPlazoHandshakeMs;
  // Remembers that a readable handshake with another nonce was seen. It changes only the detail in
  // SinHandshake, never the outcome.
  bool publicado = false;
  for (;;) {
    if (Reloj::now() >= limite) return std::unexpected(SinHandshake{publicado});
    if (auto hs = leer_handshake(carpeta / "canal.hs.json")) {
      if (hs->first == nonce) return hs->second;
      // A foreign nonce does not end the wait, as the file may yet be replaced by the one from our
      // daemon.
      publicado = true;
    }
    // Two layers: `s` is empty when the look itself failed, `*s` is empty while the process runs.
    // A failed look counts as still running here and the deadline decides, whereas vivo_en_ranura
    // drops the record in that case.
    if (auto s = hijo.sondear(); s && *s) {
      const plataforma::Salida& salida = **s;
      // This one exit code is told apart from other deaths. The port reported is read again from
      // the application's variable, the source the launch took it from.
      if (salida.codigo == kSalidaPuertoOcupado) return std::unexpected(PuertoOcupado{puerto_pedido()});
      return std::unexpected(MurioAlArrancar{salida.codigo});
    }
    std::this_thread::sleep_for(kSondeoMs);
  }
}

// ---------------------------------------------------------------------------
// The start

std::expected<IdentidadDaemon, ErrorArranque> arrancar_canal(Canal& canal) {
  // Serialised: a caller that arrives during another start waits for it and then
  // finds its daemon alive in the first look below.
  std::lock_guard<std::mutex> turno(canal.mutex_arranque_);
  // This takes `mutex_ranura_` while `mutex_arranque_` is held. parar takes them in the same
  // order; the reverse anywhere would risk a deadlock.
  if (auto vivo = daemon_vivo(canal)) return *vivo;
  (void)barrer_huerfanos(canal);
  auto node = canal.buscador_node_ ? canal.buscador_node_() : std::nullopt;
  if (!node) return std::unexpected(SinNode{});
  if (!canal.clave_sesion_) return std::unexpected(SinClaveSesion{});
  // A working copy for the stdin line. The member must stay intact, because later starts and
  // bandeja_medios need it.
  std::string clave = *canal.clave_sesion_;
  // Wipes the copy on every way out, early returns included. It holds a reference, so it must be
  // declared after `clave`, which makes it run before that string is destroyed.
  struct Borrado {
    std::string& s;
    ~Borrado() { reposo::borrar_texto(s); }
  } borrado{clave};

  if (auto r = plataforma::crear_directorio(canal.carpeta_); !r) return std::unexpected(Directorio{r.error()});
  // An old handshake could not be accepted, since its nonce differs, but it would make a timeout
  // claim `publicado: true`. It goes after the sweep, which needs it to recognise an orphan, and
  // before the launch, which may write a new one.
  borrar(ruta_hs(canal));
  // fetch_add returns the earlier value, so the first start is generation 1. The number is spent
  // even if the start fails later, so no two launches of a service share one.
  const std::uint64_t gen = canal.generacion_.fetch_add(1) + 1;
  const std::string nonce = nonce_de_lanzamiento(gen);
  auto azar = plataforma::bytes_aleatorios(32);
  if (!azar) return std::unexpected(SinAzar{});
  // 32 random bytes become 64 hex digits, a new token for each launch. Being hex, it needs no
  // escaping in the JSON line below.
  std::string token = plataforma::a_hex(*azar);
  const std::uint16_t puerto = puerto_pedido();
  // Parsed here and passed on as a number, so the daemon receives 120 rather than an unusable
  // text.
  const std::uint64_t latido = latido_desde_texto(std::getenv("TL_CANAL_LATIDO_MS"));

  plataforma::OpcionesProceso op;
  op.programa = node->string();
  // Only paths go in the arguments, and the variables below carry neither secret; the token and
  // the session key travel through stdin alone.
  op.argumentos = {canal.script_.string(), canal.carpeta_.string()};
  op.entorno = canal.entorno_extra_;
  op.entorno.insert(op.entorno.end(), {{"TL_CANAL_GEN", std::to_string(gen)},
                                       {"TL_CANAL_LATIDO_MS", std::to_string(latido)},
                                       {"TL_CANAL_NONCE", nonce},
                                       {"TL_CANAL_PADRE", std::to_string(::getpid())},
                                       {"TL_CANAL_PUERTO", std::to_string(puerto)}});
  // The pipe is what escribir_entrada needs below to deliver the token and the key.
  op.entrada_tubo = true;
  op.termina_con_el_programa = false;
  auto lanzado = plataforma::Proceso::lanzar(op);
  if (!lanzado) return std::unexpected(error_desde_texto(lanzado.error()));
  plataforma::Proceso hijo = std::move(*lanzado);

  std::string linea = R"({"token":")" + token + R"(","clave_sesion":")" + clave + "\"}\n";
  (void)hijo.escribir_entrada(linea);
  // This joined line is a further copy of both secrets, wiped as soon as it has been handed over.
  reposo::borrar_texto(linea);
  // Closing the pipe gives the daemon an end of input right after its one line, so a reader that
  // waits for the end does not hang.
  hijo.cerrar_entrada();
  // Read now because `hijo` is moved into the slot below, while the pid is still needed for the
  // pid file, the log and the identity.
  const auto pid = static_cast<std::uint32_t>(hijo.pid());

  auto publicado = esperar_handshake(canal.carpeta_, nonce, hijo);
  if (!publicado) {
    // A daemon that died while starting was reaped by the handshake wait: only the
    // child's own handle may signal it, and it signals nothing after the reap.
    hijo.matar_grupo();
    (void)hijo.esperar();
    bitacora::registrar_evento(bitacora::Nivel::ERROR, "canal_arranque_fallido",
                               {entero("gen", static_cast<std::int64_t>(gen)), entero("pid", pid)});
    return std::unexpected(publicado.error());
  }

  IdentidadDaemon id{nonce, gen, pid, *publicado};
  escribir_pid(canal, id);
  {
    std::lock_guard<std::mutex> l(canal.mutex_ranura_);
    // With starts serialised the slot is empty here; should a record remain, its
    // process is ended rather than left running unregistered.
    if (canal.ranura_) matar_y_recoger(*canal.ranura_);
    canal.ranura_.emplace(DaemonVivo{std::move(hijo), nonce, gen, pid, *publicado, std::move(token)});
  }
  bitacora::registrar_evento(bitacora::Nivel::INFO, "canal_arranque",
                             {entero("gen", static_cast<std::int64_t>(gen)), entero("pid", pid),
                              entero("puerto", *publicado), booleano("node_absoluto", true)});
  return id;
}

// ---------------------------------------------------------------------------
// Pid file, sweep, stop

void escribir_pid(Canal& canal, const IdentidadDaemon& id) {
  // For example "4242 3 g3-p4100-t77\n": daemon 4242, generation 3, launched by application 4100.
  std::string linea = std::to_string(id.pid) + " " + std::to_string(id.gen) + " " + id.nonce + "\n";
  // Through a temporary file and a rename: a kill mid-write never leaves a torn
  // pid file that would hide this daemon from the next run's sweep.
  (void)reposo::escribir_atomico(ruta_pid(canal), reposo::como_bytes(linea));
}

// Returns true only when a process was found and killed. The pid alone is not enough, since the
// system may have given it to another program since the file was written.
bool barrer_huerfanos(Canal& canal) {
  auto texto = leer_texto(ruta_pid(canal), kTechoPidBytes);
  if (!texto) return false;
  std::istringstream palabras(*texto);
  std::string p, gen, nonce;
  // With fewer than three words, or a pid that is not a 32-bit number, it returns at once and
  // leaves the file where it is; the next accepted start overwrites it.
  if (!(palabras >> p >> gen >> nonce)) return false;
  auto pid = numero_decimal(p.c_str(), UINT32_MAX);
  if (!pid) return false;

  auto hs = leer_handshake(ruta_hs(canal));
  // Ties the two files to the same launch: a pid file from one daemon and a handshake from another
  // do not match.
  const bool nuestro = hs && hs->first == nonce;
  const auto pid_t_ = static_cast<pid_t>(*pid);
  // Pid 0 is excluded because to kill() it means the caller's own process group.
  if (nuestro && *pid != 0 && plataforma::proceso_vivo(pid_t_)) {
    std::string linea = plataforma::linea_de_orden(pid_t_).value_or("");
    const std::string script = plataforma::utf8_reparado(canal.script().string());
    // An empty path would be found in every command line, hence the first test. A command line
    // that cannot be read is empty and so never matches, and the process is left alone.
    if (!script.empty() && linea.find(script) != std::string::npos) {
      // There is no child handle for a process launched by an earlier run, so the kill goes by
      // pid, after the checks above.
      matar_arbol(static_cast<std::uint32_t>(*pid));
      (void)plataforma::esperar_fin(pid_t_, Reloj::now() + kEsperaBarridoMs);
      borrar(ruta_pid(canal));
      borrar(ruta_hs(canal));
      bitacora::registrar_evento(bitacora::Nivel::AVISO, "canal_barrido",
                                 {entero("pid", static_cast<std::int64_t>(*pid)), booleano("forzado", true)});
      return true;
    }
  }
  // Reached when the process is gone or not recognisable as our daemon. Only the pid file is
  // removed; the process is untouched and the handshake file stays.
  borrar(ruta_pid(canal));
  return false;
}

void matar_arbol(std::uint32_t pid) { plataforma::matar_arbol(static_cast<pid_t>(pid)); }

bool parar(Canal& canal) {
  std::lock_guard<std::mutex> turno(canal.mutex_arranque_);
  std::unique_lock<std::mutex> l(canal.mutex_ranura_);
  if (!canal.ranura_) {
    // The sweep may wait up to 1.5 s for a process to end. The slot is released first so look-ups
    // do not wait with it; `mutex_arranque_` stays held, so no start can write new files
    // meanwhile.
    l.unlock();
    return barrer_huerfanos(canal);
  }
  // Taken from the slot without asking whether it still runs: a daemon that had already exited is
  // cleared and logged as a stop too.
  DaemonVivo d = std::move(*canal.ranura_);
  canal.ranura_.reset();
  matar_y_recoger(d);
  borrar(ruta_pid(canal));
  // Only the handshake of this daemon is removed; one with another nonce stays.
  if (auto hs = leer_handshake(ruta_hs(canal)); hs && hs->first == d.nonce) borrar(ruta_hs(canal));
  bitacora::registrar_evento(bitacora::Nivel::INFO, "canal_parada",
                             {entero("gen", static_cast<std::int64_t>(d.gen)), entero("pid", d.pid),
                              booleano("forzado", true)});
  reposo::borrar_texto(d.token);
  return true;
}

// ---------------------------------------------------------------------------
// Look-ups

namespace {

// The slot's record while its process runs; a record whose process ended is dropped
// (its token wiped) and nullptr returned. The caller holds `mutex_ranura`.
DaemonVivo* vivo_en_ranura(std::optional<DaemonVivo>& ranura) {
  if (!ranura) return nullptr;
  auto s = ranura->hijo.sondear();
  // A failed look drops the record just like an exit does. The token is wiped before the reset,
  // which would free its memory with the text still in it.
  if (!s || s->has_value()) {
    reposo::borrar_texto(ranura->token);
    ranura.reset();
    return nullptr;
  }
  // The pointer leads into the slot itself, so it is valid only while the caller keeps the lock;
  // callers copy what they need before releasing it.
  return &*ranura;
}

}  // namespace

// More than a read: if the process has ended, this call empties the slot, which is how a crashed
// daemon makes room for the next start.
std::optional<IdentidadDaemon> daemon_vivo(Canal& canal) {
  std::lock_guard<std::mutex> l(canal.mutex_ranura_);
  const DaemonVivo* d = vivo_en_ranura(canal.ranura_);
  if (d == nullptr) return std::nullopt;
  return identidad(*d);
}

// The identity and the token come from one look at the slot: a restart between two
// looks would pair one daemon's port with another's token.
std::optional<ClienteDiario> diario(Canal& canal) {
  std::lock_guard<std::mutex> l(canal.mutex_ranura_);
  const DaemonVivo* d = vivo_en_ranura(canal.ranura_);
  if (d == nullptr) return std::nullopt;
  return ClienteDiario(d->nonce, d->token, d->pid, d->puerto);
}

// Looks only at the disk: it takes no lock and says nothing about a running daemon. An error while
// looking counts as no session.
bool hay_sesion(Canal& canal) {
  std::error_code ec;
  return fs::is_regular_file(canal.carpeta() / "sesion" / "creds.json", ec);
}

std::optional<medio::BandejaMedios> bandeja_medios(Canal& canal, std::string_view clave_maestra) {
  if (!canal.clave_sesion_) return std::nullopt;
  return medio::BandejaMedios(canal.carpeta_.string(), *canal.clave_sesion_, std::string(clave_maestra));
}

std::optional<EstadoQr> con_daemon(Canal& canal, const PeticionQr& peticion) {
  IdentidadDaemon id;
  std::string token;
  {
    // The copies are made under the lock and the request runs without it, so a slow daemon does
    // not block stops or other look-ups. The daemon may therefore stop in between, and the request
    // then fails like any unanswered one.
    std::lock_guard<std::mutex> l(canal.mutex_ranura_);
    const DaemonVivo* d = vivo_en_ranura(canal.ranura_);
    if (d == nullptr) return EstadoQr{};
    id = identidad(*d);
    token = d->token;
  }
  // The argument order is that of pedir_qr and vincular, so either can be passed as `peticion`.
  auto r = peticion(id.puerto, id.nonce, token, id.pid);
  reposo::borrar_texto(token);
  return r;
}

}  // namespace canal
