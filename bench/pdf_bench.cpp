// The PDF reader beside `pdftotext -raw` (Debian's poppler-utils), both run as whole
// processes the same way: ours is `extraer` (tests/documentos/extraer.cpp: the
// program's extraction entry on one file, its text on stdout), pdftotext writes its
// text to stdout too, and both outputs are read through a pipe and thrown away. The
// documents are made by this program (several hundred pages of text in one and in two
// columns, Flate content streams, a TrueType font (WinAnsi) and a Type0 font
// (Identity-H) each with a ToUnicode map, and a few large pages) and, when the folder
// holds them, the printed documents of bench/pdf_bench_preparar.sh: about 300 pages of
// a known text set by LibreOffice and rewritten by Ghostscript, in two fonts, and set
// by a PostScript program through ps2pdf.
//
// For each file: one untimed run of each reader, whose text is held against the file's
// known text (herramientas/acuerdo_palabras.h: words, and adjacent word pairs, which
// also catch a wrong reading order), then interleaved rounds of one run of each
// (bench/rondas.h), printed as minimum, median and maximum of both and of their ratio
// (ours / pdftotext) pair by pair; then the same over all the files, round by round.
// Goal: a median ratio of at most 1 and our word agreement at least 0.99 on every file.
// Last, three 1 MB files made to be slow, where the goal is our refusal well under 1 s.
//
// Run by hand:  build/bench/bench_pdf [folder to keep the files in] [--rondas N]
//   with the printed documents:  bench/pdf_bench_preparar.sh F && build/bench/bench_pdf F
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <optional>
#include <sstream>
#include <string>
#include <unordered_map>
#include <vector>

#include "documentos/pdf_constructor.h"
#include "herramientas/acuerdo_palabras.h"
#include "herramientas/carpeta_temporal.h"
#include "plataforma/proceso.h"
#include "proceso_entero.h"
#include "rondas.h"

namespace {

using prueba_pdf::ConstructorPdf;
using prueba_pdf::Xref;

// Words of the generated text, in UTF-8; every character is in WinAnsi.
const std::vector<std::string> kPalabras = {
    "el", "la", "de", "que", "y", "en", "un", "una", "los", "las", "por", "con", "para",
    "se", "su", "al", "lo", "como", "más", "pero", "sus", "le", "ya", "o", "este", "sí",
    "porque", "esta", "entre", "cuando", "muy", "sin", "sobre", "también", "me", "hasta",
    "hay", "donde", "quien", "desde", "todo", "nos", "durante", "todos", "uno", "les", "ni",
    "contra", "otros", "ese", "eso", "ante", "ellos", "esto", "mí", "antes", "algunos",
    "qué", "unos", "yo", "otro", "otras", "otra", "él", "tanto", "esa", "estos", "mucho",
    "quienes", "nada", "muchos", "cual", "poco", "ella", "estar", "estas", "algunas", "algo",
    "nosotros", "pedido", "envío", "factura", "garantía", "atención", "horario", "lunes",
    "martes", "miércoles", "jueves", "viernes", "sábado", "domingo", "precio", "descuento",
    "tarjeta", "transferencia", "efectivo", "cuotas", "devolución", "cambio", "talle",
    "color", "stock", "depósito", "sucursal", "dirección", "teléfono", "correo", "consulta",
    "respuesta", "cliente", "producto", "servicio", "técnico", "instalación", "reparación",
    "presupuesto", "año", "mañana", "señor", "señora", "niño", "pequeño", "diseño",
    "¿cómo?", "¡gracias!", "acción", "información", "categoría", "electrónica", "música",
    "números", "código", "artículo", "página", "útil", "fácil", "difícil", "rápido",
    "económico", "€", "“entre", "comillas”", "100%", "$2.500", "24/7", "n.º", "agüero",
    "pingüino", "ñandú", "ómnibus", "último",
};

// WinAnsi bytes of the non-ASCII characters used above, and back to UTF-8.
const std::map<std::string, unsigned char> kWinAnsi = {
    {"á", 0xE1}, {"é", 0xE9}, {"í", 0xED}, {"ó", 0xF3}, {"ú", 0xFA}, {"ñ", 0xF1},
    {"ü", 0xFC}, {"¿", 0xBF}, {"¡", 0xA1}, {"€", 0x80}, {"“", 0x93}, {"”", 0x94}, {"º", 0xBA},
};

class Azar {
 public:
  explicit Azar(std::uint64_t semilla) : s_(semilla) {}
  std::uint64_t siguiente() {
    s_ = s_ * 6364136223846793005ull + 1442695040888963407ull;
    return s_ >> 33;
  }
  std::size_t hasta(std::size_t n) { return siguiente() % n; }

