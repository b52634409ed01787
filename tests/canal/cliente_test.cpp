// The request protocol against an in-test fake daemon on 127.0.0.1, plus the
// reply parsers on hand-made replies. The time limits are measured on a test clock
// that the fake daemon's pauses move, so no case depends on how busy the machine is.
#include "canal/cliente.h"
#include "canal/lectura.h"

#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <linux/sockios.h>
#include <poll.h>
#include <sys/ioctl.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <functional>
#include <mutex>
#include <thread>

#include "plataforma/hilo.h"
#include "plataforma/utf8.h"

using namespace canal;
using namespace std::chrono_literals;

namespace {

const std::string kToken(64, 'a');
const std::string kNonce = "g1-p4242-t1826106789";
constexpr std::uint32_t kPid = 4242;
const std::string kReto = "0123456789abcdef0123456789abcdef";

void escribir(int fd, std::string_view s) { ::send(fd, s.data(), s.size(), MSG_NOSIGNAL); }

std::string leer_linea_cruda(int fd) {
  std::string s;
  char c;
  while (::recv(fd, &c, 1, 0) == 1 && c != '\n') s.push_back(c);
  return s;
}

// A clock that moves only when the client waits on a socket that has nothing for it
// while the fake daemon sleeps (`dormir`): it then jumps to the daemon's wake-up or to
// the client's limit, whichever is sooner. The daemon falls asleep only once the
// client's side has taken in every byte it sent. While the daemon is busy (or not yet
// asleep) the client's wait polls for real and time stands still, so a case's timing
// is the same on a busy machine as on an idle one. `soltar` ends a sleep the client
// will never wait out (it gave up first). Waits that see nothing for 30 s of real
// time fail the test instead of hanging it.
class RelojDePrueba final : public plataforma::Reloj {
 public:
  Punto ahora() const override {
    std::lock_guard l(m_);
    return ahora_;
  }
  std::chrono::milliseconds transcurrido() const {
    return std::chrono::duration_cast<std::chrono::milliseconds>(ahora() - Punto{});
  }
  int esperas() const {
    std::lock_guard l(m_);
    return esperas_;
  }

  // The daemon's pause on its socket `fd`: returns when the client's waits have moved
  // the clock `d`. A byte sent and not yet acknowledged may not be readable by the
  // client yet, and the clock must not move past a reply already sent.
  void dormir(int fd, std::chrono::milliseconds d) {
    const auto tope_real = std::chrono::steady_clock::now() + 10s;
    int en_vuelo = 0;
    while (!soltado() && ::ioctl(fd, SIOCOUTQ, &en_vuelo) == 0 && en_vuelo > 0 &&
           std::chrono::steady_clock::now() < tope_real) {
      std::this_thread::sleep_for(1ms);
    }
    std::unique_lock l(m_);
    despertar_ = ahora_ + d;
    dormido_ = true;
    cambio_.wait(l, [&] { return soltado_ || ahora_ >= despertar_; });
    dormido_ = false;
  }
  bool soltado() const {
    std::lock_guard l(m_);
    return soltado_;
  }
  void soltar() {
    std::lock_guard l(m_);
    soltado_ = true;
    cambio_.notify_all();
  }

  bool esperar(int fd, short evento, Punto hasta) const override {
    const auto tope_real = std::chrono::steady_clock::now() + 30s;
    std::unique_lock l(m_);
    ++esperas_;
    for (;;) {
      if (ahora_ >= hasta) return false;
      // Under the lock: data the daemon sent before it fell asleep is seen here,
      // before its pause is allowed to move the clock.
      if (listo(fd, evento, 0)) return true;
      if (dormido_) {
        ahora_ = std::min(despertar_, hasta);
        if (ahora_ >= despertar_) dormido_ = false;
        cambio_.notify_all();
        continue;
      }
      l.unlock();
      const bool ya = listo(fd, evento, 5);
      l.lock();
      if (ya) return true;
      if (std::chrono::steady_clock::now() > tope_real) {
        ADD_FAILURE() << "the client waited 30 s of real time with nothing to read";
        return false;
      }
    }
  }

 private:
  static bool listo(int fd, short evento, int ms) {
    pollfd p{fd, evento, 0};
    return ::poll(&p, 1, ms) > 0 && (p.revents & (evento | POLLHUP | POLLERR)) != 0;
  }

  mutable std::mutex m_;  // guards every field below
  mutable std::condition_variable cambio_;
  mutable Punto ahora_{};
  mutable int esperas_ = 0;
  mutable bool dormido_ = false;
  Punto despertar_{};
  bool soltado_ = false;
};

// A fake daemon's script: it gets the accepted socket and the clock it pauses on.
using Daemon = std::function<void(int, RelojDePrueba&)>;

// One connection at a time, each given to `atender`. Going away releases a pause the
// client gave up on, then stops listening.
class ServidorFalso {
 public:
  ServidorFalso(RelojDePrueba& reloj, Daemon atender) : reloj_(reloj), atender_(std::move(atender)) {
    escucha_ = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in d{};
    d.sin_family = AF_INET;
    d.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    ::bind(escucha_, reinterpret_cast<sockaddr*>(&d), sizeof d);
    ::listen(escucha_, 8);
    socklen_t l = sizeof d;
    ::getsockname(escucha_, reinterpret_cast<sockaddr*>(&d), &l);
    puerto_ = ntohs(d.sin_port);
    hilo_ = std::thread([this] {
      for (;;) {
        int c = ::accept4(escucha_, nullptr, nullptr, SOCK_CLOEXEC);
        if (c < 0 || parar_) {
          if (c >= 0) ::close(c);
          return;
        }
        atender_(c, reloj_);
        ::close(c);
      }
    });
  }
  ~ServidorFalso() {
    reloj_.soltar();
    parar_ = true;
    ::shutdown(escucha_, SHUT_RDWR);
    ::close(escucha_);
    hilo_.join();
  }
  std::uint16_t puerto() const { return puerto_; }

