// The PDF reader on documents where many pages share one thing (tests/documentos/
// pdf_hostiles.h), beside pdftotext (Debian's poppler-utils), both run as whole
// processes the same way (bench/proceso_entero.h): our `extraer` and `pdftotext`, each
// printing its text on stdout, read through a pipe and thrown away. After one untimed
// run of each, interleaved rounds of one run of each (bench/rondas.h), printed as
// minimum, median and maximum of both and of their ratio (ours / pdftotext) pair by
// pair.
//
// First the pages that share one font dictionary, at three sizes: 2,000 pages x 20,000
// entries (0.8 MB), 5,000 x 50,000 (2 MB) and 10,000 x 100,000 (4 MB). The reader once
// read them in time proportional to pages x entries (13.8 s, 143 s and 707 s for files
// of that kind); the goal is the largest in well under a second and no slower than
// pdftotext. Then documents past the reader's bounds of work (pdf_objetos.h), where our
// figure is how long it takes to refuse them; the goal is a few seconds at most.
// pdftotext has no such bound: a run is stopped after 60 s, shown as ">60000 ms", and
// a document where its untimed run was stopped runs only ours in its rounds.
//
// Run by hand:  build/bench/bench_pdf_compartido [folder to keep the files in] [--rondas N]
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <optional>
#include <string>
#include <vector>

#include "documentos/pdf_hostiles.h"
#include "documentos/pdf_lector.h"
#include "herramientas/carpeta_temporal.h"
#include "plataforma/proceso.h"
#include "proceso_entero.h"
#include "rondas.h"

namespace {

namespace fs = std::filesystem;

constexpr const char* kPdftotext = "/usr/bin/pdftotext";
constexpr int kCorteSegundos = 60;

// One run of a program as a whole process, its output thrown away, cut at the bound.
banco::Corrida correr(const std::string& programa, const std::vector<std::string>& argumentos) {
  plataforma::OpcionesProceso o;
  o.programa = programa;
  o.argumentos = argumentos;
  auto c = banco::correr_entero(o, false, std::chrono::seconds(kCorteSegundos));
  if (!c) {
    std::fprintf(stderr, "%s\n", c.error().c_str());
    std::exit(1);
  }
  return *c;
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
  int rondas_por_documento = 5;
  std::vector<std::string> posicionales;
  for (int i = 1; i < argc; ++i) {
    const std::string a = argv[i];
    if (a == "--rondas" && i + 1 < argc) rondas_por_documento = std::max(1, std::atoi(argv[++i]));
    else posicionales.push_back(a);
  }
  if (posicionales.empty()) {
    carpeta = temporal.emplace("tl-bench-pdf-compartido").ruta();
  } else {
    carpeta = posicionales.front();
    fs::create_directories(carpeta);
  }
  for (const char* p : {kPdftotext, TL_EXTRAER}) {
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

  std::printf("Cada lector como proceso entero, %d rondas alternadas por documento tras una sin medir; "
              "pdftotext se corta a los %d s\n\n",
              rondas_por_documento, kCorteSegundos);
  bool meta = true;
  for (std::size_t i = 0; i < documentos.size(); ++i) {
    const Documento& d = documentos[i];
    const std::string ruta = (carpeta / ("documento_" + std::to_string(i) + ".pdf")).string();
    std::ofstream(ruta, std::ios::binary) << d.bytes;
    const std::vector<std::string> suyos = {ruta, "-"};
    // The untimed first run of each; a pdftotext cut there is cut in every round, and
    // its rounds would say nothing new: only ours run then.
    (void)correr(TL_EXTRAER, {ruta});
    const bool cortado = correr(kPdftotext, suyos).cortada;
    rondas::Pares p;
    std::vector<double> solo;
    for (int r = 0; r < rondas_por_documento; ++r) {
      if (cortado) {
        solo.push_back(correr(TL_EXTRAER, {ruta}).segundos * 1e3);
        continue;
      }
      double propio = 0, suyo = 0;
      rondas::en_su_orden(
          r, [&] { propio = correr(TL_EXTRAER, {ruta}).segundos; }, [&] { suyo = correr(kPdftotext, suyos).segundos; });
      p.anotar(propio * 1e3, suyo * 1e3);
    }
    const std::string lee = resultado(d.bytes, d.texto);
    const std::string titulo = d.nombre + " (" + std::to_string(d.bytes.size()) + " bytes)";
    if (cortado) {
      rondas::encabezado(titulo + ", " + std::to_string(solo.size()) + " rondas");
      rondas::fila("propio", rondas::resumir(solo), "ms", 1);
      std::printf("  %s %s %s %s   (cortado en la corrida sin medir; sin rondas)\n",
                  rondas::a_lo_ancho("pdftotext", rondas::kAnchoNombre).c_str(),
                  rondas::a_lo_ancho("—", rondas::kAnchoCifra, true).c_str(),
                  rondas::a_lo_ancho(">" + std::to_string(kCorteSegundos * 1000) + " ms", rondas::kAnchoCifra, true).c_str(),
                  rondas::a_lo_ancho("—", rondas::kAnchoCifra, true).c_str());
    } else {
      rondas::imprimir(titulo, "propio", "pdftotext", p, "ms", 1);
    }
    std::printf("  lo que lee el propio: %s\n\n", lee.c_str());
    const double propio_ms = cortado ? rondas::resumir(solo).mediana : p.propio().mediana;
    if (d.texto) meta = meta && lee == "texto exacto" && (cortado || p.cociente().mediana <= 1);
    else meta = meta && propio_ms < 5000;
  }
  std::printf("meta (las fuentes compartidas leídas exactas y no más lento que pdftotext; los demás rechazados "
              "en menos de 5 s): %s\n",
              meta ? "cumplida" : "NO cumplida");
  return 0;
}
