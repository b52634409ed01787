// A document of the largest size the uploader takes (25 MiB), dropped on the documents
// zone in the real window and read back through the file command as the page's
// container client reads it, while the window is clicked and its frames are counted.
// Neither the save nor the read may hold the window: the clicks that come meanwhile
// reach the page, by their median, within 100 ms of the idle window's, and the frames
// stand still (more than 100 ms past the idle window's usual frame) for no more than
// 25% of the time beyond the idle window's share, nor ever longer than twice the idle
// window's longest stop and 150 ms (demoras.h). The idle window is measured before and
// after, on the same button and the same frames, so that what the file adds is what is
// judged and not how busy the machine is: a machine loaded enough to stop the idle
// window for a while stops a longer phase longer now and then, and a stretch of a few
// hundred milliseconds that does not let the window go may then be for the digest's own
// tests (huella.test.ts) to find. The zone shows the upload's progress meanwhile.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

#include "demoras.h"
#include "herramientas/requisitos.h"
#include "pasos.h"

namespace {

namespace fs = std::filesystem;
using e2e::Json;
using namespace std::chrono_literals;

const char* const kAgente = "6a5b4c3d-2e1f-4a0b-9c8d-7e6f5a4b3c2d";
constexpr std::int64_t kLimiteBytes = 26'214'400;  // 25 MiB, the largest upload the page accepts
constexpr std::int64_t kHolguraMs = 100;
// The share of a phase's time its frames may stand still beyond the idle window's, and
// how much longer than twice the idle window's longest stop its longest may be.
constexpr double kQuietudDeMas = 0.25;
constexpr std::int64_t kParadaDeMasMs = 150;
constexpr int kClicsEnReposo = 8;

std::int64_t ahora_ms() {
  return std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::system_clock::now().time_since_epoch()).count();
}

// What the page records: each click as it reaches the page ([when, phase]), each frame
// ([when, phase]), and every progress text and notice the zone shows (a notice of a
// document queued for indexing goes once the indexer is done with it, which may be
// before the next look). A frame changes one pixel,
// so each one is drawn. The phase is the test's own label of what runs.
const char* const kMedidor =
    "window.__fase = 'reposo'; window.__clics = []; window.__cuadros = []; window.__progreso = []; window.__avisos = [];"
    "document.addEventListener('click', () => window.__clics.push([Date.now(), window.__fase]), { capture: true });"
    "const punto = document.createElement('div');"
    "punto.style.cssText = 'position:fixed;right:0;bottom:0;width:1px;height:1px;pointer-events:none;opacity:0.01';"
    "document.body.appendChild(punto); let n = 0;"
    "const cuadro = () => { punto.style.opacity = (n++ % 2) ? '0.01' : '0.02';"
    "  window.__cuadros.push([Date.now(), window.__fase]); requestAnimationFrame(cuadro); };"
    "requestAnimationFrame(cuadro);"
    "new MutationObserver(() => {"
    "  const p = document.querySelector('[data-testid=\"zona-carga-progreso\"]');"
    "  const t = p ? p.textContent : '';"
    "  if (t && window.__progreso[window.__progreso.length - 1] !== t) window.__progreso.push(t);"
    "  const a = document.querySelector('[data-testid=\"zona-carga-avisos\"]');"
    "  const ta = a ? a.textContent : '';"
    "  if (ta && window.__avisos[window.__avisos.length - 1] !== ta) window.__avisos.push(ta);"
    "}).observe(document.body, { subtree: true, childList: true, characterData: true, attributes: true });"
    "return true;";

class Medicion {
 public:
  explicit Medicion(e2e::Sesion& s) : s_(s) {}

  bool preparar() {
    boton_ = s_.buscar("[data-testid='theme-toggle']");
    return boton_ && s_.ejecutar(kMedidor).value_or(Json(false)) == true;
  }

  bool fase(const std::string& f) {
    return s_.ejecutar("window.__fase = arguments[0]; return true;", Json::array({f})).has_value();
  }

  bool pulsar() {
    enviados_.push_back(ahora_ms());
    return s_.orden("POST", "/element/" + *boton_ + "/click", Json::object()).has_value();
  }