 private:
  std::uint64_t s_;
};

std::string linea(Azar& azar, std::size_t palabras) {
  std::string s;
  for (std::size_t i = 0; i < palabras; ++i) {
    if (i) s += ' ';
    s += kPalabras[azar.hasta(kPalabras.size())];
  }
  return s;
}

// The code points of UTF-8 text.
std::u32string puntos(const std::string& s) {
  std::u32string r;
  for (std::size_t i = 0; i < s.size();) {
    auto c = static_cast<unsigned char>(s[i]);
    int n = c < 0x80 ? 1 : c < 0xE0 ? 2 : c < 0xF0 ? 3 : 4;
    char32_t v = n == 1 ? c : c & (0xFF >> (n + 1));
    for (int k = 1; k < n; ++k) v = (v << 6) | (static_cast<unsigned char>(s[i + k]) & 0x3F);
    r.push_back(v);
    i += n;
  }
  return r;
}

// A literal string of WinAnsi bytes, escaped.
std::string literal_winansi(const std::string& utf8) {
  std::string r = "(";
  for (std::size_t i = 0; i < utf8.size();) {
    auto c = static_cast<unsigned char>(utf8[i]);
    std::size_t n = c < 0x80 ? 1 : c < 0xE0 ? 2 : c < 0xF0 ? 3 : 4;
    std::string ch = utf8.substr(i, n);
    i += n;
    unsigned char b = n == 1 ? c : kWinAnsi.at(ch);
    if (b == '(' || b == ')' || b == '\\') r += '\\';
    r += static_cast<char>(b);
  }
  return r + ")";
}

// A hex string of two-byte codes equal to the code points (all in the BMP).
std::string hex_identidad(const std::string& utf8) {
  std::string r = "<";
  char h[8];
  for (char32_t c : puntos(utf8)) {
    std::snprintf(h, sizeof h, "%04X", static_cast<unsigned>(c));
    r += h;
  }
  return r + ">";
}

std::string cmap_winansi() {
  std::string s = "/CIDInit /ProcSet findresource begin 12 dict begin begincmap\n"
                  "1 begincodespacerange <00> <FF> endcodespacerange\n"
                  "1 beginbfrange\n<20> <7E> <0020>\nendbfrange\n";
  s += std::to_string(kWinAnsi.size()) + " beginbfchar\n";
  char l[32];
  for (const auto& [ch, b] : kWinAnsi) {
    std::snprintf(l, sizeof l, "<%02X> <%04X>\n", b, static_cast<unsigned>(puntos(ch)[0]));
    s += l;
  }
  return s + "endbfchar\nendcmap CMapName currentdict /CMap defineresource pop end end\n";
}

std::string cmap_identidad() {
  return "/CIDInit /ProcSet findresource begin 12 dict begin begincmap\n"
         "1 begincodespacerange <0000> <FFFF> endcodespacerange\n"
         "2 beginbfrange\n<0020> <00FF> <0020>\n<2000> <20FF> <2000>\nendbfrange\n"
         "endcmap CMapName currentdict /CMap defineresource pop end end\n";
}

// The fonts every document shares: F1 TrueType WinAnsi, F2 Type0 Identity-H.
void fuentes(ConstructorPdf& c) {
  std::string anchos;
  for (int i = 32; i <= 255; ++i) anchos += "500 ";
  c.objeto(5, "<< /Font << /F1 6 0 R /F2 8 0 R >> >>")
      .objeto(6, "<< /Type /Font /Subtype /TrueType /BaseFont /BancoSans /FirstChar 32 "
                 "/LastChar 255 /Widths [" + anchos + "] /Encoding /WinAnsiEncoding /ToUnicode 7 0 R >>")
      .flujo(7, "", cmap_winansi())
      .objeto(8, "<< /Type /Font /Subtype /Type0 /BaseFont /BancoCID /Encoding /Identity-H "
                 "/DescendantFonts [9 0 R] /ToUnicode 10 0 R >>")
      .objeto(9, "<< /Type /Font /Subtype /CIDFontType2 /BaseFont /BancoCID /CIDSystemInfo "
                 "<< /Registry (Adobe) /Ordering (Identity) /Supplement 0 >> /DW 500 "
                 "/CIDToGIDMap /Identity >>")
      .flujo(10, "", cmap_identidad());
}

// A document whose pages are the given content streams on pages of the given size.
std::string documento(const std::vector<std::string>& contenidos, int ancho, int alto) {
  ConstructorPdf c;
  fuentes(c);
  std::string kids;
  std::uint64_t n = 100;
  for (const auto& contenido : contenidos) {
    kids += std::to_string(n) + " 0 R ";
    c.objeto(n, "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 " + std::to_string(ancho) + " " +
                    std::to_string(alto) + "] /Contents " + std::to_string(n + 1) + " 0 R >>");
    c.flujo(n + 1, "", contenido);
    n += 2;
  }
  c.objeto(1, "<< /Type /Catalog /Pages 2 0 R >>")
      .objeto(2, "<< /Type /Pages /Kids [" + kids + "] /Count " + std::to_string(contenidos.size()) +
                     " /Resources 5 0 R >>")
      .cerrar_seccion(Xref::Clasica, "/Root 1 0 R");
  return c.bytes();
}

// A document of `paginas` pages of the given size, each page's content made by `pagina`.
template <class Pagina>
std::string paginas_de(int paginas, int ancho, int alto, Pagina pagina) {
  std::vector<std::string> contenidos;
  for (int p = 0; p < paginas; ++p) contenidos.push_back(pagina());
  return documento(contenidos, ancho, alto);
}

// Each generator appends the text it draws, in reading order, to `conocido`.
std::string linea_conocida(Azar& azar, std::size_t palabras, std::string& conocido) {
  std::string l = linea(azar, palabras);
  conocido += l + "\n";
  return l;
}

std::string una_columna(Azar& azar, int paginas, std::string& conocido) {
  return paginas_de(paginas, 612, 792, [&] {
    std::string s = "BT /F1 10 Tf 60 760 Td\n";
    for (int l = 0; l < 55; ++l)
      s += literal_winansi(linea_conocida(azar, 8 + azar.hasta(5), conocido)) + " Tj 0 -13 Td\n";
    return s + "ET\n";
  });
}

std::string dos_columnas(Azar& azar, int paginas, std::string& conocido) {
  return paginas_de(paginas, 612, 792, [&] {
    std::string s = "BT /F2 8 Tf\n";
    for (int col = 0; col < 2; ++col) {
      for (int l = 0; l < 60; ++l) {
        s += "1 0 0 1 " + std::to_string(40 + 280 * col) + " " + std::to_string(760 - 12 * l) +
             " Tm " + hex_identidad(linea_conocida(azar, 5 + azar.hasta(3), conocido)) + " Tj\n";
      }
    }
    return s + "ET\n";
  });
}

std::string paginas_grandes(Azar& azar, int paginas, std::string& conocido) {
  return paginas_de(paginas, 2400, 3400, [&] {
    std::string s = "BT /F1 6 Tf 40 3300 Td\n";
    for (int l = 0; l < 400; ++l) {
      // TJ arrays with small kerning inside the text, which neither reader spaces.
      std::string a = linea(azar, 20), b = linea(azar, 20);
      conocido += a + " " + b + "\n";
      s += "[" + literal_winansi(a) + " -20 " + literal_winansi(" " + b) + "] TJ 0 -8 Td\n";
    }
    return s + "ET\n";
  });
}

// One run of a reader as a whole process, in seconds; `texto` keeps what it printed.
// A run that fails or is cut at `limite` ends the bench, unless `cortada` is given: it
// then says whether the run was cut, and the exit status is the caller's business.
double correr(const std::string& programa, const std::vector<std::string>& argumentos, std::string* texto = nullptr,
              std::optional<std::chrono::milliseconds> limite = std::nullopt, bool* cortada = nullptr) {
  plataforma::OpcionesProceso o;
  o.programa = programa;
  o.argumentos = argumentos;
  auto c = banco::correr_entero(o, texto != nullptr, limite);
  if (!c) {
    std::fprintf(stderr, "%s\n", c.error().c_str());
    std::exit(1);
  }
  if (cortada) *cortada = c->cortada;
  if (!c->cortada && c->codigo != 0 && !cortada) {
    std::fprintf(stderr, "%s %s salió con %d: %s\n", programa.c_str(), argumentos.back().c_str(),
                 c->codigo.value_or(-1), c->errores.c_str());
    std::exit(1);
  }
  if (texto) *texto = std::move(c->salida);
  return c->segundos;
}

}  // namespace

