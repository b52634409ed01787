// Landing on the disk: what each pass costs in syncs, what a power cut at any of them
// leaves, and what a process killed in the middle of a pass leaves, on encrypted
// databases through the program's VFS with the migrated schema.
#include <gtest/gtest.h>
#include <signal.h>

#include <atomic>
#include <filesystem>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "bombeo/aviso.h"
#include "bombeo/barrido.h"
#include "canal_falso.h"
#include "entrada/aterrizaje.h"
#include "entrada/aterrizaje_diario.h"
#include "entrada/dedup.h"
#include "herramientas/base_migrada.h"
#include "herramientas/carpeta_temporal.h"
#include "herramientas/disco_durable.h"
#include "herramientas/emisor_grabador.h"
#include "plataforma/hilo.h"
#include "plataforma/proceso.h"
#include "tl_db/abrir.h"

namespace {

namespace fs = std::filesystem;
using tl_db::Json;
using std::string;

// Under the codec VFS, which wraps the engine's default when it is first registered.
const bool kDiscoInstalado = disco_durable::instalar();

constexpr const char* kAgente = "ag_d";
constexpr const char* kAhora = "2026-12-15T21:00:00.000Z";
// A raw key: no key derivation at each of the many openings.
const string kClave = "x'" + string(64, 'a') + "'";
const char* const kChats[] = {"34600111222@s.whatsapp.net", "34600333444@s.whatsapp.net",
                              "120363001@g.us"};

Json texto(int n, const string& t = "") {
  return {{"key", {{"remoteJid", kChats[n % 3]}, {"fromMe", false}, {"id", "3EB0DUR" + std::to_string(100000000 + n)}}},
          {"message", {{"conversation", t.empty() ? "n" + std::to_string(n) : t}}},
          {"messageTimestamp", 1765832400}};
}

std::shared_ptr<tl_db::Db> abrir(const fs::path& ruta) {
  auto bd = tl_db::abrir(ruta.string(), std::string_view(kClave));
  EXPECT_TRUE(bd) << bd.error();
  return bd ? *bd : nullptr;
}

Json filas(tl_db::Db& bd, const string& sql) {
  auto r = bd.consultar(sql);
  EXPECT_TRUE(r) << sql << ": " << r.error();
  return r ? *r : Json::array();
}

std::int64_t contar(tl_db::Db& bd, const string& sql) {
  const Json r = filas(bd, sql);
  return r.size() == 1 && r[0].contains("n") && r[0]["n"].is_number_integer() ? r[0]["n"].get<std::int64_t>() : -1;
}

// Landing passes until one finds nothing to do; false when one fails.
bool aterrizar_todo(tl_db::Db& bd) {
  std::atomic<std::uint64_t> avisos{0};
  const bombeo::Avisador avisador(nullptr, avisos);
  for (int i = 0; i < 100; ++i) {
    auto r = aterrizaje::aterrizar_lote(bd, kAgente, kAhora, avisador);
    if (!r) {
      ADD_FAILURE() << r.error();
      return false;
    }
    if (r->anunciadas + r->sin_anuncio + r->fallidas == 0) return true;
  }
  ADD_FAILURE() << "landing never ends";
  return false;
}

// The inbox of `n` text rows (texto(0) … texto(n - 1)) fully and rightly landed: each
// row 'done' once, one message each, numbered in each chat in the order the rows were
// filed, and no row charged more than `max_intentos` claims.
void todo_aterrizado(tl_db::Db& bd, int n, int max_intentos) {
  EXPECT_EQ(contar(bd, "SELECT COUNT(*) AS n FROM lunvare_inbox"), n);
  EXPECT_EQ(contar(bd, "SELECT COUNT(*) AS n FROM lunvare_inbox WHERE estado = 'done'"), n);
  EXPECT_EQ(contar(bd, "SELECT COUNT(*) AS n FROM lunvare_mensajes"), n);
  EXPECT_EQ(contar(bd, "SELECT COUNT(DISTINCT provider_message_id) AS n FROM lunvare_mensajes"), n);
  EXPECT_EQ(contar(bd, "SELECT MAX(attempts) AS n FROM lunvare_inbox"), max_intentos);
  const Json orden = filas(bd,
                           "SELECT m.content, m.orden FROM lunvare_inbox i JOIN lunvare_mensajes m "
                           "ON m.id = i.mensaje_id ORDER BY i.rowid");
  ASSERT_EQ(orden.size(), static_cast<std::size_t>(n));
  for (int i = 0; i < n; ++i)
    EXPECT_EQ(orden[static_cast<std::size_t>(i)], (Json{{"content", "n" + std::to_string(i)}, {"orden", i / 3 + 1}}))
        << i;
}

// A migrated encrypted database with the agent, in a folder of its own.
struct Base {
  herramientas::CarpetaTemporal carpeta{"tl-aterrizaje-durable"};
  fs::path ruta = fs::canonical(carpeta.ruta()) / "lunvare.db";
  std::shared_ptr<tl_db::Db> bd = abrir(ruta);