 private:
  RelojDePrueba& reloj_;
  Daemon atender_;
  int escucha_ = -1;
  std::uint16_t puerto_ = 0;
  std::atomic<bool> parar_{false};
  std::thread hilo_;
};

const std::string kSaludo = R"({"reto":")" + kReto + "\"}\n";

// The request a well-behaved daemon reads, or nothing when it is not one (bad JSON or
// a wrong client proof); then its signed reply line with the test's keys on top.
std::optional<json> leer_peticion(int fd) {
  auto pet = json::parse(leer_linea_cruda(fd), nullptr, false);
  if (pet.is_discarded()) return std::nullopt;
  if (pet.value("prueba", "") != firmar(kToken, kEtiquetaCliente, kReto, pet.value("reto", ""), pet.value("op", ""))) {
    return std::nullopt;
  }
  return pet;
}
std::string linea_respuesta(const json& pet, const json& claves) {
  json r = {{"nonce", kNonce}, {"pid", kPid}};
  r["prueba"] = firmar(kToken, kEtiquetaServidor, kReto, pet["reto"].get<std::string>(), pet["op"].get<std::string>());
  r.update(claves);
  return r.dump() + "\n";
}

// A well-behaved daemon whose reply keys and last touches come from the test.
Daemon daemon_con(std::function<json(const json&)> respuesta, std::function<std::string(std::string)> retocar = nullptr) {
  return [=](int fd, RelojDePrueba&) {
    escribir(fd, kSaludo);
    auto pet = leer_peticion(fd);
    if (!pet) return;
    std::string linea = linea_respuesta(*pet, respuesta(*pet));
    escribir(fd, retocar ? retocar(linea) : linea);
  };
}

// A well-behaved daemon that pauses before its greeting, then answers an empty
// journal in `trozos` pieces, each after a pause of `entre_trozos`.
Daemon daemon_pausado(std::chrono::milliseconds antes_del_saludo, int trozos, std::chrono::milliseconds entre_trozos) {
  return [=](int fd, RelojDePrueba& reloj) {
    reloj.dormir(fd, antes_del_saludo);
    escribir(fd, kSaludo);
    auto pet = leer_peticion(fd);
    if (!pet) return;
    const std::string linea = linea_respuesta(*pet, json{{"eventos", json::array()}});
    const std::size_t paso = (linea.size() + trozos - 1) / trozos;
    for (std::size_t i = 0; i < linea.size(); i += paso) {
      reloj.dormir(fd, entre_trozos);
      escribir(fd, std::string_view(linea).substr(i, paso));
    }
  };
}

class ClienteTest : public ::testing::Test {
 protected:
  static void SetUpTestSuite() { plataforma::preparar_proceso(); }
  // The clock of the tests whose daemon never pauses: it never moves, so no limit
  // can pass however slowly the machine runs them.
  RelojDePrueba reloj_;
};

TEST_F(ClienteTest, ProofVectorsMatchTheDaemon) {
  const std::string rd = "0123456789abcdef0123456789abcdef", rb = "fedcba9876543210fedcba9876543210";
  EXPECT_EQ(kEtiquetaCliente.size(), 13u);
  EXPECT_EQ(kEtiquetaServidor.size(), 14u);
  EXPECT_EQ(firmar(kToken, kEtiquetaCliente, rd, rb, "eventos"),
            "75e586cb8fa7802b7aae1ee3928068c50105b47f6a452486a868d4a451706052");
  EXPECT_EQ(firmar(kToken, kEtiquetaServidor, rd, rb, "eventos"),
            "af07ea86aae8079274cc3a095dbdfdfe08d8650a961e1548a79dabf7a51ac297");
}

TEST_F(ClienteTest, RequestLineIsCompactSortedAndCarriesParameters) {
  json visto;
  ServidorFalso s(reloj_, daemon_con([&](const json& pet) { visto = pet; return json::object(); }));
  ClienteDiario c(kNonce, kToken, kPid, s.puerto(), reloj_);
  ASSERT_TRUE(c.confirmar_hasta(17));
  EXPECT_EQ(visto["op"], "confirmar");
  EXPECT_EQ(visto["hasta"], 17);
  std::vector<std::string> claves;
  for (auto& [k, v] : visto.items()) claves.push_back(k);
  EXPECT_EQ(claves, (std::vector<std::string>{"hasta", "op", "prueba", "reto"}));
}

struct CasoFalla {
  const char* nombre;
  Daemon daemon;
  const char* texto;
  std::chrono::milliseconds hasta_rendirse;  // on the test clock, when the client gave up
};