int main(int argc, char** argv) {
  namespace fs = std::filesystem;
  fs::path carpeta;
  std::optional<herramientas::CarpetaTemporal> temporal;  // without a folder given
  int rondas_por_archivo = 7;
  std::vector<std::string> posicionales;
  for (int i = 1; i < argc; ++i) {
    const std::string a = argv[i];
    if (a == "--rondas" && i + 1 < argc) rondas_por_archivo = std::max(1, std::atoi(argv[++i]));
    else posicionales.push_back(a);
  }
  if (posicionales.empty()) {
    carpeta = temporal.emplace("tl-bench-pdf").ruta();
  } else {
    carpeta = posicionales.front();
    fs::create_directories(carpeta);
  }
  const char* pdftotext = "/usr/bin/pdftotext";
  for (const char* p : {pdftotext, TL_EXTRAER}) {
    if (!fs::exists(p)) {
      std::fprintf(stderr, "falta %s%s\n", p, p == pdftotext ? " (paquete poppler-utils)" : "");
      return 1;
    }
  }

  // Each file with its known text; the generated ones are written to the folder.
  struct Archivo {
    std::string nombre;
    std::string conocido;
  };
  std::vector<Archivo> archivos;
  {
    Azar azar(20261216);
    auto generar = [&](std::string nombre, auto generador, int paginas) {
      Archivo a{std::move(nombre), {}};
      std::ofstream(carpeta / a.nombre, std::ios::binary) << generador(azar, paginas, a.conocido);
      archivos.push_back(std::move(a));
    };
    generar("una_columna.pdf", una_columna, 300);
    generar("dos_columnas.pdf", dos_columnas, 300);
    generar("paginas_grandes.pdf", paginas_grandes, 6);
  }
  const fs::path impreso = carpeta / "impreso.txt";
  if (fs::exists(impreso)) {
    const std::string conocido = herramientas::leer_todo(impreso);
    for (const char* n : {"libreoffice_gs_dejavu.pdf", "libreoffice_gs_c059.pdf", "ps2pdf_times.pdf"}) {
      if (fs::exists(carpeta / n)) archivos.push_back({n, conocido});
    }
  } else {
    std::printf("(sin documentos impresos en %s: bench/pdf_bench_preparar.sh %s los hace)\n", carpeta.c_str(),
                carpeta.c_str());
  }
  std::printf("Cada lector como proceso entero (el propio por %s), su texto por la salida estándar; "
              "%d rondas alternadas por archivo tras una sin medir\n\n",
              fs::path(TL_EXTRAER).filename().c_str(), rondas_por_archivo);

  struct Fidelidad {
    std::string nombre;
    std::uintmax_t bytes;
    herramientas::Acuerdo propio, suyo;
  };
  std::vector<Fidelidad> fidelidades;
  rondas::Pares total;
  std::vector<double> total_propio(static_cast<std::size_t>(rondas_por_archivo)),
      total_suyo(static_cast<std::size_t>(rondas_por_archivo));
  bool meta = true;
  for (const auto& [nombre, conocido] : archivos) {
    const std::string ruta = (carpeta / nombre).string();
    // The untimed first run of each reader gives the text its agreement is measured on.
    std::string texto, suyo;
    (void)correr(TL_EXTRAER, {ruta}, &texto);
    (void)correr(pdftotext, {"-raw", ruta, "-"}, &suyo);
    const rondas::Pares p = rondas::alternar(
        rondas_por_archivo, [&] { return correr(TL_EXTRAER, {ruta}) * 1e3; },
        [&] { return correr(pdftotext, {"-raw", ruta, "-"}) * 1e3; }, 0);
    for (std::size_t i = 0; i < p.rondas(); ++i) {
      total_propio[i] += p.propios()[i];
      total_suyo[i] += p.referencias()[i];
    }
    fidelidades.push_back({nombre, fs::file_size(ruta), herramientas::acuerdo(texto, conocido),
                           herramientas::acuerdo(suyo, conocido)});
    const bool esta = p.cociente().mediana <= 1 && fidelidades.back().propio.palabras >= 0.99;
    meta = meta && esta;
    rondas::imprimir(nombre, "propio", "pdftotext -raw", p, "ms", 1, esta ? "" : "(meta NO cumplida)");
    std::printf("\n");
  }
  for (std::size_t i = 0; i < total_propio.size(); ++i) total.anotar(total_propio[i], total_suyo[i]);
  rondas::imprimir("todos los archivos, ronda por ronda", "propio", "pdftotext -raw", total, "ms", 1);

  std::printf("\n%-26s %9s   %-17s %-17s\n", "", "", "propio vs texto", "pdftotext vs texto");
  std::printf("%-26s %9s %8s %8s %8s %8s\n", "archivo", "bytes", "palabras", "pares", "palabras", "pares");
  for (const auto& f : fidelidades)
    std::printf("%-26s %9ju %8.4f %8.4f %8.4f %8.4f\n", f.nombre.c_str(), f.bytes, f.propio.palabras, f.propio.pares,
                f.suyo.palabras, f.suyo.pares);
  std::printf("meta (mediana del cociente <= 1 y palabras propias >= 0.99 en cada archivo): %s\n\n",
              meta ? "cumplida" : "NO cumplida");

  // Files made to be slow, 1 MB each: both readers as processes; the goal is our
  // refusal well under 1 s. pdftotext has no bound of its own: it is stopped after 60 s.
  const std::pair<const char*, const char*> hostiles[] = {
      {"sin endstream", " 0 obj << /Length 999999 >> stream\nxxxx\n"},
      {"<< sin cerrar", " 0 obj << /Type /Page "},
      {"( sin cerrar", " 0 obj ( "},
  };
  constexpr std::chrono::seconds kCorte{60};
  for (const auto& [nombre, unidad] : hostiles) {
    std::string bytes = "%PDF-1.7\n";
    for (int k = 1; bytes.size() < (1u << 20); ++k) bytes += std::to_string(k) + unidad;
    const std::string ruta = (carpeta / "hostil.pdf").string();
    std::ofstream(ruta, std::ios::binary) << bytes;
    bool cortado = false, alguno = false;
    const rondas::Pares p = rondas::alternar(
        std::min(rondas_por_archivo, 5),
        [&] { return correr(TL_EXTRAER, {ruta}, nullptr, std::nullopt, &cortado) * 1e3; },
        [&] {
          const double ms = correr(pdftotext, {"-raw", ruta, "-"}, nullptr, kCorte, &cortado) * 1e3;
          alguno = alguno || cortado;
          return ms;
        },
        0);
    rondas::imprimir(std::string("1 MB ") + nombre, "propio", alguno ? "pdftotext (cortado a 60 s)" : "pdftotext",
                     p, "ms", 1, "(meta: propio muy por debajo de 1 s)");
    std::printf("\n");
  }
  return 0;
}
