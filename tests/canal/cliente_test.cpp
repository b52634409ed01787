// The request protocol against an in-test fake daemon on 127.0.0.1, plus the
// reply parsers on hand-made replies.
#include "canal/cliente.h"

#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <functional>
#include <thread>

#include "plataforma/hilo.h"

using namespace canal;
using namespace std::chrono_literals;
using Reloj = std::chrono::steady_clock;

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

// One connection at a time; `atender` gets the accepted socket.
class ServidorFalso {
 public:
  explicit ServidorFalso(std::function<void(int)> atender) : atender_(std::move(atender)) {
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
        atender_(c);
        ::close(c);
      }
    });
  }
  ~ServidorFalso() {
    parar_ = true;
    ::shutdown(escucha_, SHUT_RDWR);
    ::close(escucha_);
    hilo_.join();
  }
  std::uint16_t puerto() const { return puerto_; }

 private:
  std::function<void(int)> atender_;
  int escucha_ = -1;
  std::uint16_t puerto_ = 0;
  std::atomic<bool> parar_{false};
  std::thread hilo_;
};

// A well-behaved daemon whose reply keys and last touches come from the test.
std::function<void(int)> daemon_con(std::function<json(const json&)> respuesta,
                                    std::function<std::string(std::string)> retocar = nullptr) {
  return [=](int fd) {
    escribir(fd, R"({"reto":")" + kReto + "\"}\n");
    auto pet = json::parse(leer_linea_cruda(fd), nullptr, false);
    if (pet.is_discarded()) return;
    if (pet.value("prueba", "") != firmar(kToken, kEtiquetaCliente, kReto, pet.value("reto", ""), pet.value("op", ""))) return;
    json r = {{"nonce", kNonce}, {"pid", kPid}};
    r["prueba"] = firmar(kToken, kEtiquetaServidor, kReto, pet["reto"].get<std::string>(), pet["op"].get<std::string>());
    r.update(respuesta(pet));
    std::string linea = r.dump() + "\n";
    escribir(fd, retocar ? retocar(linea) : linea);
  };
}

class ClienteTest : public ::testing::Test {
 protected:
  static void SetUpTestSuite() { plataforma::preparar_proceso(); }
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
  ServidorFalso s(daemon_con([&](const json& pet) { visto = pet; return json::object(); }));
  ClienteDiario c(kNonce, kToken, kPid, s.puerto());
  ASSERT_TRUE(c.confirmar_hasta(17));
  EXPECT_EQ(visto["op"], "confirmar");
  EXPECT_EQ(visto["hasta"], 17);
  std::vector<std::string> claves;
  for (auto& [k, v] : visto.items()) claves.push_back(k);
  EXPECT_EQ(claves, (std::vector<std::string>{"hasta", "op", "prueba", "reto"}));
}

struct CasoFalla {
  const char* nombre;
  std::function<void(int)> daemon;
  const char* texto;
};

TEST_F(ClienteTest, EachBadPeerGivesItsTextWithinTheLimits) {
  auto vacia = [](const json&) { return json::object(); };
  auto saludo = [](std::string s) {
    return [s](int fd) { escribir(fd, s); std::this_thread::sleep_for(100ms); };
  };
  const CasoFalla casos[] = {
      {"greeting not JSON", saludo("hola\n"), "`eventos`: el puerto habló y no es el canal"},
      {"uppercase reto", saludo(R"({"reto":"0123456789ABCDEF0123456789abcdef"})" "\n"), "`eventos`: el puerto habló y no es el canal"},
      {"31-character reto", saludo(R"({"reto":"0123456789abcdef0123456789abcde"})" "\n"), "`eventos`: el puerto habló y no es el canal"},
      {"33-character reto", saludo(R"({"reto":"0123456789abcdef0123456789abcdef0"})" "\n"), "`eventos`: el puerto habló y no es el canal"},
      {"silent peer", [](int) { std::this_thread::sleep_for(1200ms); }, "`eventos`: el canal no responde"},
      {"closes after the greeting", saludo(R"({"reto":")" + kReto + "\"}\n"), "`eventos`: el canal no responde"},
      {"oversized valid reply", daemon_con([](const json&) { return json{{"eventos", json::array()}, {"relleno", std::string(4100, 'x')}}; }),
       "`eventos`: el canal no responde"},
      {"blank reply", daemon_con(vacia, [](std::string) { return std::string("   \t  \n"); }), "`eventos`: el canal no responde"},
      {"reply not JSON", daemon_con(vacia, [](std::string) { return std::string("{nope\n"); }), "`eventos`: el puerto habló y no es el canal"},
      {"wrong server proof", daemon_con(vacia, [](std::string l) { auto j = json::parse(l); j["prueba"] = std::string(64, '0'); return j.dump() + "\n"; }),
       "`eventos`: el puerto habló y no es el canal"},
      {"uppercase server proof", daemon_con(vacia, [](std::string l) {
         auto j = json::parse(l); std::string p = j["prueba"]; for (auto& ch : p) ch = static_cast<char>(std::toupper(ch));
         j["prueba"] = p; return j.dump() + "\n"; }), "`eventos`: el puerto habló y no es el canal"},
      {"no server proof", daemon_con(vacia, [](std::string l) { auto j = json::parse(l); j.erase("prueba"); return j.dump() + "\n"; }),
       "`eventos`: el puerto habló y no es el canal"},
      {"reply starts after 800 ms", [](int fd) {
         escribir(fd, R"({"reto":")" + kReto + "\"}\n"); leer_linea_cruda(fd); std::this_thread::sleep_for(1000ms); },
       "`eventos`: el canal no responde"},
      {"trickling peer", [](int fd) {
         escribir(fd, R"({"reto":")" + kReto + "\"}\n"); leer_linea_cruda(fd);
         for (int i = 0; i < 50; ++i) { escribir(fd, " "); std::this_thread::sleep_for(100ms); } },
       "`eventos`: el canal no responde"},
      {"nonce with a trailing blank", daemon_con([](const json&) { return json{{"nonce", kNonce + " "}}; }),
       "`eventos`: contestó otro, no nuestro canal"},
      {"pid as a fraction", daemon_con([](const json&) { return json{{"pid", 4242.0}}; }), "`eventos`: contestó otro, no nuestro canal"},
      {"pid of another", daemon_con([](const json&) { return json{{"pid", 4243}}; }), "`eventos`: contestó otro, no nuestro canal"},
      {"refusal without motivo", daemon_con([](const json&) { return json{{"ok", false}}; }), "el canal rechazó `eventos`: sin motivo"},
      {"refusal with motivo", daemon_con([](const json&) { return json{{"ok", false}, {"motivo", "ocupado"}}; }), "el canal rechazó `eventos`: ocupado"},
      {"no eventos", daemon_con(vacia), "el canal no devolvió `eventos`"},
  };
  // The cases run side by side: several wait out the time limits.
  std::vector<std::thread> hilos;
  for (const auto& caso : casos) {
    hilos.emplace_back([&caso] {
      ServidorFalso s(caso.daemon);
      ClienteDiario c(kNonce, kToken, kPid, s.puerto());
      auto inicio = Reloj::now();
      auto r = c.leer_eventos();
      auto ms = std::chrono::duration_cast<std::chrono::milliseconds>(Reloj::now() - inicio).count();
      ASSERT_FALSE(r) << caso.nombre;
      EXPECT_EQ(r.error(), caso.texto) << caso.nombre;
      // The 2.4 s limit plus room for a busy machine, well short of the 5 s trickle.
      EXPECT_LE(ms, 2400 + 1500) << caso.nombre;
    });
  }
  for (auto& h : hilos) h.join();
}