TEST_F(ClienteTest, EachBadPeerGivesItsTextAtItsLimit) {
  auto vacia = [](const json&) { return json::object(); };
  auto saludo = [](std::string s) {
    return [s](int fd, RelojDePrueba& reloj) { escribir(fd, s); reloj.dormir(fd, 100ms); };
  };
  const std::string reto_mayusculas = R"({"reto":"0123456789ABCDEF0123456789abcdef"})" "\n";
  const std::string reto_31 = R"({"reto":"0123456789abcdef0123456789abcde"})" "\n";
  const std::string reto_33 = R"({"reto":"0123456789abcdef0123456789abcdef0"})" "\n";
  const char* no_es = "`eventos`: el puerto habló y no es el canal";
  const char* no_responde = "`eventos`: el canal no responde";
  const char* otro = "`eventos`: contestó otro, no nuestro canal";
  const CasoFalla casos[] = {
      {"greeting not JSON", saludo("hola\n"), no_es, 0ms},
      {"uppercase reto", saludo(reto_mayusculas), no_es, 0ms},
      {"31-character reto", saludo(reto_31), no_es, 0ms},
      {"33-character reto", saludo(reto_33), no_es, 0ms},
      {"silent peer", [](int fd, RelojDePrueba& reloj) { reloj.dormir(fd, 1200ms); }, no_responde, 800ms},
      {"greeting at 800 ms", daemon_pausado(800ms, 1, 0ms), no_responde, 800ms},
      {"closes after the greeting", saludo(kSaludo), no_responde, 100ms},
      {"oversized valid reply", daemon_con([](const json&) { return json{{"eventos", json::array()}, {"relleno", std::string(4100, 'x')}}; }),
       no_responde, 0ms},
      {"blank reply", daemon_con(vacia, [](std::string) { return std::string("   \t  \n"); }), no_responde, 0ms},
      {"reply not JSON", daemon_con(vacia, [](std::string) { return std::string("{nope\n"); }), no_es, 0ms},
      {"wrong server proof", daemon_con(vacia, [](std::string l) { auto j = json::parse(l); j["prueba"] = std::string(64, '0'); return j.dump() + "\n"; }),
       no_es, 0ms},
      {"uppercase server proof", daemon_con(vacia, [](std::string l) {
         auto j = json::parse(l); std::string p = j["prueba"]; for (auto& ch : p) ch = static_cast<char>(std::toupper(ch));
         j["prueba"] = p; return j.dump() + "\n"; }), no_es, 0ms},
      {"no server proof", daemon_con(vacia, [](std::string l) { auto j = json::parse(l); j.erase("prueba"); return j.dump() + "\n"; }),
       no_es, 0ms},
      {"reply starts after 800 ms", [](int fd, RelojDePrueba& reloj) {
         escribir(fd, kSaludo); leer_linea_cruda(fd); reloj.dormir(fd, 1000ms); }, no_responde, 800ms},
      // Every piece within its 800 ms, but the exchange's 2.4 s run out first.
      {"trickling peer", [](int fd, RelojDePrueba& reloj) {
         escribir(fd, kSaludo); leer_linea_cruda(fd);
         for (int i = 0; i < 50; ++i) { escribir(fd, " "); reloj.dormir(fd, 100ms); } }, no_responde, 2400ms},
      {"slow greeting, then a reply in pieces", daemon_pausado(700ms, 4, 700ms), no_responde, 2400ms},
      {"nonce with a trailing blank", daemon_con([](const json&) { return json{{"nonce", kNonce + " "}}; }), otro, 0ms},
      {"pid as a fraction", daemon_con([](const json&) { return json{{"pid", 4242.0}}; }), otro, 0ms},
      {"pid of another", daemon_con([](const json&) { return json{{"pid", 4243}}; }), otro, 0ms},
      {"refusal without motivo", daemon_con([](const json&) { return json{{"ok", false}}; }), "el canal rechazó `eventos`: sin motivo", 0ms},
      {"refusal with motivo", daemon_con([](const json&) { return json{{"ok", false}, {"motivo", "ocupado"}}; }), "el canal rechazó `eventos`: ocupado", 0ms},
      {"no eventos", daemon_con(vacia), "el canal no devolvió `eventos`", 0ms},
  };
  for (const auto& caso : casos) {
    RelojDePrueba reloj;
    ServidorFalso s(reloj, caso.daemon);
    auto r = ClienteDiario(kNonce, kToken, kPid, s.puerto(), reloj).leer_eventos();
    ASSERT_FALSE(r) << caso.nombre;
    EXPECT_EQ(r.error(), caso.texto) << caso.nombre;
    EXPECT_EQ(reloj.transcurrido(), caso.hasta_rendirse) << caso.nombre;
  }
}

TEST_F(ClienteTest, ADaemonWithinEveryLimitIsHeard) {
  struct Caso {
    const char* nombre;
    std::chrono::milliseconds antes_del_saludo;
    int trozos;
    std::chrono::milliseconds entre_trozos;
  };
  const Caso casos[] = {
      {"at once", 0ms, 1, 0ms},
      {"greeting and reply each just inside 800 ms", 799ms, 1, 799ms},
      // Each read has its own 800 ms; together they pass 800 ms but not 2.4 s.
      {"reply in three pieces 700 ms apart", 0ms, 3, 700ms},
      {"the whole exchange just inside 2.4 s", 799ms, 2, 800ms - 1ms},
  };
  for (const auto& caso : casos) {
    RelojDePrueba reloj;
    ServidorFalso s(reloj, daemon_pausado(caso.antes_del_saludo, caso.trozos, caso.entre_trozos));
    auto r = ClienteDiario(kNonce, kToken, kPid, s.puerto(), reloj).leer_eventos();
    ASSERT_TRUE(r) << caso.nombre << ": " << r.error() << " at " << reloj.transcurrido();
    EXPECT_TRUE(r->empty()) << caso.nombre;
    EXPECT_EQ(reloj.transcurrido(), caso.antes_del_saludo + caso.trozos * caso.entre_trozos) << caso.nombre;
  }
}

