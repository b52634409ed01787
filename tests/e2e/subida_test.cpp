// A document of the largest size the uploader takes (25 MiB), dropped on the documents
// zone in the real window and read back through the file command as the page's
// container client reads it, while the window is clicked and its frames are counted.
// Neither the save nor the read may hold the window: the clicks that come meanwhile
// reach the page, by their median, within 100 ms of the idle window's, and the frames
// stand still (more than 100 ms past the idle window's usual frame) for no more than
// 25% of the time beyond the idle window's share, nor ever longer than twice the idle
// window's longest stop and 150 ms (demoras.h). The idle window is measured before and
// after, on the same button and the same frames, so that what the file adds is what is
// judged and not how busy the machine is. A machine whose load changes (the other
// suites beside this one start and end) may still slow one phase and not the idle
// window around it: a try whose figures miss is made again with a new file, up to three
// times, and the figures of every try are shown. Work that holds the window misses in
// every try. The zone shows the upload's progress meanwhile.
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

  /** How many frames the page has drawn since the measure began. */
  std::size_t cuadros() {
    const Json n = s_.ejecutar("return window.__cuadros.length;").value_or(Json(0));
    return n.is_number() ? n.get<std::size_t>() : 0;
  }

  /** How many clicks were sent. */
  std::size_t pulsados() const { return enviados_.size(); }

 private:
  e2e::Sesion& s_;
  std::optional<std::string> boton_;
  std::vector<std::int64_t> enviados_;
};

constexpr int kIntentos = 3;

// What the measure of one try found: whether every figure was within its bound, and the
// figures beside the idle window's.
struct Veredicto {
  bool dentro = true;
  std::string cifras;
};

// The name of the file of try `k` (from 1): each try uploads bytes of its own, which the
// page would otherwise take for the same document again.
std::string nombre_del_intento(int k) {
  return k == 1 ? "Catálogo 2026.pdf" : "Catálogo 2026 (" + std::to_string(k) + ").pdf";
}

