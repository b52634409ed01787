// The turn queue and its seeding from the inbox, the seeding on the encrypted database
// with the application's schema.
#include "turnos/cola.h"

#include <gtest/gtest.h>

#include <chrono>
#include <future>
#include <map>
#include <mutex>
#include <optional>
#include <set>
#include <thread>

#include "herramientas/banco_turnos.h"
#include "turnos/orden.h"

namespace {

using banco_turnos::Banco;
using banco_turnos::id_de;
using banco_turnos::jid_de;
using banco_turnos::kAhora;
using tl_db::Json;
using namespace std::chrono_literals;

cola::TurnoEnCola turno(const std::string& cv) { return {"ag", cv, cv + "@s.whatsapp.net"}; }
cola::TurnoEnCola turno(std::uint64_t n) { return {id_de("ag_", 1), id_de("cv_", n), jid_de(n)}; }

TEST(Cola, DuplicadosCapacidadYConversacionesEnCurso) {
  cola::EstadoCola e;
  EXPECT_EQ(e.registrar_turno(turno("a")), cola::EstadoCola::Aceptado);
  EXPECT_EQ(e.registrar_turno(turno("a")), cola::EstadoCola::Duplicado);
  auto [t, bandera] = e.tomar_siguiente();
  EXPECT_EQ(t.conversacion_id, "a");
  // Running but not queued: accepted again, and not handed out while it runs.
  EXPECT_EQ(e.registrar_turno(turno("a")), cola::EstadoCola::Aceptado);
  EXPECT_TRUE(e.cancelar_turno("a"));
  EXPECT_FALSE(e.cancelar_turno("a"));
  EXPECT_TRUE(bandera->levantada());
  EXPECT_EQ(e.en_curso(), std::vector<std::string>{"a"});
  auto espera = std::async(std::launch::async, [&e] { return e.tomar_siguiente().first.conversacion_id; });
  EXPECT_EQ(espera.wait_for(std::chrono::milliseconds(100)), std::future_status::timeout);
  e.terminar_turno(t);
  ASSERT_EQ(espera.wait_for(std::chrono::seconds(5)), std::future_status::ready);
  EXPECT_EQ(espera.get(), "a");
  // One running ("a", taken again) plus 63 queued fill the 64 places.
  for (int i = 0; i < 63; ++i) EXPECT_EQ(e.registrar_turno(turno("c" + std::to_string(i))), cola::EstadoCola::Aceptado);
  EXPECT_EQ(e.registrar_turno(turno("lleno")), cola::EstadoCola::Rechazado);
}

// Three workers busy, and some turns queued behind them: a new conversation needs a
// free place among the 64; an already queued one is a duplicate whether or not there
// is room; a running one is not a duplicate.
TEST(Cola, RegistroConTresEnCurso) {
  struct Caso {
    std::size_t en_cola;
    std::uint64_t conversacion;  // 1 to 3 run; 100 on are queued
    cola::EstadoCola::Registro esperado;
  } casos[] = {
      {60, 999, cola::EstadoCola::Aceptado},  {61, 999, cola::EstadoCola::Rechazado},
      {61, 100, cola::EstadoCola::Duplicado}, {60, 159, cola::EstadoCola::Duplicado},
      {60, 2, cola::EstadoCola::Aceptado},    {61, 2, cola::EstadoCola::Rechazado},
  };
  for (const Caso& c : casos) {
    cola::EstadoCola e;
    for (std::uint64_t n = 1; n <= 3; ++n) ASSERT_EQ(e.registrar_turno(turno(n)), cola::EstadoCola::Aceptado);
    for (int i = 0; i < 3; ++i) e.tomar_siguiente();
    for (std::size_t i = 0; i < c.en_cola; ++i) ASSERT_EQ(e.registrar_turno(turno(100 + i)), cola::EstadoCola::Aceptado);
    EXPECT_EQ(e.registrar_turno(turno(c.conversacion)), c.esperado) << c.en_cola << " en cola, " << c.conversacion;
    // A refused or duplicate turn left no place taken.
    if (c.esperado != cola::EstadoCola::Aceptado && c.en_cola == 60) {
      EXPECT_EQ(e.registrar_turno(turno(998)), cola::EstadoCola::Aceptado);
    }
  }
}

// A worker waits while nothing can be taken: on an empty queue until a turn is
// registered, and on a queue of running conversations until one of them ends; a
// running entry in front of it keeps its place.
TEST(Cola, UnObreroEsperandoSeDespiertaAlRegistrarYAlTerminar) {
  cola::EstadoCola e;
  auto obrero = [&e] { return std::async(std::launch::async, [&e] { return e.tomar_siguiente(); }); };

  auto primero = obrero();
  EXPECT_EQ(primero.wait_for(150ms), std::future_status::timeout);
  ASSERT_EQ(e.registrar_turno(turno(1)), cola::EstadoCola::Aceptado);
  ASSERT_EQ(primero.wait_for(1s), std::future_status::ready);
  const auto [uno, bandera_uno] = primero.get();
  EXPECT_EQ(uno.conversacion_id, id_de("cv_", 1));

  for (std::uint64_t n = 2; n <= 3; ++n) e.registrar_turno(turno(n));
  const cola::TurnoEnCola dos = e.tomar_siguiente().first, tres = e.tomar_siguiente().first;
  // All three run; two of them are seeded again meanwhile.
  ASSERT_EQ(e.registrar_turno(turno(2)), cola::EstadoCola::Aceptado);
  ASSERT_EQ(e.registrar_turno(turno(1)), cola::EstadoCola::Aceptado);
  auto bloqueado = obrero();
  EXPECT_EQ(bloqueado.wait_for(200ms), std::future_status::timeout);
  e.terminar_turno(uno);
  ASSERT_EQ(bloqueado.wait_for(1s), std::future_status::ready);
  const auto [otra_vez, bandera] = bloqueado.get();
  EXPECT_EQ(otra_vez.conversacion_id, id_de("cv_", 1));
  EXPECT_NE(bandera, bandera_uno);
  EXPECT_FALSE(bandera->levantada());
  EXPECT_EQ(e.en_curso(), (std::vector<std::string>{id_de("cv_", 1), id_de("cv_", 2), id_de("cv_", 3)}));

  // The queued turn of the second conversation is still there once it ends.
  auto ultimo = obrero();
  EXPECT_EQ(ultimo.wait_for(100ms), std::future_status::timeout);
  e.terminar_turno(tres);
  EXPECT_EQ(ultimo.wait_for(100ms), std::future_status::timeout);
  e.terminar_turno(dos);
  ASSERT_EQ(ultimo.wait_for(1s), std::future_status::ready);
  EXPECT_EQ(ultimo.get().first.conversacion_id, id_de("cv_", 2));
  // Ending a turn that is not running changes nothing.
  e.terminar_turno(turno(404));
  EXPECT_EQ(e.en_curso(), (std::vector<std::string>{id_de("cv_", 1), id_de("cv_", 2)}));
}

// Three workers and a seeding thread at once, on a few conversations seeded again and
// again while they run: no conversation is ever worked by two workers at once, and
// every turn queued is taken in the end.
TEST(Cola, TresObrerosNuncaTomanLaMismaConversacion) {
  cola::EstadoCola e;
  constexpr std::uint64_t kConversaciones = 5;
  std::mutex mutex;  // guards trabajando, trabajadas and the counters below
  std::set<std::string> trabajando;
  std::map<std::string, int> trabajadas;
  int solapes = 0;
  auto obrero = [&] {
    for (;;) {
      auto [t, bandera] = e.tomar_siguiente();
      if (t.conversacion_id.starts_with("fin")) return;  // left running: this worker is done
      {
        std::lock_guard<std::mutex> c(mutex);
        if (!trabajando.insert(t.conversacion_id).second) ++solapes;
      }
      std::this_thread::sleep_for(200us);
      {
        std::lock_guard<std::mutex> c(mutex);
        trabajando.erase(t.conversacion_id);
        ++trabajadas[t.conversacion_id];
      }
      e.terminar_turno(t);
    }
  };
  std::vector<std::thread> obreros;
  for (int i = 0; i < 3; ++i) obreros.emplace_back(obrero);
  std::thread siembra([&] {
    for (int vuelta = 0; vuelta < 400; ++vuelta) {
      for (std::uint64_t n = 1; n <= kConversaciones; ++n) EXPECT_NE(e.registrar_turno(turno(n)), cola::EstadoCola::Rechazado);
      if (vuelta % 8 == 0) std::this_thread::sleep_for(100us);
    }
  });
  siembra.join();
  // Behind everything queued: a queued turn is taken before these unless its
  // conversation runs, and then its worker takes it next.
  for (int i = 0; i < 3; ++i) e.registrar_turno(turno("fin" + std::to_string(i)));
  for (auto& h : obreros) h.join();
  EXPECT_EQ(solapes, 0);
  for (std::uint64_t n = 1; n <= kConversaciones; ++n) {
    EXPECT_GE(trabajadas[id_de("cv_", n)], 2) << n;
    EXPECT_EQ(e.registrar_turno(turno(n)), cola::EstadoCola::Aceptado) << n;  // nothing was left queued
  }
}

TEST(Cola, EnCursoEnOrdenDeBytes) {
  cola::EstadoCola e;
  for (const char* cv : {"ñandú", "zorro", "Árbol", "abeja"}) e.registrar_turno(turno(cv));
  for (int i = 0; i < 4; ++i) e.tomar_siguiente();
  EXPECT_EQ(e.en_curso(), (std::vector<std::string>{"abeja", "zorro", "Árbol", "ñandú"}));
}

TEST(Reintentos, LaEsperaSeDuplicaHastaCincoMinutos) {
  const struct {
    std::uint32_t fallos;
    std::uint64_t espera_ms;
  } casos[] = {{0, 0},        {1, 15'000},  {2, 30'000},  {3, 60'000},   {4, 120'000},
               {5, 240'000},  {6, 300'000}, {7, 300'000}, {64, 300'000}, {UINT32_MAX, 300'000}};
  for (const auto& c : casos) EXPECT_EQ(cola::espera_tras_fallos(c.fallos), c.espera_ms) << c.fallos << " fallos";
}

// One conversation through failed turns, on the back-off's own clock (`t`, in ms):
// each failure in a row waits longer; a customer message newer than what the failed
// turn tried ends the wait and starts over; a turn queued again for the same rows
// while it ran waits as well, one queued for a newer message goes at once; a turn
// that does not fail forgets it all.
TEST(Reintentos, CadaTurnoFallidoEsperaMasYUnMensajeNuevoEmpiezaDeNuevo) {
  enum Paso { Ofrecer, Tomar, Fallar, Acertar, Registrar };
  using R = cola::EstadoCola::Registro;
  const struct {
    Paso paso;
    std::uint64_t t = 0;
    std::int64_t llegada = 0;         // the newest customer row seen or tried
    R registro = R::Aceptado;         // Ofrecer, Registrar
    std::uint32_t fallos = 0;         // Fallar
    std::uint64_t espera_ms = 0;      // Fallar
  } pasos[] = {
      {Ofrecer, 0, 10},
      {Tomar},
      {Fallar, 1'000, 10, {}, 1, 15'000},
      {Ofrecer, 15'999, 10, R::EnEspera},
      {Ofrecer, 16'000, 10},
      {Tomar},
      {Fallar, 20'000, 10, {}, 2, 30'000},
      {Ofrecer, 49'999, 10, R::EnEspera},
      {Ofrecer, 50'000, 10},
      {Tomar},
      // Seeded again while it runs, for the same rows: the failure takes it out.
      {Ofrecer, 51'000, 10},
      {Fallar, 52'000, 10, {}, 3, 60'000},
      {Registrar, 0, 10},  // (not queued any more: accepted afresh)
      {Tomar},
      {Fallar, 53'000, 10, {}, 4, 120'000},
      // The customer writes again: at once, and the count starts over.
      {Ofrecer, 54'000, 11},
      {Tomar},
      {Fallar, 55'000, 11, {}, 1, 15'000},
      // Queued while it ran for a message the turn never tried: that one goes now.
      {Ofrecer, 70'000, 11},
      {Tomar},
      {Ofrecer, 70'500, 12},
      {Fallar, 71'000, 11, {}, 0, 0},
      {Registrar, 0, 12, R::Duplicado},
      {Ofrecer, 71'001, 12, R::Duplicado},
      {Tomar},
      {Fallar, 72'000, 12, {}, 1, 15'000},
      // A message older than the ones tried changes nothing.
      {Ofrecer, 73'000, 11, R::EnEspera},
      // A turn that does not fail forgets the wait.
      {Ofrecer, 87'000, 12},
      {Tomar},
      {Acertar},
      {Ofrecer, 87'001, 12},
  };
  cola::EstadoCola e;
  std::optional<cola::TurnoEnCola> corriendo;
  int i = 0;
  for (const auto& p : pasos) {
    SCOPED_TRACE("paso " + std::to_string(i++) + " en t=" + std::to_string(p.t));
    cola::TurnoEnCola t = turno("a");
    t.ultima_llegada = p.llegada;
    switch (p.paso) {
      case Ofrecer: EXPECT_EQ(e.ofrecer_turno(t, p.t), p.registro); break;
      case Registrar: EXPECT_EQ(e.registrar_turno(t), p.registro); break;
      case Tomar: corriendo = e.tomar_siguiente().first; break;
      case Acertar: e.terminar_turno(*corriendo); break;
      case Fallar: {
        const cola::Reintento r = e.terminar_turno_fallido(*corriendo, p.llegada, p.t);
        EXPECT_EQ(r.fallos, p.fallos);
        EXPECT_EQ(r.espera_ms, p.espera_ms);
        break;
      }
    }
  }
  EXPECT_TRUE(e.en_espera().empty());
}

// Conversations with rows of a customer, as intake lands them.
struct Siembra : Banco {
  std::uint64_t filas = 0;
  void con_fila(std::uint64_t n, const std::string& estado = "pending", int from_me = 0) {
    fila({.id = id_de("in_", ++filas), .jid = jid_de(n), .estado = estado, .from_me = from_me}, id_de("cv_", n));
  }
  std::vector<std::string> tomar(cola::EstadoCola& e, int cuantos) {
    std::vector<std::string> ids;
    for (int i = 0; i < cuantos; ++i) ids.push_back(e.tomar_siguiente().first.conversacion_id);
    return ids;
  }
};

TEST(Sembrar, OfreceLasConversacionesAutomaticasConFilasSinCubrir) {
  Siembra b;
  for (std::uint64_t n = 1; n <= 5; ++n) b.conversacion(id_de("cv_", n), jid_de(n), n == 2 ? 0 : 1);
  b.con_fila(1);
  b.con_fila(2);               // not automatic
  b.con_fila(3, "failed");     // given up
  b.con_fila(4, "pending", 1);  // the business's own
  b.con_fila(5, "processing");
  cola::EstadoCola e;
  auto r = cola::sembrar(b.bd(), b.agente, e);
  ASSERT_TRUE(r) << r.error();
  EXPECT_EQ(r->encoladas, 2u);
  EXPECT_EQ(e.tomar_siguiente().first.conversacion_id, id_de("cv_", 1));
  auto otra = cola::sembrar(b.bd(), b.agente, e);
  ASSERT_TRUE(otra);
  EXPECT_EQ(otra->ya_encoladas, 1u);  // cv5, still queued
  EXPECT_EQ(otra->encoladas, 1u);     // cv1, running and not queued
}

// The conversation whose first unanswered message came first goes first; covered,
// discarded and own rows do not count for that.
TEST(Sembrar, RegistraEnOrdenDelPrimerMensajeSinResponder) {
  Siembra b;
  for (std::uint64_t n = 1; n <= 3; ++n) b.conversacion(id_de("cv_", n), jid_de(n));
  b.fila({.id = id_de("in_", 101), .jid = jid_de(2), .covered_by = "t_" + id_de("", 1)});
  b.con_fila(1, "discarded");
  b.con_fila(3, "pending", 1);
  b.con_fila(3);
  b.con_fila(2);
  b.con_fila(1);
  b.con_fila(3);
  cola::EstadoCola e;
  auto r = cola::sembrar(b.bd(), b.agente, e);
  ASSERT_TRUE(r) << r.error();
  EXPECT_EQ(r->encoladas, 3u);
  EXPECT_EQ(b.tomar(e, 3), (std::vector<std::string>{id_de("cv_", 3), id_de("cv_", 2), id_de("cv_", 1)}));
  const auto t = cola::conversaciones_pendientes(b.bd(), b.agente);
  ASSERT_TRUE(t) << t.error();
  ASSERT_EQ(t->size(), 3u);
  EXPECT_EQ((*t)[0].agente_id, b.agente);
  EXPECT_EQ((*t)[0].remote_jid, jid_de(3));
}

// A full queue turns away the conversations that waited least, and says so once.
TEST(Sembrar, LaColaLlenaRechazaLoMasNuevoYLoAnota) {
  Siembra b;
  for (std::uint64_t n = 1; n <= 4; ++n) {
    b.conversacion(id_de("cv_", n), jid_de(n));
    b.con_fila(n);
  }
  cola::EstadoCola e;
  for (std::uint64_t n = 0; n < cola::kCapacidad - 2; ++n) e.registrar_turno(turno(1000 + n));
  auto r = cola::sembrar(b.bd(), b.agente, e);
  ASSERT_TRUE(r) << r.error();
  EXPECT_EQ(r->encoladas, 2u);
  EXPECT_EQ(r->rechazadas, 2u);
  // The first two are queued (a duplicate now), the last two are not.
  EXPECT_EQ(e.registrar_turno(turno(1)), cola::EstadoCola::Duplicado);
  EXPECT_EQ(e.registrar_turno(turno(2)), cola::EstadoCola::Duplicado);
  EXPECT_EQ(e.registrar_turno(turno(3)), cola::EstadoCola::Rechazado);
  const std::string bitacora = b.bitacora();
  EXPECT_NE(bitacora.find("nivel=AVISO pid=" + std::to_string(::getpid()) +
                          " evento=\"cola_llena\" motivo=\"cola llena\" rechazadas=2"),
            std::string::npos)
      << bitacora;
}

TEST(Sembrar, SinFilasPendientesNoRegistraNiAnotaNada) {
  Siembra b;
  b.conversacion(id_de("cv_", 1), jid_de(1));
  b.fila({.id = id_de("in_", 1), .jid = jid_de(1), .covered_by = "t_" + id_de("", 1)});
  cola::EstadoCola e;
  auto r = cola::sembrar(b.bd(), b.agente, e);
  ASSERT_TRUE(r) << r.error();
  EXPECT_EQ((std::vector<std::uint64_t>{r->canceladas, r->encoladas, r->ya_encoladas, r->rechazadas}),
            (std::vector<std::uint64_t>{0, 0, 0, 0}));
  EXPECT_EQ(b.bitacora(), "");
}

TEST(Sembrar, CancelaElTurnoDeUnaConversacionQueDejoDeSerAutomatica) {
  Siembra b;
  b.conversacion(id_de("cv_", 1), jid_de(1));
  b.con_fila(1);
  cola::EstadoCola e;
  ASSERT_TRUE(cola::sembrar(b.bd(), b.agente, e));
  auto [t, bandera] = e.tomar_siguiente();
  b.ok("UPDATE lunvare_conversaciones SET automatic = 0 WHERE id = ?", {id_de("cv_", 1)});
  auto r = cola::sembrar(b.bd(), b.agente, e);
  ASSERT_TRUE(r);
  EXPECT_EQ(r->canceladas, 1u);
  EXPECT_EQ(r->encoladas, 0u);
  EXPECT_TRUE(bandera->levantada());
  EXPECT_NE(b.bitacora().find("evento=\"cola_cancelada\" motivo=\"generación cancelada: la conversación dejó de ser "
                              "automática\""),
            std::string::npos)
      << b.bitacora();
  // Its flag is up already: a later pass cancels nothing more.
  EXPECT_EQ(cola::sembrar(b.bd(), b.agente, e)->canceladas, 0u);
  b.ok("DROP TABLE lunvare_inbox_huerfano");
  b.ok("ALTER TABLE lunvare_inbox RENAME TO otra");
  auto falla = cola::sembrar(b.bd(), b.agente, e);
  ASSERT_FALSE(falla);
  EXPECT_EQ(falla.error().rfind("pendientes: prepare: no such table: lunvare_inbox", 0), 0u) << falla.error();
}

// A running turn whose conversation was deleted: its automatic mode cannot be read,
// which counts as having left it.
TEST(Sembrar, UnaConversacionBorradaMientrasCorreSeCancela) {
  Siembra b;
  for (std::uint64_t n = 1; n <= 2; ++n) {
    b.conversacion(id_de("cv_", n), jid_de(n));
    b.con_fila(n);
  }
  cola::EstadoCola e;
  ASSERT_TRUE(cola::sembrar(b.bd(), b.agente, e));
  auto [borrada, bandera_borrada] = e.tomar_siguiente();
  auto [sigue, bandera_sigue] = e.tomar_siguiente();
  b.ok("DELETE FROM lunvare_conversaciones WHERE id = ?", {borrada.conversacion_id});
  auto r = cola::sembrar(b.bd(), b.agente, e);
  ASSERT_TRUE(r) << r.error();
  EXPECT_EQ(r->canceladas, 1u);
  EXPECT_TRUE(bandera_borrada->levantada());
  EXPECT_FALSE(bandera_sigue->levantada());
  EXPECT_EQ(r->encoladas, 1u);  // the one still running keeps its uncovered row
}

// Seeding over the database: a conversation whose turn failed is left out until its
// wait is over, a new customer row in it offers it at once, and once nothing of it is
// pending its back-off is forgotten.
TEST(Sembrar, UnaConversacionQueFallaEsperaHastaSuMensajeNuevo) {
  Siembra b;
  b.conversacion(id_de("cv_", 1), jid_de(1));
  b.con_fila(1);
  cola::EstadoCola e;
  ASSERT_EQ(cola::sembrar(b.bd(), b.agente, e, 0)->encoladas, 1u);
  auto t = e.tomar_siguiente().first;
  EXPECT_GT(t.ultima_llegada, 0) << "seeding tells the newest waiting row";
  EXPECT_EQ(e.terminar_turno_fallido(t, t.ultima_llegada, 1'000).espera_ms, cola::kPrimeraEsperaMs);
  auto r = cola::sembrar(b.bd(), b.agente, e, 2'000);
  ASSERT_TRUE(r) << r.error();
  EXPECT_EQ(r->en_espera, 1u);
  EXPECT_EQ(r->encoladas, 0u);
  EXPECT_EQ(cola::sembrar(b.bd(), b.agente, e, 1'000 + cola::kPrimeraEsperaMs)->encoladas, 1u);
  t = e.tomar_siguiente().first;
  EXPECT_EQ(e.terminar_turno_fallido(t, t.ultima_llegada, 17'000).fallos, 2u);
  EXPECT_EQ(cola::sembrar(b.bd(), b.agente, e, 18'000)->en_espera, 1u);
  b.con_fila(1);
  r = cola::sembrar(b.bd(), b.agente, e, 18'001);
  EXPECT_EQ(r->encoladas, 1u);
  EXPECT_EQ(r->en_espera, 0u);
  t = e.tomar_siguiente().first;
  EXPECT_EQ(e.terminar_turno_fallido(t, t.ultima_llegada, 19'000).fallos, 1u);
  EXPECT_EQ(e.en_espera(), std::vector<std::string>{id_de("cv_", 1)});
  // A person answered: nothing of it is pending, and its back-off goes.
  b.ok("UPDATE lunvare_inbox SET covered_by = ?", {"t_" + id_de("", 9)});
  EXPECT_EQ(cola::sembrar(b.bd(), b.agente, e, 20'000)->encoladas, 0u);
  EXPECT_TRUE(e.en_espera().empty());
}

}  // namespace