TEST_F(ClienteTest, PortZeroAndAClosedPortAnswerNothing) {
  ClienteDiario c(kNonce, kToken, kPid, 0, reloj_);
  EXPECT_EQ(c.leer_eventos().error(), "`eventos`: el canal no responde");
  EXPECT_EQ(reloj_.esperas(), 0) << "port 0 is refused before any wait";
  std::uint16_t libre;
  { ServidorFalso s(reloj_, [](int, RelojDePrueba&) {}); libre = s.puerto(); }
  ClienteDiario d(kNonce, kToken, kPid, libre, reloj_);
  EXPECT_EQ(d.pedir_id_envio().error(), "`id_envio`: el canal no responde");
}

TEST_F(ClienteTest, OkGivenAsTextDoesNotRefuse) {
  ServidorFalso s(reloj_, daemon_con([](const json&) { return json{{"ok", "false"}, {"eventos", json::array()}}; }));
  auto r = ClienteDiario(kNonce, kToken, kPid, s.puerto(), reloj_).leer_eventos();
  ASSERT_TRUE(r) << r.error();
  EXPECT_TRUE(r->empty());
}

TEST_F(ClienteTest, JournalBatchParsing) {
  auto lote = [](json eventos) { return leer_lote(json{{"eventos", eventos}}); };
  auto r = lote(json::parse(R"([{"seq":1,"tipo":"append","record":{"a":1},"corrupto":false},
                                {"seq":2,"tipo":5,"record":null},{"seq":3,"corrupto":true},{"seq":4,"record":1}])"));
  ASSERT_TRUE(r) << r.error();
  ASSERT_EQ(r->size(), 2u) << "a corrupt record cuts the batch before it";
  EXPECT_EQ((*r)[0].tipo, "append");
  EXPECT_EQ((*r)[1].tipo, "notify");
  EXPECT_TRUE((*r)[1].record.is_null());
  struct Caso { const char* eventos; const char* texto; };
  const Caso fallas[] = {
      {R"([{"seq":7,"corrupto":true},{"seq":8,"record":1}])", "el registro 7 del diario no abre"},
      {R"([{"seq":-1,"record":1}])", "un evento del diario vino sin `seq`"},
      {R"([{"seq":1.5,"record":1}])", "un evento del diario vino sin `seq`"},
      {R"([{"record":1}])", "un evento del diario vino sin `seq`"},
      {R"([{"seq":"3","record":1}])", "un evento del diario vino sin `seq`"},
      {R"([{"seq":3}])", "el evento 3 vino sin `record`"},
  };
  for (const auto& f : fallas) {
    auto x = lote(json::parse(f.eventos));
    ASSERT_FALSE(x) << f.eventos;
    EXPECT_EQ(x.error(), f.texto);
  }
  EXPECT_TRUE(lote(json::array())->empty());
  EXPECT_EQ(leer_lote(json{{"eventos", json::object()}}).error(), "el canal no devolvió `eventos`");
}

TEST_F(ClienteTest, SendIdAndSendOutcomes) {
  struct Caso { json respuesta; ResultadoEnvio::Tipo tipo; std::string motivo; };
  using T = ResultadoEnvio::Tipo;
  const Caso casos[] = {
      {{{"resultado", "aceptado"}}, T::Aceptado, ""},
      {{{"resultado", "en_vuelo"}, {"motivo", "esperando"}}, T::EnVuelo, "esperando"},
      {{{"resultado", "rechazado"}, {"motivo", ""}}, T::Rechazado, ""},
      {{{"resultado", "rechazado"}}, T::Rechazado, "sin motivo"},
      {{{"resultado", "enviado"}, {"motivo", "x"}}, T::Incierto, "x"},
      {json::object(), T::Incierto, "sin motivo"},
      {{{"ok", false}}, T::Incierto, "el canal rechazó `enviar`: sin motivo"},
  };
  for (const auto& c : casos) {
    json visto;
    ServidorFalso s(reloj_, daemon_con([&](const json& pet) { visto = pet; return c.respuesta; }));
    auto r = canal::enviar(ClienteDiario(kNonce, kToken, kPid, s.puerto(), reloj_), "34600@s.whatsapp.net", "hola", "ID1",
                           MedioSaliente{"/tmp/x.bin", "image/png"});
    EXPECT_EQ(r.tipo, c.tipo) << c.respuesta.dump();
    EXPECT_EQ(r.motivo, c.motivo) << c.respuesta.dump();
    EXPECT_EQ(visto["medio_ruta"], "/tmp/x.bin");
    EXPECT_EQ(visto["medio_mime"], "image/png");
    EXPECT_EQ(visto["id"], "ID1");
  }
  json visto;
  ServidorFalso sin_medio(reloj_, daemon_con([&](const json& pet) { visto = pet; return json{{"resultado", "aceptado"}}; }));
  canal::enviar(ClienteDiario(kNonce, kToken, kPid, sin_medio.puerto(), reloj_), "j", "t", "i");
  EXPECT_FALSE(visto.contains("medio_ruta"));
  EXPECT_EQ(canal::enviar(ClienteDiario(kNonce, kToken, kPid, 0), "j", "t", "i").motivo, "`enviar`: el canal no responde");

  for (auto [id, esperado] : std::vector<std::pair<json, std::string>>{{"  ABC \n", "ABC"}, {"   ", ""}, {17, ""}}) {
    ServidorFalso s(reloj_, daemon_con([&](const json&) { return json{{"id", id}}; }));
    auto r = ClienteDiario(kNonce, kToken, kPid, s.puerto(), reloj_).pedir_id_envio();
    if (esperado.empty()) EXPECT_EQ(r.error(), "el canal no devolvió `id`");
    else EXPECT_EQ(*r, esperado);
  }
}