  Base() {
    static const auto lista = base_migrada::leer_migraciones();
    EXPECT_TRUE(lista) << lista.error();
    if (!bd || !lista) return;
    EXPECT_TRUE(base_migrada::subir(*bd, *lista, 0, static_cast<int>(lista->size())));
    EXPECT_TRUE(bd->ejecutar("INSERT INTO lunvare_agentes (id, name, cli, created_at, updated_at) "
                             "VALUES (?, 'A', 'claude', ?, ?)",
                             Json::array({kAgente, kAhora, kAhora})));
  }
  void registrar(int desde, int hasta) {
    for (int i = desde; i < hasta; ++i) {
      auto r = dedup::registrar_entrante(*bd, kAgente, texto(i), kAhora, false);
      ASSERT_TRUE(r) << r.error();
    }
  }
  // Everything so far written into the database file and the log started again (the
  // first commit after a checkpoint writes the log's header and syncs it once more), so
  // that no checkpoint and no new header fall among the syncs a test counts.
  void registro_nuevo() {
    EXPECT_TRUE(bd->consultar("PRAGMA wal_checkpoint(TRUNCATE)"));
    EXPECT_TRUE(bd->ejecutar("UPDATE lunvare_agentes SET updated_at = strftime('%Y-%m-%dT%H:%M:%fZ', 'now')"));
  }
  void vigilar() {
    registro_nuevo();
    disco_durable::vigilar(ruta.parent_path());
  }
};

// The image of the disk as a database of its own (the same key), opened as at a start.
struct Copia {
  herramientas::CarpetaTemporal carpeta{"tl-aterrizaje-corte"};
  std::shared_ptr<tl_db::Db> bd;
  explicit Copia(const disco_durable::Imagen& i) {
    EXPECT_TRUE(disco_durable::escribir(i, carpeta.ruta()));
    bd = abrir(carpeta.ruta() / "lunvare.db");
  }
};

// A pass claims the rows it takes for the first time in one transaction and lands them
// in another, so its syncs do not grow with its rows; and every notice goes out with
// its message already on the disk, as a power cut at that moment would leave it.
TEST(AterrizajeDurable, UnaPasadaSincronizaDosVecesYCadaAvisoSaleConSuMensajeEnElDisco) {
  ASSERT_TRUE(kDiscoInstalado);
  struct Caso {
    const char* nombre;
    int filas;
    std::vector<int> reclamadas_antes;  // rows a pass before took and failed
    std::vector<std::uint64_t> por_pasada;  // syncs of each pass that lands something
  };
  const Caso casos[] = {
      {"una fila", 1, {}, {2}},
      {"cincuenta", 50, {}, {2}},
      {"ciento veinte, en tres pasadas", 120, {}, {2, 2, 2}},
      // Each row claimed before is claimed and lands alone: the rows before it, the
      // row, and the rows after it.
      {"una reclamada antes entre nuevas", 10, {4}, {6}},
      {"la primera y la última reclamadas antes", 10, {0, 9}, {6}},
  };
  for (const Caso& c : casos) {
    SCOPED_TRACE(c.nombre);
    Base b;
    ASSERT_NO_FATAL_FAILURE(b.registrar(0, c.filas));
    for (int i : c.reclamadas_antes) {
      const Json id = filas(*b.bd, "SELECT id FROM lunvare_inbox ORDER BY rowid LIMIT 1 OFFSET " + std::to_string(i));
      ASSERT_EQ(id.size(), 1u);
      ASSERT_TRUE(*aterrizaje::reclamar_fila(*b.bd, id[0]["id"].get<string>(), kAhora));
      ASSERT_TRUE(aterrizaje::registrar_fallo_inbox(*b.bd, id[0]["id"].get<string>(), "un fallo pasajero", kAhora));
    }
    b.vigilar();
    // Each sync leaves an image of the disk; each notice names the last one before it.
    std::vector<disco_durable::Imagen> imagenes{disco_durable::imagen()};
    disco_durable::al_sincronizar([&] { imagenes.push_back(disco_durable::imagen()); });
    std::map<std::size_t, std::vector<string>> avisados;  // image → messages announced after it
    struct Emisor : bombeo::Emisor {
      std::vector<disco_durable::Imagen>* imagenes;
      std::map<std::size_t, std::vector<string>>* avisados;
      plataforma::Vacio emitir(std::string_view, const nlohmann::json& carga) override {
        (*avisados)[imagenes->size() - 1].push_back(carga.value("mensajeId", ""));
        return {};
      }
    };
    auto emisor = std::make_shared<Emisor>();
    emisor->imagenes = &imagenes;
    emisor->avisados = &avisados;
    std::atomic<std::uint64_t> avisos{0};
    const bombeo::Avisador avisador(emisor, avisos);
    std::vector<std::uint64_t> por_pasada;
    for (;;) {
      const std::uint64_t antes = disco_durable::sincronizaciones();
      auto r = aterrizaje::aterrizar_lote(*b.bd, kAgente, kAhora, avisador);
      ASSERT_TRUE(r) << r.error();
      EXPECT_EQ(r->fallidas, 0u);
      if (r->anunciadas == 0) {
        EXPECT_EQ(disco_durable::sincronizaciones(), antes) << "a pass with nothing to land wrote";
        break;
      }
      por_pasada.push_back(disco_durable::sincronizaciones() - antes);
    }
    disco_durable::al_sincronizar(nullptr);
    EXPECT_EQ(por_pasada, c.por_pasada);
    EXPECT_EQ(avisos.load(), static_cast<std::uint64_t>(c.filas));
    for (const auto& [k, mensajes] : avisados) {
      SCOPED_TRACE("image " + std::to_string(k));
      Copia copia(imagenes[k]);
      ASSERT_TRUE(copia.bd);
      for (const string& m : mensajes)
        EXPECT_EQ(contar(*copia.bd, "SELECT COUNT(*) AS n FROM lunvare_mensajes WHERE id = '" + m + "'"), 1) << m;
    }
  }
}

// A journal that also keeps what the disk held when each acknowledgement was sent.
class DiarioQueMiraElDisco : public DiarioFalso {
 public:
  mutable std::vector<disco_durable::Imagen> al_confirmar;
  plataforma::Vacio confirmar_hasta(std::uint64_t hasta) const override {
    al_confirmar.push_back(disco_durable::imagen());
    return DiarioFalso::confirmar_hasta(hasta);
  }
};

// A burst as the pump takes it: one journal batch applied and acknowledged, then the
// landing passes. The power goes off at any of its syncs: every record the journal
// acknowledged is in the inbox the machine finds, and the start-up sweep and the passes
// of the next start land each of them once, in order, charging no row more than one
// claim for the cut.
TEST(AterrizajeDurable, UnCorteDeLuzEnCualquierSincronizacionNoPierdeNiDuplica) {
  ASSERT_TRUE(kDiscoInstalado);
  constexpr int kFilas = 120;
  Base b;
  DiarioQueMiraElDisco diario;
  for (int i = 0; i < kFilas; ++i)
    diario.registros.push_back({static_cast<std::uint64_t>(i + 1), "notify", texto(i), ""});
  b.vigilar();
  std::atomic<std::uint64_t> avisos{0};
  const bombeo::Avisador avisador(std::make_shared<EmisorGrabador>(), avisos);
  auto resumen = aterrizaje::aplicar_eventos(*b.bd, diario, kAgente, kAhora, avisador, nullptr);
  ASSERT_TRUE(resumen) << resumen.error();
  ASSERT_EQ(diario.confirmados, (std::vector<std::uint64_t>{kFilas}));
  ASSERT_EQ(diario.al_confirmar.size(), 1u);
  // The journal's hundred and twenty commits: the landing starts from a short log, so
  // that no checkpoint falls among its syncs.
  b.registro_nuevo();
  std::vector<disco_durable::Imagen> cortes{diario.al_confirmar[0], disco_durable::imagen()};
  disco_durable::al_sincronizar([&] { cortes.push_back(disco_durable::imagen()); });
  ASSERT_TRUE(aterrizar_todo(*b.bd));
  disco_durable::al_sincronizar(nullptr);
  ASSERT_EQ(cortes.size(), 8u) << "three passes of two syncs each, after the acknowledgement and the checkpoint";
  todo_aterrizado(*b.bd, kFilas, 1);

  for (std::size_t k = 0; k < cortes.size(); ++k) {
    SCOPED_TRACE("cut " + std::to_string(k));
    Copia copia(cortes[k]);
    ASSERT_TRUE(copia.bd);
    EXPECT_EQ(contar(*copia.bd, "SELECT COUNT(*) AS n FROM lunvare_inbox"), kFilas);
    // Whole passes are there or not: the claim and the landing of each commit alone.
    const std::int64_t hechas = contar(*copia.bd, "SELECT COUNT(*) AS n FROM lunvare_inbox WHERE estado = 'done'");
    const std::int64_t tomadas =
        contar(*copia.bd, "SELECT COUNT(*) AS n FROM lunvare_inbox WHERE estado = 'processing'");
    const std::int64_t sincronizadas = k < 2 ? 0 : static_cast<std::int64_t>(k) - 1;  // landing syncs before the cut
    EXPECT_EQ(hechas, std::min<std::int64_t>(kFilas, sincronizadas / 2 * 50));
    EXPECT_EQ(tomadas, sincronizadas % 2 ? std::min<std::int64_t>(50, kFilas - hechas) : 0);
    auto barrido = bombeo::rescatar_inbox(*copia.bd, kAgente, kAhora, bombeo::Modo::Arranque,
                                          bombeo::kEdadPeriodicaS, false, bombeo::kDiasPoda);
    ASSERT_TRUE(barrido) << barrido.error();
    EXPECT_EQ(barrido->rescatados, static_cast<std::uint64_t>(tomadas));
    ASSERT_TRUE(aterrizar_todo(*copia.bd));
    todo_aterrizado(*copia.bd, kFilas, tomadas > 0 ? 2 : 1);
  }
}

// The landing process killed at the id of its n-th message, in the middle of a landing
// transaction: what that pass claimed stays 'processing' and nothing of its landing
// survives; the next start's sweep puts those rows back, and each lands once, in
// order, charged one claim more, while the rows before and after are not charged.
class AterrizajeMuerto : public ::testing::Test {
 protected:
  static void SetUpTestSuite() { plataforma::preparar_proceso(); }

