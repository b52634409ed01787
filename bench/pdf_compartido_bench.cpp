// The PDF reader on documents where many pages share one thing (tests/documentos/
// pdf_hostiles.h), beside pdftotext (Debian's poppler-utils), both run as whole
// processes: our `extraer` and `pdftotext`, the best of three runs of each, and their
// ratio (ours / pdftotext).
//
// First the pages that share one font dictionary, at three sizes: 2,000 pages x 20,000
// entries (0.8 MB), 5,000 x 50,000 (2 MB) and 10,000 x 100,000 (4 MB). The reader once
// read them in time proportional to pages x entries (13.8 s, 143 s and 707 s for files
// of that kind); the goal is the largest in well under a second and no slower than
// pdftotext. Then documents past the reader's bounds of work (pdf_objetos.h), where our
// figure is how long it takes to refuse them; the goal is a few seconds at most.
// pdftotext has no such bound: it is stopped after 60 s, shown as ">60000".
//
// Run by hand:  build/bench/bench_pdf_compartido [folder to keep the files in]
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <optional>
#include <string>
#include <vector>

#include "documentos/pdf_hostiles.h"
#include "documentos/pdf_lector.h"
#include "herramientas/carpeta_temporal.h"
#include "plataforma/proceso.h"

namespace {

namespace fs = std::filesystem;
using Reloj = std::chrono::steady_clock;

constexpr const char* kPdftotext = "/usr/bin/pdftotext";
constexpr const char* kTimeout = "/usr/bin/timeout";
constexpr int kCorteSegundos = 60;

// The best time of three runs of a program, in seconds, and its last exit code (124:
// stopped by `timeout`); nothing when it could not be started.
struct Corrida {
  double segundos = 1e9;
  int codigo = -1;
};
std::optional<Corrida> correr(const std::string& programa, const std::vector<std::string>& argumentos) {
  Corrida c;
  for (int vuelta = 0; vuelta < 3; ++vuelta) {
    plataforma::OpcionesProceso o;
    o.programa = programa;
    o.argumentos = argumentos;
    o.entrada_tubo = false;
    const auto t = Reloj::now();
    auto p = plataforma::Proceso::lanzar(o);
    if (!p) {
      std::fprintf(stderr, "%s\n", p.error().c_str());
      return std::nullopt;
    }
    auto fin = p->esperar();
    c.segundos = std::min(c.segundos, std::chrono::duration<double>(Reloj::now() - t).count());
    c.codigo = fin && fin->codigo ? *fin->codigo : -1;
    if (c.codigo == 124) break;  // once past the cut, twice more would say nothing new
  }
  return c;
}

// What our reader makes of the file: its text is right, or the start of its refusal.
std::string resultado(const std::string& bytes, const std::optional<std::string>& esperado) {
  auto r = extraccion::extraer_texto_pdf(plataforma::como_bytes(bytes));
  if (!r) return extraccion::mensaje_error(r.error()).substr(0, 72) + "…";
  if (!esperado) return "texto";
  return r->texto == *esperado ? "texto exacto" : "TEXTO DISTINTO";
}

}  // namespace

int main(int argc, char** argv) {
  fs::path carpeta;
  std::optional<herramientas::CarpetaTemporal> temporal;  // without a folder given
  if (argc < 2) {
    carpeta = temporal.emplace("tl-bench-pdf-compartido").ruta();
  } else {
    carpeta = argv[1];
    fs::create_directories(carpeta);
  }
  for (const char* p : {kPdftotext, kTimeout, TL_EXTRAER}) {
    if (!fs::exists(p)) {
      std::fprintf(stderr, "falta %s\n", p);
      return 1;
    }
  }

  struct Documento {
    std::string nombre;
    std::string bytes;
    std::optional<std::string> texto;  // the text it holds, when it is read
  };
  std::vector<Documento> documentos;
  for (auto [paginas, entradas] : {std::pair{2000, 20000}, std::pair{5000, 50000}, std::pair{10000, 100000}}) {
    documentos.push_back({"fuentes " + std::to_string(paginas) + " x " + std::to_string(entradas),
                          prueba_pdf::fuentes_compartidas(paginas, entradas),
                          prueba_pdf::texto_de_fuentes_compartidas(paginas)});
  }
  documentos.push_back({"formas 2000 x 10000", prueba_pdf::formas_compartidas(2000, 10000), std::nullopt});
  documentos.push_back({"alias 300000 x 1000", prueba_pdf::paginas_de_un_objeto(300000, 1000), std::nullopt});
  documentos.push_back({"mapas 4 x 64 MiB", prueba_pdf::mapas_grandes(4, 64u << 20), std::nullopt});

  std::printf("%-26s %9s %10s %12s %6s  %s\n", "documento", "bytes", "propio ms", "pdftotext ms", "razón",
              "lo que lee el propio");
  bool meta = true;
  for (std::size_t i = 0; i < documentos.size(); ++i) {
    const Documento& d = documentos[i];
    const fs::path ruta = carpeta / ("documento_" + std::to_string(i) + ".pdf");
    std::ofstream(ruta, std::ios::binary) << d.bytes;
    auto propio = correr(TL_EXTRAER, {ruta.string()});
    auto ajeno = correr(kTimeout, {std::to_string(kCorteSegundos), kPdftotext, ruta.string(),
                                   (carpeta / ("documento_" + std::to_string(i) + ".txt")).string()});
    if (!propio || !ajeno) return 1;
    const bool cortado = ajeno->codigo == 124;
    char suyo[32];
    if (cortado) std::snprintf(suyo, sizeof suyo, ">%d", kCorteSegundos * 1000);
    else std::snprintf(suyo, sizeof suyo, "%.1f", ajeno->segundos * 1e3);
    char razon[16] = "-";
    if (!cortado) std::snprintf(razon, sizeof razon, "%.2f", propio->segundos / ajeno->segundos);
    const std::string lee = resultado(d.bytes, d.texto);
    std::printf("%-26s %9zu %10.1f %12s %6s  %s\n", d.nombre.c_str(), d.bytes.size(), propio->segundos * 1e3, suyo,
                razon, lee.c_str());
    if (d.texto) meta = meta && lee == "texto exacto" && (cortado || propio->segundos <= ajeno->segundos);
    else meta = meta && propio->segundos < 5;
  }
  std::printf("meta (las fuentes compartidas leídas exactas y no más lento que pdftotext; los demás rechazados "
              "en menos de 5 s): %s\n",
              meta ? "cumplida" : "NO cumplida");
  return 0;
}