TEST_F(ClienteTest, PairingStates) {
  using T = EstadoQr::Tipo;
  auto leer = [](json r) {
    r["nonce"] = kNonce;
    r["pid"] = kPid;
    return leer_estado_qr(r, kNonce, kPid);
  };
  const std::string qr = "2@abc,def,ghi,jkl";
  auto v = leer({{"estado", "vigente"}, {"qr", qr}, {"vence_en_ms", 60000}, {"qr_n", 3}});
  ASSERT_TRUE(v);
  EXPECT_EQ(v->tipo, T::Vigente);
  EXPECT_GE(v->matriz.lado, 29u);
  EXPECT_EQ(v->vence_en_ms, 60000u);
  EXPECT_EQ(v->n, 3u);
  for (json vence : {json(60001), json(0), json(nullptr), json(1.5)}) {
    json r = {{"estado", "vigente"}, {"qr", qr}, {"qr_n", 2}};
    if (!vence.is_null()) r["vence_en_ms"] = vence;
    auto e = leer(r);
    ASSERT_TRUE(e);
    EXPECT_EQ(e->tipo, T::Expirado) << vence;
    EXPECT_EQ(e->n, 2u);
  }
  EXPECT_FALSE(leer({{"estado", "vigente"}, {"qr", "sin,comas"}, {"vence_en_ms", 100}})) << "an unrenderable code";
  EXPECT_EQ(leer({{"estado", "expirado"}})->n, 0u);
  EXPECT_EQ(leer({{"estado", "vinculado"}})->tipo, T::Vinculado);
  EXPECT_EQ(leer({{"estado", "no_conecta"}})->tipo, T::NoConecta);
  EXPECT_EQ(leer({{"estado", "ninguno"}, {"motivo", 401}})->motivo, 401);
  EXPECT_FALSE(leer({{"estado", "ninguno"}, {"motivo", "x"}})->motivo);
  EXPECT_FALSE(leer({{"estado", "otro"}}));
  EXPECT_FALSE(leer({{"estado", 3}}));
  EXPECT_FALSE(leer_estado_qr(json{{"estado", "vinculado"}, {"nonce", kNonce}, {"pid", 1}}, kNonce, kPid));
  EXPECT_FALSE(leer_estado_qr(std::unexpected(FalloIntercambio::SinRespuesta), kNonce, kPid));
  // ok false is not a refusal for the pairing reads (what `pedir_qr` does, on the
  // test's clock).
  ServidorFalso s(reloj_, daemon_con([](const json&) { return json{{"ok", false}, {"estado", "vinculado"}}; }));
  auto e = leer_estado_qr(conectar_daemon_canal(s.puerto(), kToken, "qr", {}, reloj_), kNonce, kPid);
  ASSERT_TRUE(e);
  EXPECT_EQ(e->tipo, T::Vinculado);
}

}  // namespace