// Try `k`: the idle window, a new file uploaded, stored whole and read back, the idle
// window again; `v` gets the judgment of the clicks and frames against the idle window.
void un_intento(e2e::Sesion& s, Medicion& m, const fs::path& datos, int k, Veredicto& v) {
  const std::string sufijo = "-" + std::to_string(k);
  const std::string reposo = "reposo" + sufijo;
  const std::string nombre = nombre_del_intento(k);

  // The file, made in the page before anything is measured: a PDF header and random
  // bytes after it, with its SHA-256.
  ASSERT_TRUE(m.fase("antes")) << s.ultimo_error();
  const auto hecho = s.ejecutar_asincrono(
      "const listo = arguments[arguments.length - 1];"
      "const bytes = new Uint8Array(arguments[0]);"
      "bytes.set(new TextEncoder().encode('%PDF-1.4\\n'));"
      "for (let i = 16; i < bytes.length; i += 65536) crypto.getRandomValues(bytes.subarray(i, Math.min(i + 65536, bytes.length)));"
      "window.__archivo = new File([bytes], arguments[1], { type: 'application/pdf' });"
      "crypto.subtle.digest('SHA-256', bytes).then((d) => {"
      "  window.__huella = Array.from(new Uint8Array(d), (b) => b.toString(16).padStart(2, '0')).join('');"
      "  listo(window.__huella);"
      "});",
      Json::array({kLimiteBytes, nombre}));
  ASSERT_TRUE(hecho && hecho->is_string()) << s.ultimo_error();
  const std::string huella = hecho->get<std::string>();
  const Json antes = s.ejecutar("return [window.__avisos.length, window.__progreso.length];").value_or(Json());
  ASSERT_TRUE(antes.is_array() && antes.size() == 2) << s.ultimo_error();

  // The idle window: eight clicks (the theme comes back where it was) and a second of
  // its frames or more, so that a busy machine shows its own delays here as well.
  ASSERT_TRUE(m.fase(reposo)) << s.ultimo_error();
  const std::size_t cuadros_antes = m.cuadros();
  for (int i = 0; i < kClicsEnReposo; ++i) ASSERT_TRUE(m.pulsar()) << s.ultimo_error();
  ASSERT_TRUE(s.esperar_que("return window.__cuadros.length >= " + std::to_string(cuadros_antes + 60) + ";"))
      << s.ultimo_error();

  // The upload: dropped as a person's drag leaves it, and clicked until the zone takes
  // drops and picks again (its batch is over).
  ASSERT_TRUE(m.fase("subida" + sufijo)) << s.ultimo_error();
  ASSERT_TRUE(s.ejecutar("const dt = new DataTransfer(); dt.items.add(window.__archivo);"
                         "const zona = document.querySelector('[data-testid=\"zona-carga\"]');"
                         "zona.dispatchEvent(new DragEvent('dragover', {bubbles: true, cancelable: true, dataTransfer: dt}));"
                         "zona.dispatchEvent(new DragEvent('drop', {bubbles: true, cancelable: true, dataTransfer: dt}));"
                         "return true;"))
      << s.ultimo_error();
  ASSERT_TRUE(s.esperar("[data-testid='zona-carga-progreso']", 10s)) << s.ultimo_error();
  if (k == 1) {
    // The driver's screenshot makes the page draw a second of frames of its own: they
    // are left out of what is judged.
    ASSERT_TRUE(m.fase("captura")) << s.ultimo_error();
    CAPTURAR(s, "subida-01-progreso");
    ASSERT_TRUE(m.fase("subida" + sufijo)) << s.ultimo_error();
  }
  const std::string subida_hecha = "return !document.querySelector('[data-testid=\"zona-carga-elegir\"]').disabled;";
  ASSERT_GE(m.pulsar_hasta(subida_hecha, 120s), 0) << s.ultimo_error();
  ASSERT_TRUE(s.esperar_que(subida_hecha, 1ms)) << "the upload did not end";
  ASSERT_TRUE(m.fase("despues")) << s.ultimo_error();
  EXPECT_FALSE(s.buscar("[data-testid='zona-carga-progreso']"));
  if (k == 1) {
    CAPTURAR(s, "subida-02-cargado");
  }

  // Stored whole: its row, with the page's digest, and its sealed file.
  const Json fila = s.invocar("lunvare_db_select", {{"sql", "SELECT name, local_path, size, embedding_status "
                                                            "FROM lunvare_documentos WHERE agente_id = ? AND content_sha256 = ?"},
                                                    {"params", Json::array({kAgente, huella})}});
  ASSERT_TRUE(fila.is_array() && fila.size() == 1) << fila.dump();
  EXPECT_EQ(fila[0]["name"], nombre);
  EXPECT_EQ(fila[0]["size"], kLimiteBytes);
  const std::string ruta = fila[0]["local_path"].get<std::string>();
  EXPECT_EQ(fs::path(ruta).parent_path(), datos / "documentos");
  EXPECT_EQ(fs::file_size(ruta), static_cast<std::uintmax_t>(kLimiteBytes + 36)) << "the envelope adds 36 bytes";

  // Its notice, that it is queued for indexing: shown unless the indexer was done with
  // it (these bytes are no readable PDF) before the page had its answer, the notice then
  // no longer true.
  const Json avisos = s.ejecutar("return window.__avisos.slice(arguments[0]);", Json::array({antes[0]})).value_or(Json());
  const std::string encolado = "«" + nombre + "» se cargó y está en cola de indexado.";
  const bool avisado = avisos.is_array() && std::find(avisos.begin(), avisos.end(), Json(encolado)) != avisos.end();
  EXPECT_TRUE(avisado || fila[0]["embedding_status"] != "pending") << avisos.dump() << " " << fila.dump();

  // The progress the zone showed: the share sent, rising, then the sealed save.
  const Json progreso = s.ejecutar("return window.__progreso.slice(arguments[0]);", Json::array({antes[1]})).value_or(Json());
  ASSERT_TRUE(progreso.is_array() && !progreso.empty()) << progreso.dump();
  EXPECT_EQ(progreso.back(), "Guardando «" + nombre + "» cifrado…") << progreso.dump();
  int ultimo = -1;
  for (const Json& p : progreso) {
    const std::string t = p.get<std::string>();
    if (!t.starts_with("Cargando «" + nombre + "»: ")) continue;
    const int por_ciento = std::stoi(t.substr(t.rfind(' ', t.size() - 3) + 1));
    EXPECT_GE(por_ciento, ultimo) << progreso.dump();
    ultimo = por_ciento;
  }
  EXPECT_GE(ultimo, 0) << "no share sent was shown: " << progreso.dump();

  // The read, in the pieces the page's container client reads a file in (256 KiB each,
  // decoded into one array as they come, the page taking what waits between two),
  // clicked until its bytes are in the page.
  ASSERT_TRUE(m.fase("lectura" + sufijo)) << s.ultimo_error();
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
  ASSERT_GE(m.pulsar_hasta("return window.__leido !== null;", 120s), 0) << s.ultimo_error();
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
  ASSERT_TRUE(m.fase(reposo)) << s.ultimo_error();
  const std::size_t antes_del_final = m.huecos(reposo).size();
  for (int i = 0; i < kClicsEnReposo; ++i) ASSERT_TRUE(m.pulsar()) << s.ultimo_error();
  ASSERT_TRUE(s.esperar_que("return window.__cuadros.filter((c) => c[1] === " + Json(reposo).dump() + ").length >= " +
                                std::to_string(antes_del_final + 60) + ";",
                            30s))
      << s.ultimo_error();

  // Judged against the idle window.
  const auto clics_en_reposo = m.demoras(reposo);
  const auto huecos_en_reposo = m.huecos(reposo);
  ASSERT_EQ(clics_en_reposo.size(), 2u * kClicsEnReposo) << "a click was lost or seen twice";
  ASSERT_GE(huecos_en_reposo.size(), 100u);
  const std::int64_t clic_en_reposo = e2e::mediana(clics_en_reposo);
  const std::int64_t umbral = e2e::mediana(huecos_en_reposo) + kHolguraMs;
  const double quieta_en_reposo = e2e::parte_quieta(huecos_en_reposo, umbral);
  const std::int64_t parada_en_reposo = *std::max_element(huecos_en_reposo.begin(), huecos_en_reposo.end());
  for (const std::string fase : {"subida", "lectura"}) {
    const auto d = m.demoras(fase + sufijo);
    ASSERT_GE(d.size(), 2u) << fase << ": too short to show anything";
    const auto h = m.huecos(fase + sufijo);
    ASSERT_GE(h.size(), 2u) << fase;
    const std::int64_t clic = e2e::mediana(d);
    const double quieta = e2e::parte_quieta(h, umbral);
    const std::int64_t parada = *std::max_element(h.begin(), h.end());
    const bool dentro = clic <= clic_en_reposo + kHolguraMs && quieta <= quieta_en_reposo + kQuietudDeMas &&
                        parada <= 2 * parada_en_reposo + kParadaDeMasMs;
    v.dentro = v.dentro && dentro;
    char linea[400];
    std::snprintf(linea, sizeof linea,
                  "try %d, %s%s: %zu clicks, median %lld ms (idle: %lld ms); %zu frames, %.1f%% of the time in gaps "
                  "over %lld ms (idle: %.1f%%), longest %lld ms (idle: %lld ms)\n",
                  k, fase.c_str(), dentro ? "" : " (missed)", d.size(), static_cast<long long>(clic),
                  static_cast<long long>(clic_en_reposo), h.size(), 100 * quieta, static_cast<long long>(umbral),
                  100 * quieta_en_reposo, static_cast<long long>(parada), static_cast<long long>(parada_en_reposo));
    v.cifras += linea;
  }
}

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
  const Json tema = s.ejecutar("return document.documentElement.dataset.theme;").value_or(Json());
  ASSERT_TRUE(tema == "light" || tema == "dark") << tema.dump();

  Medicion m(s);
  ASSERT_TRUE(m.preparar()) << s.ultimo_error();
  std::string cifras;
  bool dentro = false;
  for (int k = 1; k <= kIntentos && !dentro; ++k) {
    Veredicto v;
    ASSERT_NO_FATAL_FAILURE(un_intento(s, m, programa->datos(), k, v));
    std::fputs(v.cifras.c_str(), stdout);
    cifras += v.cifras;
    dentro = v.dentro;
  }
  EXPECT_TRUE(dentro) << "the window was held in every try:\n" << cifras;
  // Clicked an even or odd number of times: the window drew every change of theme.
  const bool vuelto = m.pulsados() % 2 == 0;
  EXPECT_EQ(s.ejecutar("return document.documentElement.dataset.theme;").value_or(Json()),
            vuelto ? tema : Json(tema == "light" ? "dark" : "light"));
}

}  // namespace