  // Clicks until `hecho` (a script's condition) holds, one click at a time; answers
  // how many were sent.
  int pulsar_hasta(const std::string& hecho, std::chrono::milliseconds limite) {
    const auto fin = std::chrono::steady_clock::now() + limite;
    int veces = 0;
    while (!s_.esperar_que(hecho, 0ms) && std::chrono::steady_clock::now() < fin) {
      if (!pulsar()) return -1;
      ++veces;
    }
    return veces;
  }

  // The delay of each click the page saw during phase `f`.
  std::vector<std::int64_t> demoras(const std::string& f) {
    std::vector<std::int64_t> d;
    const Json clics = s_.ejecutar("return window.__clics;").value_or(Json());
    if (!clics.is_array() || clics.size() != enviados_.size()) return d;
    for (std::size_t i = 0; i < clics.size(); ++i) {
      if (clics[i][1] == f) d.push_back(clics[i][0].get<std::int64_t>() - enviados_[i]);
    }
    return d;
  }

  // The time between each two frames in a row the later of which lies in phase `f`.
  std::vector<std::int64_t> huecos(const std::string& f) {
    std::vector<std::int64_t> h;
    const Json cuadros = s_.ejecutar("return window.__cuadros;").value_or(Json());
    if (!cuadros.is_array()) return h;
    for (std::size_t i = 1; i < cuadros.size(); ++i) {
      if (cuadros[i][1] == f) h.push_back(cuadros[i][0].get<std::int64_t>() - cuadros[i - 1][0].get<std::int64_t>());
    }
    return h;
  }

  Json progreso() { return s_.ejecutar("return window.__progreso;").value_or(Json()); }

 private:
  e2e::Sesion& s_;
  std::optional<std::string> boton_;
  std::vector<std::int64_t> enviados_;
};