namespace {

TEST(LeerMedio, AcceptsTrimmedFieldsAndRefusesEachBadOne) {
  const std::string sha(64, 'a');
  auto record = [&](json medio) { return json{{"key", {{"id", "MSG1"}}}, {"medio", medio}}; };
  auto bueno = json{{"archivo", " m1.jpg "}, {"sha256", " " + sha + "\n"}, {"mime", "image/jpeg"}, {"bytes", 10}};
  auto m = leer_medio(record(bueno));
  ASSERT_TRUE(m) << m.error();
  EXPECT_EQ(m->clave, "MSG1");
  EXPECT_EQ(m->archivo, "m1.jpg");
  EXPECT_EQ(m->sha256, sha);
  EXPECT_EQ(m->bytes, 10);
  struct Caso { json record; const char* texto; };
  auto sin = [&](const char* k) { json b = bueno; b.erase(k); return record(b); };
  auto con = [&](const char* k, json v) { json b = bueno; b[k] = v; return record(b); };
  const Caso casos[] = {
      {json{{"key", {{"id", "MSG1"}}}}, "el registro de medio vino sin `medio`"},
      {json{{"medio", bueno}}, "el registro de medio no trae `key.id`"},
      {json{{"key", {{"id", "  "}}}, {"medio", bueno}}, "el registro de medio no trae `key.id`"},
      {con("bytes", 0), "el medio vino sin `bytes`"},
      {con("bytes", -1), "el medio vino sin `bytes`"},
      {con("bytes", 1.5), "el medio vino sin `bytes`"},
      {sin("bytes"), "el medio vino sin `bytes`"},
      {sin("sha256"), "el medio vino sin `sha256`"},
      {con("sha256", std::string(64, 'A')), "el sha256 del medio no son 64 hexadecimales en minúscula"},
      {con("sha256", std::string(63, 'a')), "el sha256 del medio no son 64 hexadecimales en minúscula"},
      {con("archivo", "  "), "el medio vino sin `archivo`"},
      {sin("mime"), "el medio vino sin `mime`"},
  };
  for (const auto& c : casos) {
    auto r = leer_medio(c.record);
    ASSERT_FALSE(r) << c.record.dump();
    EXPECT_EQ(r.error(), c.texto) << c.record.dump();
    EXPECT_TRUE(r.error().definitivo()) << "a refused record fails the same way every time";
  }
  // The id is the record's `key.id`, whatever it begins with; a number is no id.
  for (const char* id : {"h_3EB0C767D26A1D2B5F8A", "h_", " h_x "}) {
    auto h = leer_medio(json{{"key", {{"id", id}}}, {"medio", bueno}});
    ASSERT_TRUE(h) << id << ": " << h.error();
    EXPECT_EQ(h->clave, plataforma::recortar_blancos(id));
  }
  EXPECT_EQ(leer_medio(json{{"key", {{"id", 42}}}, {"medio", bueno}}).error(), "el registro de medio no trae `key.id`");
}

TEST(LoteDelDiario, UnRegistroDemasiadoHondoSeRechazaSinCopiarloNiRecorrerlo) {
  // `niveles` arrays around a 1: the value nests niveles + 1 levels.
  auto anidado = [](std::size_t niveles) { return std::string(niveles, '[') + "1" + std::string(niveles, ']'); };
  EXPECT_FALSE(mas_hondo_que(json(1), 1));
  EXPECT_TRUE(mas_hondo_que(json::parse("[1]"), 1));
  EXPECT_FALSE(mas_hondo_que(json::parse(anidado(127)), kProfundidadRegistro));
  EXPECT_TRUE(mas_hondo_que(json::parse(anidado(128)), kProfundidadRegistro));
  // At the bound, deeper by one, and deep enough to overflow any recursive walk or
  // copy; the records after the refused one are read as usual.
  for (std::size_t niveles : {127u, 128u, 100000u}) {
    SCOPED_TRACE(niveles);
    const std::string linea = R"({"eventos":[{"seq":41,"record":)" + anidado(niveles) +
                              R"(},{"seq":42,"tipo":"medio","record":{"key":{"id":"3EB0C767D26A1D2B5F8A"}}}]})";
    auto respuesta = leer_json_linea(linea);
    ASSERT_TRUE(respuesta);
    auto lote = leer_lote(*respuesta);
    ASSERT_TRUE(lote) << lote.error();
    ASSERT_EQ(lote->size(), 2u);
    const auto& r = (*lote)[0];
    EXPECT_EQ(r.seq, 41u);
    EXPECT_EQ(r.tipo, "notify");
    if (niveles < kProfundidadRegistro) {
      EXPECT_EQ(r.rechazo, "");
      EXPECT_TRUE(r.record.is_array());
    } else {
      EXPECT_EQ(r.rechazo, "el registro 41 del diario anida más de 128 niveles");
      EXPECT_TRUE(r.record.is_null());
    }
    EXPECT_EQ((*lote)[1].rechazo, "");
    EXPECT_EQ((*lote)[1].record["key"]["id"], "3EB0C767D26A1D2B5F8A");
  }
}

}  // namespace

// Lines as a daemon may write them: a lone surrogate escaped (as JSON.stringify writes
// one the WhatsApp library decoded from bytes such as ED A0 80) or raw, a CESU pair,
// overlong forms and other invalid UTF-8; and records that cannot be read at all.
namespace {

const std::string kFFFD = "\xEF\xBF\xBD";

std::string veces(const std::string& s, int n) {
  std::string r;
  for (int i = 0; i < n; ++i) r += s;
  return r;
}

// A one-record batch whose text, push name, key id and a member's name hold `x`.
std::string linea_con(const std::string& x) {
  return R"({"eventos":[{"seq":1,"tipo":"notify","record":{"key":{"id":"ID-)" + x +
         R"("},"message":{"conversation":")" + x + R"("},"pushName":")" + x + R"(","k)" + x + R"(":1}}]})";
}