TEST_F(ClienteTest, PortZeroAndAClosedPortAnswerNothing) {
  auto inicio = Reloj::now();
  ClienteDiario c(kNonce, kToken, kPid, 0);
  EXPECT_EQ(c.leer_eventos().error(), "`eventos`: el canal no responde");
  EXPECT_LT(Reloj::now() - inicio, 1000ms);  // refused at once, no time limit waited out
  std::uint16_t libre;
  { ServidorFalso s([](int) {}); libre = s.puerto(); }
  ClienteDiario d(kNonce, kToken, kPid, libre);
  EXPECT_EQ(d.pedir_id_envio().error(), "`id_envio`: el canal no responde");
}

TEST_F(ClienteTest, OkGivenAsTextDoesNotRefuse) {
  ServidorFalso s(daemon_con([](const json&) { return json{{"ok", "false"}, {"eventos", json::array()}}; }));
  auto r = ClienteDiario(kNonce, kToken, kPid, s.puerto()).leer_eventos();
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
    ServidorFalso s(daemon_con([&](const json& pet) { visto = pet; return c.respuesta; }));
    auto r = canal::enviar(ClienteDiario(kNonce, kToken, kPid, s.puerto()), "34600@s.whatsapp.net", "hola", "ID1",
                           MedioSaliente{"/tmp/x.bin", "image/png"});
    EXPECT_EQ(r.tipo, c.tipo) << c.respuesta.dump();
    EXPECT_EQ(r.motivo, c.motivo) << c.respuesta.dump();
    EXPECT_EQ(visto["medio_ruta"], "/tmp/x.bin");
    EXPECT_EQ(visto["medio_mime"], "image/png");
    EXPECT_EQ(visto["id"], "ID1");
  }
  json visto;
  ServidorFalso sin_medio(daemon_con([&](const json& pet) { visto = pet; return json{{"resultado", "aceptado"}}; }));
  canal::enviar(ClienteDiario(kNonce, kToken, kPid, sin_medio.puerto()), "j", "t", "i");
  EXPECT_FALSE(visto.contains("medio_ruta"));
  EXPECT_EQ(canal::enviar(ClienteDiario(kNonce, kToken, kPid, 0), "j", "t", "i").motivo, "`enviar`: el canal no responde");

  for (auto [id, esperado] : std::vector<std::pair<json, std::string>>{{"  ABC \n", "ABC"}, {"   ", ""}, {17, ""}}) {
    ServidorFalso s(daemon_con([&](const json&) { return json{{"id", id}}; }));
    auto r = ClienteDiario(kNonce, kToken, kPid, s.puerto()).pedir_id_envio();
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
  // ok false is not a refusal for the pairing reads.
  ServidorFalso s(daemon_con([](const json&) { return json{{"ok", false}, {"estado", "vinculado"}}; }));
  auto e = pedir_qr(s.puerto(), kNonce, kToken, kPid);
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
  }
}

}  // namespace