  plataforma::Salida correr(const fs::path& ruta, long matar_en, bool matar_en_contacto) {
    plataforma::OpcionesProceso o;
    o.programa = TL_ATERRIZAR_PROCESO;
    o.argumentos = {ruta.string(), kClave, kAgente, kAhora, std::to_string(matar_en), matar_en_contacto ? "1" : "0"};
    o.entrada_tubo = false;
    o.errores_tubo = true;
    auto p = plataforma::Proceso::lanzar(o);
    EXPECT_TRUE(p) << p.error();
    if (!p) return {};
    auto s = p->esperar();
    EXPECT_TRUE(s) << s.error();
    return s ? *s : plataforma::Salida{};
  }
};

TEST_F(AterrizajeMuerto, AMitadDeUnaPasadaElBarridoLaRescataYNadaSeDuplica) {
  struct Caso {
    long matar_en;  // the message id at which the process dies
    int primera, ultima;  // the rows of the pass it dies in
  };
  const Caso casos[] = {{1, 0, 49}, {27, 0, 49}, {50, 0, 49}, {51, 50, 99}, {101, 100, 119}, {120, 100, 119}};
  for (const Caso& c : casos) {
    SCOPED_TRACE("killed at message " + std::to_string(c.matar_en));
    Base b;
    ASSERT_NO_FATAL_FAILURE(b.registrar(0, 120));
    const plataforma::Salida muerto = correr(b.ruta, c.matar_en, false);
    ASSERT_EQ(muerto.senal, SIGKILL) << (muerto.codigo ? *muerto.codigo : -1);
    const Json estados = filas(*b.bd, "SELECT estado, attempts FROM lunvare_inbox ORDER BY rowid");
    ASSERT_EQ(estados.size(), 120u);
    for (int i = 0; i < 120; ++i) {
      const Json esperado = i < c.primera    ? Json{{"estado", "done"}, {"attempts", 1}}
                            : i <= c.ultima ? Json{{"estado", "processing"}, {"attempts", 1}}
                                            : Json{{"estado", "pending"}, {"attempts", 0}};
      EXPECT_EQ(estados[static_cast<std::size_t>(i)], esperado) << i;
    }
    EXPECT_EQ(contar(*b.bd, "SELECT COUNT(*) AS n FROM lunvare_mensajes"), c.primera);

    const plataforma::Salida sano = correr(b.ruta, 0, false);
    ASSERT_EQ(sano.codigo, 0);
    todo_aterrizado(*b.bd, 120, 2);
    const Json intentos = filas(*b.bd, "SELECT attempts FROM lunvare_inbox ORDER BY rowid");
    for (int i = 0; i < 120; ++i)
      EXPECT_EQ(intentos[static_cast<std::size_t>(i)]["attempts"], i >= c.primera && i <= c.ultima ? 2 : 1) << i;
  }
}

// A row whose landing brings the process down every time (here: the only one from a
// number not seen before, which dies asking for its contact's id). Every start sweeps
// and lands again; after its fifth claim the sweep gives it up, and every other row
// lands, charged at most one claim more for the pass the first crash cut short.
TEST_F(AterrizajeMuerto, UnaFilaQueTumbaElProcesoCadaVezSeAbandonaSola) {
  Base b;
  ASSERT_NO_FATAL_FAILURE(b.registrar(0, 60));
  // Every chat seen before, but for the row of a new number in place of row 20.
  ASSERT_TRUE(aterrizar_todo(*b.bd));
  ASSERT_TRUE(b.bd->ejecutar("DELETE FROM lunvare_inbox"));
  ASSERT_TRUE(b.bd->ejecutar("DELETE FROM lunvare_mensajes"));
  for (int i = 0; i < 60; ++i) {
    Json ev = texto(i);
    if (i == 20) ev["key"]["remoteJid"] = "34600555666@s.whatsapp.net";
    auto r = dedup::registrar_entrante(*b.bd, kAgente, ev, kAhora, false);
    ASSERT_TRUE(r) << r.error();
  }
  int caidas = 0;
  for (int arranque = 0; arranque < 10; ++arranque) {
    const plataforma::Salida s = correr(b.ruta, 0, true);
    if (s.codigo == 0) break;
    ASSERT_EQ(s.senal, SIGKILL) << (s.codigo ? *s.codigo : -1);
    ++caidas;
  }
  EXPECT_EQ(caidas, 5);
  const Json filas_finales = filas(*b.bd, "SELECT estado, attempts, last_error FROM lunvare_inbox ORDER BY rowid");
  ASSERT_EQ(filas_finales.size(), 60u);
  for (int i = 0; i < 60; ++i) {
    const Json& f = filas_finales[static_cast<std::size_t>(i)];
    if (i == 20) {
      EXPECT_EQ(f, (Json{{"attempts", 5},
                         {"estado", "failed"},
                         {"last_error", "3l: sin intentos restantes tras rescatarlo del pase anterior"}}));
      continue;
    }
    EXPECT_EQ(f["estado"], "done") << i;
    // The first crash cut short the pass of the first fifty rows.
    EXPECT_EQ(f["attempts"], i < 50 ? 2 : 1) << i;
  }
  EXPECT_EQ(contar(*b.bd, "SELECT COUNT(*) AS n FROM lunvare_mensajes"), 59);
  EXPECT_EQ(contar(*b.bd, "SELECT COUNT(*) AS n FROM lunvare_contactos WHERE jid = '34600555666@s.whatsapp.net'"), 0);
}

}  // namespace