TEST(LineasDelCanal, CadaSustitutoSueltoYCadaByteInvalidoSeLeeComoFFFD) {
  struct Caso {
    const char* nombre;
    std::string en_la_linea;
    std::string leido;
  };
  const Caso casos[] = {
      {"high half, escaped", R"(a\ud800b)", "a" + kFFFD + "b"},
      {"low half, escaped", R"(a\udc00b)", "a" + kFFFD + "b"},
      {"high half in capitals", R"(\uD83D)", kFFFD},
      {"high half last in its text", R"(x\udbff)", "x" + kFFFD},
      {"two high halves", R"(\ud800\ud800)", kFFFD + kFFFD},
      {"a low half, then a high half", R"(\udc00\ud800)", kFFFD + kFFFD},
      {"a high half, then another escape", R"(\ud800\u0041)", kFFFD + "A"},
      {"a high half, then a pair", R"(\ud800\ud83d\ude00)", kFFFD + "\xF0\x9F\x98\x80"},
      {"a valid pair stays its character", R"(\ud83d\ude00)", "\xF0\x9F\x98\x80"},
      {"the first pair", R"(\ud800\udc00)", "\xF0\x90\x80\x80"},
      {"an escaped backslash is text", R"(\\ud800)", "\\ud800"},
      {"an escaped backslash, then a high half", R"(\\\ud800)", "\\" + kFFFD},
      {"high half, raw (ED A0 80)", "\xED\xA0\x80", veces(kFFFD, 3)},
      {"low half, raw (ED B0 80)", "\xED\xB0\x80", veces(kFFFD, 3)},
      {"a CESU-8 pair", "\xED\xA0\xBD\xED\xB8\x80", veces(kFFFD, 6)},
      {"overlong slash in two bytes", "\xC0\xAF", veces(kFFFD, 2)},
      {"overlong slash in three bytes", "\xE0\x80\xAF", veces(kFFFD, 3)},
      {"overlong slash in four bytes", "\xF0\x80\x80\xAF", veces(kFFFD, 4)},
      {"past U+10FFFF", "\xF4\x90\x80\x80", veces(kFFFD, 4)},
      {"a lone continuation byte", "a\x80" "b", "a" + kFFFD + "b"},
      {"a cut sequence", "\xE2\x82", kFFFD},
      {"a byte never in UTF-8", "\xFF", kFFFD},
  };
  for (const auto& c : casos) {
    SCOPED_TRACE(c.nombre);
    auto respuesta = leer_json_linea(linea_con(c.en_la_linea));
    ASSERT_TRUE(respuesta);
    auto lote = leer_lote(*respuesta);
    ASSERT_TRUE(lote) << lote.error();
    ASSERT_EQ(lote->size(), 1u);
    const RegistroDiario& r = (*lote)[0];
    EXPECT_EQ(r.rechazo, "");
    EXPECT_EQ(r.record["message"]["conversation"], c.leido);
    EXPECT_EQ(r.record["pushName"], c.leido);
    EXPECT_EQ(r.record["key"]["id"], "ID-" + c.leido);
    EXPECT_TRUE(r.record.contains("k" + c.leido)) << r.record.dump();
  }
}

TEST(LineasDelCanal, UnRegistroIlegibleCuestaSoloEseRegistro) {
  const std::string ilegible = "el registro 2 del diario no es JSON legible";
  struct Caso {
    const char* nombre;
    std::string elemento;  // seq 2, between two good records
    std::string rechazo;
    std::string tipo;
    json record;
  };
  const json bueno = {{"key", {{"id", "B"}}}};
  const Caso casos[] = {
      {"a number past a double", R"({"seq":2,"tipo":"notify","record":{"key":{"id":"B"},"messageTimestamp":1e400}})",
       ilegible, "notify", R"({"key":{"id":"B"},"messageTimestamp":1e400})"},
      {"a raw control character", "{\"seq\":2,\"record\":{\"t\":\"a\x01" "b\"}}", ilegible, "notify",
       "{\"t\":\"a\x01" "b\"}"},
      {"an escape JSON has not", R"({"seq":2,"tipo":"update","record":{"t":"\x41"}})", ilegible, "update",
       R"({"t":"\x41"})"},
      {"a cut \\u escape", R"({"seq":2,"tipo":"medio","record":{"t":"\u12"}})", ilegible, "medio", R"({"t":"\u12"})"},
      {"a bare word", R"({"seq":2,"record":nada})", ilegible, "notify", "nada"},
      {"its kind unreadable", "{\"seq\":2,\"tipo\":\"up\x02\",\"record\":{\"key\":{\"id\":\"B\"}}}", ilegible, "notify",
       bueno},
      {"a member nobody reads, unreadable", R"({"seq":2,"tipo":"notify","record":{"key":{"id":"B"}},"otro":1e400})", "",
       "notify", bueno},
  };
  for (const auto& c : casos) {
    SCOPED_TRACE(c.nombre);
    const std::string linea = R"({"eventos":[{"seq":1,"record":{"key":{"id":"A"}}},)" + c.elemento +
                              R"(,{"seq":3,"record":{"key":{"id":"C"}}}],"nonce":"n","pid":1})";
    auto respuesta = leer_json_linea(linea);
    ASSERT_TRUE(respuesta);
    EXPECT_EQ((*respuesta)["nonce"], "n");
    auto lote = leer_lote(*respuesta);
    ASSERT_TRUE(lote) << lote.error();
    ASSERT_EQ(lote->size(), 3u);
    EXPECT_EQ((*lote)[0].record["key"]["id"], "A");
    EXPECT_EQ((*lote)[2].record["key"]["id"], "C");
    EXPECT_EQ((*lote)[0].rechazo, "");
    EXPECT_EQ((*lote)[2].rechazo, "");
    const RegistroDiario& r = (*lote)[1];
    EXPECT_EQ(r.seq, 2u);
    EXPECT_EQ(r.rechazo, c.rechazo);
    EXPECT_EQ(r.tipo, c.tipo);
    EXPECT_EQ(r.record, c.record) << r.record.dump();
  }
  // Without a `seq` that reads, nothing can be acknowledged past it.
  for (const char* e : {R"({"seq":1e400,"record":1})", R"({"seq":2 "record":1})", R"({"seq":2,"record":1,})"}) {
    SCOPED_TRACE(e);
    auto respuesta = leer_json_linea(std::string(R"({"eventos":[)") + e + "]}");
    ASSERT_TRUE(respuesta);
    EXPECT_EQ(leer_lote(*respuesta).error(), "un evento del diario vino sin `seq`");
  }
  // A reply that is not an object of members with text keys is no reply.
  for (const char* l : {R"({"eventos":[)", R"({"eventos":[],})", R"({"a":1} x)", R"({1:2})", R"(["a",])",
                        R"({"eventos":[{"seq":1,"record":"abc}]})", R"({"eventos":[{"seq":2,"record":1]}]})"})
    EXPECT_FALSE(leer_json_linea(l)) << l;
  // Beside a batch, a member that cannot be read is nobody's value.
  auto r = leer_json_linea(R"({"eventos":[{"seq":1,"record":2}],"motivo":1e400,"ok":tru})");
  ASSERT_TRUE(r);
  EXPECT_FALSE((*r)["motivo"].is_string());
  EXPECT_FALSE((*r)["ok"].is_boolean());
  EXPECT_EQ(motivo_de(*r), "sin motivo");
  ASSERT_TRUE(leer_lote(*r));
}