TEST(Subida, UnDocumentoDe25MiBSeGuardaYSeLeeMientrasLaVentanaRespondeYDibuja) {
  TL_REQUIERE(herramientas::hay_pantalla(), "no display");
  std::string error;
  auto programa = e2e::abrir_instalacion_nueva(error);
  ASSERT_TRUE(programa) << error;
  auto& s = programa->sesion();
  ASSERT_TRUE(e2e::crear_agente(s, {.id = kAgente, .nombre = "Ferretería Norte", .instrucciones = "Vendemos herramientas."},
                                error))
      << error;
  ASSERT_TRUE(s.recargar()) << s.ultimo_error();
  ASSERT_TRUE(e2e::abrir_marco_agente(s, error)) << error;
  ASSERT_TRUE(s.pulsar("[data-testid='seccion-documentos-cabecera']")) << s.ultimo_error();
  ASSERT_TRUE(s.esperar_quieto("[data-testid='zona-carga']")) << s.ultimo_error();
  ASSERT_TRUE(s.ejecutar("document.querySelector('[data-testid=\"zona-carga\"]').scrollIntoView({block: 'center'});"
                         "return true;"))
      << s.ultimo_error();

  // The file, made in the page before anything is measured: a PDF header and random
  // bytes after it, with its SHA-256.
  const auto hecho = s.ejecutar_asincrono(
      "const listo = arguments[arguments.length - 1];"
      "const bytes = new Uint8Array(arguments[0]);"
      "bytes.set(new TextEncoder().encode('%PDF-1.4\\n'));"
      "for (let i = 16; i < bytes.length; i += 65536) crypto.getRandomValues(bytes.subarray(i, Math.min(i + 65536, bytes.length)));"
      "window.__archivo = new File([bytes], 'Catálogo 2026.pdf', { type: 'application/pdf' });"
      "crypto.subtle.digest('SHA-256', bytes).then((d) => {"
      "  window.__huella = Array.from(new Uint8Array(d), (b) => b.toString(16).padStart(2, '0')).join('');"
      "  listo(window.__huella);"
      "});",
      Json::array({kLimiteBytes}));
  ASSERT_TRUE(hecho && hecho->is_string()) << s.ultimo_error();
  const std::string huella = hecho->get<std::string>();

  Medicion m(s);
  ASSERT_TRUE(m.preparar()) << s.ultimo_error();
  // The idle window: eight clicks (the theme comes back where it was) and a second of
  // its frames or more, so that a busy machine shows its own delays here as well.
  for (int i = 0; i < kClicsEnReposo; ++i) ASSERT_TRUE(m.pulsar()) << s.ultimo_error();
  ASSERT_TRUE(s.esperar_que("return window.__cuadros.length >= 60;")) << s.ultimo_error();

  // The upload: dropped as a person's drag leaves it, and clicked until its notice comes.
  ASSERT_TRUE(m.fase("subida")) << s.ultimo_error();
  ASSERT_TRUE(s.ejecutar("const dt = new DataTransfer(); dt.items.add(window.__archivo);"
                         "const zona = document.querySelector('[data-testid=\"zona-carga\"]');"
                         "zona.dispatchEvent(new DragEvent('dragover', {bubbles: true, cancelable: true, dataTransfer: dt}));"
                         "zona.dispatchEvent(new DragEvent('drop', {bubbles: true, cancelable: true, dataTransfer: dt}));"
                         "return true;"))
      << s.ultimo_error();
  ASSERT_TRUE(s.esperar("[data-testid='zona-carga-progreso']", 10s)) << s.ultimo_error();
  // The driver's screenshot makes the page draw a second of frames of its own: they are
  // left out of what is judged.
  ASSERT_TRUE(m.fase("captura")) << s.ultimo_error();
  CAPTURAR(s, "subida-01-progreso");
  ASSERT_TRUE(m.fase("subida")) << s.ultimo_error();
  const std::string subida_hecha = "return window.__avisos.length > 0;";
  const int durante_subida = m.pulsar_hasta(subida_hecha, 120s);
  ASSERT_GE(durante_subida, 0) << s.ultimo_error();
  ASSERT_TRUE(s.esperar_que(subida_hecha, 1ms)) << "the upload did not end";
  ASSERT_TRUE(m.fase("despues")) << s.ultimo_error();
  EXPECT_EQ(s.ejecutar("return window.__avisos[0];").value_or(Json()), "«Catálogo 2026.pdf» se cargó y está en cola de indexado.");
  EXPECT_FALSE(s.buscar("[data-testid='zona-carga-progreso']"));
  CAPTURAR(s, "subida-02-cargado");

  // Stored whole: its row, with the page's digest, and its sealed file.
  const Json fila = s.invocar("lunvare_db_select", {{"sql", "SELECT local_path, size, content_sha256 FROM lunvare_documentos "
                                                            "WHERE agente_id = ?"},
                                                    {"params", Json::array({kAgente})}});
  ASSERT_TRUE(fila.is_array() && fila.size() == 1) << fila.dump();
  EXPECT_EQ(fila[0]["size"], kLimiteBytes);
  EXPECT_EQ(fila[0]["content_sha256"], huella);
  const std::string ruta = fila[0]["local_path"].get<std::string>();
  EXPECT_EQ(fs::path(ruta).parent_path(), programa->datos() / "documentos");
  EXPECT_EQ(fs::file_size(ruta), static_cast<std::uintmax_t>(kLimiteBytes + 36)) << "the envelope adds 36 bytes";

  // The progress the zone showed: the share sent, rising, then the sealed save.
  const Json progreso = m.progreso();
  ASSERT_TRUE(progreso.is_array() && !progreso.empty()) << progreso.dump();
  EXPECT_EQ(progreso.back(), "Guardando «Catálogo 2026.pdf» cifrado…") << progreso.dump();
  int ultimo = -1;
  for (const Json& p : progreso) {
    const std::string t = p.get<std::string>();
    if (!t.starts_with("Cargando «Catálogo 2026.pdf»: ")) continue;
    const int por_ciento = std::stoi(t.substr(t.rfind(' ', t.size() - 3) + 1));
    EXPECT_GE(por_ciento, ultimo) << progreso.dump();
    ultimo = por_ciento;
  }
  EXPECT_GE(ultimo, 0) << "no share sent was shown: " << progreso.dump();

  // The read, in the pieces the page's container client reads a file in (256 KiB each,
  // decoded into one array as they come, the page taking what waits between two),
  // clicked until its bytes are in the page.
  ASSERT_TRUE(m.fase("lectura")) << s.ultimo_error();
  ASSERT_TRUE(s.ejecutar(
      "window.__leido = null;"
      "const ruta = arguments[0];"
      "(async () => {"
      "  let destino = null, desde = 0;"
      "  do {"
      "    if (desde > 0) await new Promise((listo) => setTimeout(listo, 0));"
      "    const p = await window.__TL__.invocar('lunvare_fs_leer',"
      "                                          { contenedor: 'documentos', ruta, desde, largo: 262144 });"
      "    if (destino === null) destino = new Uint8Array(p.total);"
      "    desde += destino.subarray(desde).setFromBase64(p.bytes).written;"
      "  } while (desde < destino.length);"
      "  window.__destino = destino;"
      "  window.__leido = 'leído';"
      "})().catch((e) => { window.__leido = 'falló: ' + e; });"
      "return true;",
      Json::array({ruta})))
      << s.ultimo_error();
  const int durante_lectura = m.pulsar_hasta("return window.__leido !== null;", 120s);
  ASSERT_GE(durante_lectura, 0) << s.ultimo_error();
  ASSERT_TRUE(s.esperar_que("return window.__leido !== null;", 1ms)) << "the read did not end";
  ASSERT_TRUE(m.fase("despues")) << s.ultimo_error();
  ASSERT_EQ(s.ejecutar("return window.__leido;").value_or(Json()), "leído");
  // Its digest once the phase is over: the web view's digest holds the window itself.
  const auto leida = s.ejecutar_asincrono(
      "const listo = arguments[arguments.length - 1];"
      "crypto.subtle.digest('SHA-256', window.__destino).then((d) =>"
      "  listo(Array.from(new Uint8Array(d), (b) => b.toString(16).padStart(2, '0')).join('')));");
  EXPECT_EQ(leida.value_or(Json()), huella) << s.ultimo_error();

  // The idle window again, as before.
  ASSERT_TRUE(m.fase("reposo")) << s.ultimo_error();
  const std::size_t antes_del_final = m.huecos("reposo").size();
  for (int i = 0; i < kClicsEnReposo; ++i) ASSERT_TRUE(m.pulsar()) << s.ultimo_error();
  ASSERT_TRUE(s.esperar_que("return window.__cuadros.filter((c) => c[1] === 'reposo').length >= " +
                                std::to_string(antes_del_final + 60) + ";",
                            30s))
      << s.ultimo_error();

  // Judged against the idle window.
  const auto clics_en_reposo = m.demoras("reposo");
  const auto huecos_en_reposo = m.huecos("reposo");
  ASSERT_EQ(clics_en_reposo.size(), 2u * kClicsEnReposo);
  ASSERT_GE(huecos_en_reposo.size(), 100u);
  const std::int64_t clic_en_reposo = e2e::mediana(clics_en_reposo);
  const std::int64_t umbral = e2e::mediana(huecos_en_reposo) + kHolguraMs;
  const double quieta_en_reposo = e2e::parte_quieta(huecos_en_reposo, umbral);
  const std::int64_t parada_en_reposo = *std::max_element(huecos_en_reposo.begin(), huecos_en_reposo.end());
  for (const std::string fase : {"subida", "lectura"}) {
    const auto d = m.demoras(fase);
    ASSERT_GE(d.size(), 2u) << fase << ": too short to show anything";
    EXPECT_LE(e2e::mediana(d), clic_en_reposo + kHolguraMs)
        << fase << ": clicks " << ::testing::PrintToString(d) << "; on the idle window "
        << ::testing::PrintToString(clics_en_reposo);
    const auto h = m.huecos(fase);
    ASSERT_GE(h.size(), 2u) << fase;
    const double quieta = e2e::parte_quieta(h, umbral);
    const std::int64_t parada = *std::max_element(h.begin(), h.end());
    EXPECT_LE(quieta, quieta_en_reposo + kQuietudDeMas)
        << fase << ": frames more than " << umbral << " ms apart " << ::testing::PrintToString(h);
    EXPECT_LE(parada, 2 * parada_en_reposo + kParadaDeMasMs) << fase;
    std::printf("%s: %zu clicks, median %lld ms (idle: %lld ms); %zu frames, %.1f%% of the time in gaps over %lld ms "
                "(idle: %.1f%%), longest %lld ms (idle: %lld ms)\n",
                fase.c_str(), d.size(), static_cast<long long>(e2e::mediana(d)), static_cast<long long>(clic_en_reposo),
                h.size(), 100 * quieta, static_cast<long long>(umbral), 100 * quieta_en_reposo,
                static_cast<long long>(parada), static_cast<long long>(parada_en_reposo));
  }
  // Clicked an even or odd number of times: the window drew every change of theme.
  EXPECT_EQ(s.ejecutar("return document.documentElement.dataset.theme;").value_or(Json()),
            (2 * kClicsEnReposo + durante_subida + durante_lectura) % 2 == 0 ? "light" : "dark");
}

}  // namespace
