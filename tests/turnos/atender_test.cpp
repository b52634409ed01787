// The turn loop of one conversation on a fake clock: the settle wait's steps, redoes
// after the burst changed, the cancel mark's second look, quiet stops, the partial
// cover and the drain, with a scripted generation in place of the real one.
#include "turnos/atender.h"

#include <gtest/gtest.h>

#include <functional>

#include "herramientas/banco_turnos.h"
#include "turnos/asentar.h"

namespace {

using banco_turnos::Banco;
using banco_turnos::id_de;
using banco_turnos::jid_de;
using banco_turnos::kAhora;
using tl_db::Json;

// Time moves only when the loop sleeps; `al_dormir` runs after each sleep with its
// number (1, 2, …).
class RelojFalso final : public cola::Reloj {
 public:
  std::uint64_t ahora_ms() override { return t_; }
  void dormir_ms(std::uint64_t ms) override {
    t_ += ms;
    ++suenos;
    if (al_dormir) al_dormir(suenos);
  }
  std::uint64_t suenos = 0;
  std::function<void(std::uint64_t)> al_dormir;

 private:
  std::uint64_t t_ = 5000;
};

struct Escena {
  Banco b;
  RelojFalso reloj;
  motor::Cancelaciones registro;
  std::string cv = id_de("cv_", 1);
  std::string jid = jid_de(1);
  std::string dueno = std::string(32, 'a');
  int filas = 0;
  std::vector<std::vector<std::string>> generadas;  // the ids of each generation's burst
  std::function<plataforma::Resultado<std::string>(const std::vector<orden::EventoRafaga>&)> responder;