TEST(LineasDelCanal, LasPiezasSeSeparanPorSuFormaNoPorSuContenido) {
  auto m = miembros_crudos(R"( { "a" : [1,"]}",{"b":"\"}"}] , "c":x,"d":{} } )");
  ASSERT_TRUE(m);
  ASSERT_EQ(m->size(), 3u);
  EXPECT_EQ((*m)[0].clave, R"("a")");
  EXPECT_EQ((*m)[0].valor, R"([1,"]}",{"b":"\"}"}])");
  EXPECT_EQ((*m)[1].valor, "x");
  EXPECT_EQ((*m)[2].valor, "{}");
  EXPECT_EQ(miembros_crudos("{}")->size(), 0u);
  EXPECT_EQ(elementos_crudos(" [ ] ")->size(), 0u);
  auto e = elementos_crudos(R"([1e400, "x" ,{"a":[}], tru])");
  ASSERT_TRUE(e);
  EXPECT_EQ(*e, (std::vector<std::string_view>{"1e400", R"("x")", R"({"a":[}])", "tru"}));
  for (const char* malo : {R"({"a":1,})", R"({"a" 1})", R"({"a":})", R"({"a":"1})", "[1]", "", "{", R"({"a":[1})"})
    EXPECT_FALSE(miembros_crudos(malo)) << malo;
  // Twenty thousand levels are delimited without a recursive walk.
  const std::string hondo = std::string(20000, '[') + std::string(20000, ']');
  EXPECT_EQ(elementos_crudos("[" + hondo + "]")->front().size(), hondo.size());
}

// The issue's own batch, through the client at the socket: a text and a push name
// each holding an escaped lone surrogate, raw ones in another, between two plain
// messages; all four come in, the lone halves as U+FFFD.
TEST_F(ClienteTest, UnLoteConSustitutosSueltosLlegaEntero) {
  const std::string cuerpo =
      R"([{"seq":1,"record":{"key":{"id":"A"},"message":{"conversation":"antes"}}},)"
      R"({"seq":2,"record":{"key":{"id":"B"},"message":{"conversation":"hola \ud800"},"pushName":"Ana"}},)"
      R"({"seq":3,"record":{"key":{"id":"C"},"message":{"conversation":"qué tal"},"pushName":"\udfff Luis"}},)"
      "{\"seq\":4,\"record\":{\"key\":{\"id\":\"D\"},\"message\":{\"conversation\":\"crudo \xED\xA0\x80\"}}},"
      R"({"seq":5,"record":{"key":{"id":"E"},"message":{"conversation":"después \ud83d\ude00"}}}])";
  ServidorFalso s(reloj_, daemon_con([](const json&) { return json{{"eventos", "@L@"}}; }, [&](std::string l) {
                    return l.replace(l.find("\"@L@\""), 5, cuerpo);
                  }));
  auto lote = ClienteDiario(kNonce, kToken, kPid, s.puerto(), reloj_).leer_eventos();
  ASSERT_TRUE(lote) << lote.error();
  ASSERT_EQ(lote->size(), 5u);
  std::vector<std::string> textos;
  for (const auto& r : *lote) {
    EXPECT_EQ(r.rechazo, "");
    textos.push_back(r.record["message"]["conversation"]);
  }
  EXPECT_EQ(textos, (std::vector<std::string>{"antes", "hola " + kFFFD, "qué tal", "crudo " + veces(kFFFD, 3),
                                              "después \xF0\x9F\x98\x80"}));
  EXPECT_EQ((*lote)[2].record["pushName"], kFFFD + " Luis");
}

// A reply whose proof cannot be read fails the proof, like any wrong one.
TEST_F(ClienteTest, UnaPruebaIlegibleNoEsElCanal) {
  ServidorFalso s(reloj_, daemon_con([](const json&) { return json{{"eventos", json::array()}}; }, [](std::string l) {
                    const auto p = l.find("\"prueba\":\"");
                    return l.insert(p + 10, "\x01");
                  }));
  EXPECT_EQ(ClienteDiario(kNonce, kToken, kPid, s.puerto(), reloj_).leer_eventos().error(),
            "`eventos`: el puerto habló y no es el canal");
}

}  // namespace