  explicit Escena(int n = 1) {
    b.conversacion(cv, jid);
    for (int i = 0; i < n; ++i) fila();
    // By default a generation settles: its key names the burst.
    responder = [this](const std::vector<orden::EventoRafaga>& r) {
      return plataforma::Resultado<std::string>("t_" + std::to_string(generadas.size()) + "_" + r.back().id);
    };
  }
  void fila() {
    ++filas;
    b.fila({.id = id_de("in_", static_cast<std::uint64_t>(filas)), .jid = jid, .estado = "done",
            .provider_timestamp = 1765832400 + filas},
           cv);
  }
  plataforma::Resultado<orden::ResumenAtencion> atender() {
    const orden::Generar generar = [this](const std::vector<orden::EventoRafaga>& r) {
      generadas.push_back(orden::ids_de(r));
      return responder(r);
    };
    return orden::atender_conversacion(b.bd(), reloj, registro, b.agente, cv, jid, dueno, kAhora, generar);
  }
  std::int64_t sin_cubrir() const {
    return b.filas("SELECT count(*) AS n FROM lunvare_inbox WHERE covered_by IS NULL")[0]["n"].get<std::int64_t>();
  }
  bool libre() const {
    return b.filas("SELECT agent_writing FROM lunvare_conversaciones")[0]["agent_writing"] == 0;
  }
};

TEST(Atender, UnaRafagaQuietaEsperaOchoPasosYUnaQueCreceVeinte) {
  {
    Escena e;
    auto r = e.atender();
    ASSERT_TRUE(r) << r.error();
    EXPECT_EQ(e.reloj.suenos, 8u);
    EXPECT_EQ(r->esperas, (std::vector<orden::EsperaRafaga>{{false, 1}}));
    EXPECT_EQ(r->turnos, 1u);
    EXPECT_EQ(r->cubiertas, 1u);
    EXPECT_EQ(e.sin_cubrir(), 0);
    EXPECT_TRUE(e.libre());
  }
  {
    Escena e;
    e.reloj.al_dormir = [&](std::uint64_t n) {
      if (n <= 20) e.fila();  // only while the first wait lasts
    };
    auto r = e.atender();
    ASSERT_TRUE(r) << r.error();
    ASSERT_EQ(e.generadas.size(), 1u);
    EXPECT_EQ(e.generadas[0].size(), 21u);
    EXPECT_EQ(r->esperas, (std::vector<orden::EsperaRafaga>{{true, 21}}));
    EXPECT_EQ(e.reloj.suenos, 20u);
  }
  {
    // A burst that shrinks (a row covered elsewhere) counts as no growth.
    Escena e(2);
    e.reloj.al_dormir = [&](std::uint64_t n) {
      if (n == 3) e.b.ok("UPDATE lunvare_inbox SET covered_by = 't_otro' WHERE rowid = 1");
    };
    auto r = e.atender();
    ASSERT_TRUE(r) << r.error();
    EXPECT_EQ(e.reloj.suenos, 8u);
    EXPECT_EQ(r->esperas, (std::vector<orden::EsperaRafaga>{{false, 1}}));
  }
}

TEST(Atender, ElTextoDeRafagaCrecidaRehaceLaPasadaYOtroParecidoNo) {
  {
    Escena e;
    int veces = 0;
    e.responder = [&](const std::vector<orden::EventoRafaga>& r) -> plataforma::Resultado<std::string> {
      if (veces++ == 0) return plataforma::fallo(std::string(cola::kTextoRafaga));
      return "t_" + r.back().id;
    };
    auto r = e.atender();
    ASSERT_TRUE(r) << r.error();
    EXPECT_EQ(e.generadas.size(), 2u);
    EXPECT_EQ(r->rehechos, 1u);
    EXPECT_EQ(r->esperas.size(), 2u);
    EXPECT_EQ(e.reloj.suenos, 16u);
    EXPECT_EQ(e.sin_cubrir(), 0);
  }
  for (const std::string& texto :
       {std::string(cola::kTextoRafaga) + " ", std::string("La ráfaga creció mientras se generaba: se rehace entera")}) {
    Escena e;
    e.registro.marcar_cancelada(e.cv);
    e.responder = [&](const std::vector<orden::EventoRafaga>&) -> plataforma::Resultado<std::string> {
      return plataforma::fallo(texto);
    };
    auto r = e.atender();
    ASSERT_FALSE(r);
    EXPECT_EQ(r.error(), texto);
    EXPECT_EQ(e.generadas.size(), 1u);
    EXPECT_TRUE(e.libre());
    EXPECT_TRUE(e.registro.cancelada(e.cv));  // an ordinary failure forgets nothing
  }
}

TEST(Atender, ConMarcaUnaFilaTardiaRehaceYSinMarcaSeContestaAlDrenar) {
  for (bool marcada : {true, false}) {
    Escena e;
    int veces = 0;
    e.responder = [&](const std::vector<orden::EventoRafaga>& r) -> plataforma::Resultado<std::string> {
      if (veces++ == 0) {
        e.fila();  // after the settle, before the cover
        if (marcada) e.registro.marcar_cancelada(e.cv);
      }
      return "t_" + std::to_string(veces) + r.back().id;
    };
    auto r = e.atender();
    ASSERT_TRUE(r) << r.error();
    ASSERT_EQ(e.generadas.size(), 2u) << marcada;
    EXPECT_EQ(e.sin_cubrir(), 0) << marcada;
    EXPECT_FALSE(e.registro.cancelada(e.cv));
    if (marcada) {
      EXPECT_EQ(r->rehechos, 1u);
      EXPECT_EQ(r->turnos, 1u);
      EXPECT_EQ(e.generadas[1].size(), 2u);  // both answered together
    } else {
      EXPECT_EQ(r->rehechos, 0u);
      EXPECT_EQ(r->turnos, 2u);
      EXPECT_EQ(e.generadas[1].size(), 1u);  // the drain answers the new one
    }
  }
}

TEST(Atender, ParadasSilenciosasYFallosPropios) {
  {
    // Held by another process: only the mark.
    Escena e;
    e.b.ok("UPDATE lunvare_conversaciones SET agent_writing = 1, agent_writing_owner = ?, agent_writing_since = ?",
           {std::string(32, 'b'), kAhora});
    auto r = e.atender();
    ASSERT_TRUE(r) << r.error();
    EXPECT_TRUE(e.generadas.empty());
    EXPECT_EQ(e.reloj.suenos, 0u);
    EXPECT_TRUE(e.registro.cancelada(e.cv));
  }
  {
    // Automatic switched off and on during the wait: the sequence moved.
    Escena e;
    e.reloj.al_dormir = [&](std::uint64_t n) {
      if (n == 2) e.b.ok("UPDATE lunvare_conversaciones SET automatic = 0");
      if (n == 3) e.b.ok("UPDATE lunvare_conversaciones SET automatic = 1");
    };
    auto r = e.atender();
    ASSERT_TRUE(r) << r.error();
    EXPECT_TRUE(e.generadas.empty());
    EXPECT_EQ(e.sin_cubrir(), 1);
    EXPECT_TRUE(e.libre());
  }
  {
    // The hand-over text stops quietly.
    Escena e;
    e.responder = [](const std::vector<orden::EventoRafaga>&) -> plataforma::Resultado<std::string> {
      return plataforma::fallo(std::string(cola::kTextoHandoff));
    };
    auto r = e.atender();
    ASSERT_TRUE(r) << r.error();
    EXPECT_EQ(e.sin_cubrir(), 1);
    EXPECT_TRUE(e.libre());
  }
  {
    // Someone else covered one of three rows during the generation.
    Escena e(3);
    e.responder = [&](const std::vector<orden::EventoRafaga>& r) -> plataforma::Resultado<std::string> {
      e.b.ok("UPDATE lunvare_inbox SET covered_by = 't_otro' WHERE id = ?", {r[1].id});
      return "t_" + r.back().id;
    };
    auto r = e.atender();
    ASSERT_FALSE(r);
    EXPECT_EQ(r.error(), "cobertura parcial: 2 de 3 eventos; alguien más se hizo cargo");
    EXPECT_TRUE(e.libre());
  }
  {
    // No rows at all: nothing to wait for.
    Escena e(0);
    auto r = e.atender();
    ASSERT_TRUE(r) << r.error();
    EXPECT_EQ(e.reloj.suenos, 0u);
    EXPECT_TRUE(e.libre());
  }
}

}  // namespace
