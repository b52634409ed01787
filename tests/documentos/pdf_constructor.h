// A small PDF builder for tests: documents made in memory, object by object, with the
// stream forms the reader must cope with (Flate or stored data; direct, indirect,
// wrong or missing `Length`; LF, CR LF, CR or nothing before "endstream"), object
// streams, classic xref tables or XRef streams, and incremental updates appended as
// further sections. Beside these, tests/documentos/impresos holds a few small files
// printed by real producers (LibreOffice, Ghostscript, ps2pdf), with the script that
// remakes them.
#pragma once

#include <zlib.h>

#include <algorithm>
#include <cstdint>
#include <map>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace prueba_pdf {

// zlib (RFC 1950) compression of `datos`.
inline std::string comprimir(std::string_view datos, int nivel = Z_BEST_COMPRESSION) {
  uLongf largo = compressBound(static_cast<uLong>(datos.size()));
  std::string salida(largo, '\0');
  if (compress2(reinterpret_cast<Bytef*>(salida.data()), &largo,
                reinterpret_cast<const Bytef*>(datos.data()), static_cast<uLong>(datos.size()),
                nivel) != Z_OK) {
    throw std::runtime_error("compress2");
  }
  salida.resize(largo);
  return salida;
}

// A zlib stream that inflates to `bytes` zero bytes, made without holding them all.
inline std::string ceros_comprimidos(std::size_t bytes) {
  z_stream zs{};
  deflateInit(&zs, Z_BEST_COMPRESSION);
  std::string ceros(1 << 20, '\0');
  std::string salida;
  std::string trozo(1 << 16, '\0');
  std::size_t quedan = bytes;
  for (;;) {
    std::size_t ahora = std::min(quedan, ceros.size());
    zs.next_in = reinterpret_cast<Bytef*>(ceros.data());
    zs.avail_in = static_cast<uInt>(ahora);
    quedan -= ahora;
    int modo = quedan == 0 ? Z_FINISH : Z_NO_FLUSH;
    int r;
    do {
      zs.next_out = reinterpret_cast<Bytef*>(trozo.data());
      zs.avail_out = static_cast<uInt>(trozo.size());
      r = deflate(&zs, modo);
      salida.append(trozo.data(), trozo.size() - zs.avail_out);
    } while (zs.avail_out == 0 || (modo == Z_FINISH && r != Z_STREAM_END));
    if (quedan == 0) break;
  }
  deflateEnd(&zs);
  return salida;
}

enum class Largo { Directo, Indirecto, Erroneo, Ausente };
enum class Fin { LF, CRLF, CR, Nada };
enum class Xref { Clasica, Flujo, Ninguna };

struct OpcionesFlujo {
  bool flate = true;
  Largo largo = Largo::Directo;
  Fin fin = Fin::LF;
  // The object that holds the length when `largo` is `Indirecto`.
  std::uint64_t objeto_largo = 0;
};

class ConstructorPdf {
 public:
  explicit ConstructorPdf(std::string_view version = "1.7") {
    bytes_ = "%PDF-" + std::string(version) + "\n%\xE2\xE3\xCF\xD3\n";
  }

  // "N 0 obj <valor> endobj"
  ConstructorPdf& objeto(std::uint64_t n, std::string_view valor) {
    empezar(n);
    bytes_ += valor;
    bytes_ += "\nendobj\n";
    return *this;
  }

  // A stream object. `dic` holds the entries besides `Length` and `Filter`, without
  // the "<<" ">>".
  ConstructorPdf& flujo(std::uint64_t n, std::string_view dic, std::string_view datos,
                        OpcionesFlujo o = {}) {
    std::string cuerpo = o.flate ? comprimir(datos) : std::string(datos);
    std::string entradas(dic);
    if (o.flate) entradas += " /Filter /FlateDecode";
    switch (o.largo) {
      case Largo::Directo: entradas += " /Length " + std::to_string(cuerpo.size()); break;
      case Largo::Indirecto: entradas += " /Length " + std::to_string(o.objeto_largo) + " 0 R"; break;
      case Largo::Erroneo: entradas += " /Length " + std::to_string(cuerpo.size() + 7); break;
      case Largo::Ausente: break;
    }
    empezar(n);
    bytes_ += "<<" + entradas + " >>\nstream\n";
    bytes_ += cuerpo;
    static constexpr std::string_view kFines[] = {"\n", "\r\n", "\r", ""};
    bytes_ += kFines[static_cast<int>(o.fin)];
    bytes_ += "endstream\nendobj\n";
    if (o.largo == Largo::Indirecto) objeto(o.objeto_largo, std::to_string(cuerpo.size()));
    return *this;
  }

  // An object stream holding `objetos` (number, text), Flate-compressed.
  ConstructorPdf& flujo_de_objetos(std::uint64_t n,
                                   const std::vector<std::pair<std::uint64_t, std::string>>& objetos,
                                   bool flate = true) {
    std::string cabecera, cuerpo;
    for (std::size_t i = 0; i < objetos.size(); ++i) {
      cabecera += std::to_string(objetos[i].first) + " " + std::to_string(cuerpo.size()) + " ";
      cuerpo += objetos[i].second + "\n";
      comprimidos_[objetos[i].first] = {n, i};
    }
    std::string dic = "/Type /ObjStm /N " + std::to_string(objetos.size()) + " /First " +
                      std::to_string(cabecera.size());
    OpcionesFlujo o;
    o.flate = flate;
    return flujo(n, dic, cabecera + cuerpo, o);
  }

  // Ends the current section with its cross-reference data and trailer; the next
  // objects form an incremental update. `trailer` holds the entries besides `Size`
  // and `Prev` (for a classic xref) or the XRef stream's `Type`, `W`, `Index`.
  ConstructorPdf& cerrar_seccion(Xref modo, std::string_view trailer,
                                 std::uint64_t objeto_xref = 0) {
    std::uint64_t tamano = maximo_ + 1;
    if (modo == Xref::Flujo) tamano = std::max(tamano, objeto_xref + 1);
    std::string previo = ultimo_xref_ ? " /Prev " + std::to_string(*ultimo_xref_) : "";
    if (modo == Xref::Clasica) {
      std::size_t inicio = bytes_.size();
      bytes_ += "xref\n";
      if (!ultimo_xref_) bytes_ += "0 1\n0000000000 65535 f\r\n";
      for (const auto& [n, pos] : seccion_) {
        bytes_ += std::to_string(n) + " 1\n" + diez(pos) + " 00000 n\r\n";
      }
      bytes_ += "trailer\n<< /Size " + std::to_string(tamano) + previo + " " +
                std::string(trailer) + " >>\nstartxref\n" + std::to_string(inicio) + "\n%%EOF\n";
      ultimo_xref_ = inicio;
    } else if (modo == Xref::Flujo) {
      // Type 0 free, 1 in the file (offset), 2 in an object stream (stream, index).
      std::string filas;
      std::size_t inicio = bytes_.size();
      auto fila = [&](int tipo, std::uint64_t a, std::uint64_t b) {
        filas.push_back(static_cast<char>(tipo));
        for (int k = 3; k >= 0; --k) filas.push_back(static_cast<char>((a >> (8 * k)) & 0xFF));
        filas.push_back(static_cast<char>((b >> 8) & 0xFF));
        filas.push_back(static_cast<char>(b & 0xFF));
      };
      for (std::uint64_t n = 0; n < tamano; ++n) {
        if (n == objeto_xref) {
          fila(1, inicio, 0);
        } else if (auto it = posiciones_.find(n); it != posiciones_.end()) {
          fila(1, it->second, 0);
        } else if (auto c = comprimidos_.find(n); c != comprimidos_.end()) {
          fila(2, c->second.first, c->second.second);
        } else {
          fila(0, 0, n == 0 ? 65535 : 0);
        }
      }
      std::string dic = "/Type /XRef /Size " + std::to_string(tamano) + " /W [1 4 2]" +
                        previo + " " + std::string(trailer);
      flujo(objeto_xref, dic, filas);
      bytes_ += "startxref\n" + std::to_string(inicio) + "\n%%EOF\n";
      ultimo_xref_ = inicio;
    }
    seccion_.clear();
    return *this;
  }

  // Bytes appended as they are (a comment, garbage, a hand-written object).
  ConstructorPdf& crudo(std::string_view texto) {
    bytes_ += texto;
    return *this;
  }

  const std::string& bytes() const { return bytes_; }

 private:
  void empezar(std::uint64_t n) {
    posiciones_[n] = bytes_.size();
    seccion_[n] = bytes_.size();
    maximo_ = std::max(maximo_, n);
    bytes_ += std::to_string(n) + " 0 obj\n";
  }
  static std::string diez(std::size_t v) {
    std::string s = std::to_string(v);
    return std::string(10 - std::min<std::size_t>(10, s.size()), '0') + s;
  }

  std::string bytes_;
  std::map<std::uint64_t, std::size_t> posiciones_;
  std::map<std::uint64_t, std::size_t> seccion_;
  std::map<std::uint64_t, std::pair<std::uint64_t, std::size_t>> comprimidos_;
  std::uint64_t maximo_ = 0;
  std::optional<std::size_t> ultimo_xref_;
};

// A one-page document whose page shows `contenido` (a content stream) with font F1
// (Helvetica, WinAnsi) under the page's own resources.
inline std::string documento_simple(std::string_view contenido) {
  ConstructorPdf c;
  c.objeto(1, "<< /Type /Catalog /Pages 2 0 R >>")
      .objeto(2, "<< /Type /Pages /Kids [3 0 R] /Count 1 >>")
      .objeto(3,
              "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 612 792] /Contents 4 0 R "
              "/Resources << /Font << /F1 5 0 R >> >> >>")
      .flujo(4, "", contenido)
      .objeto(5, "<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica /Encoding /WinAnsiEncoding >>")
      .cerrar_seccion(Xref::Clasica, "/Root 1 0 R");
  return c.bytes();
}

// A one-page document whose catalog, page tree, page and font (F1, WinAnsi) live in a
// Flate object stream, with an XRef stream as its only cross-reference data; the page
// shows `contenido` (object 4).
inline std::string documento_comprimido(std::string_view contenido) {
  ConstructorPdf c;
  c.flujo(4, "", contenido);
  c.flujo_de_objetos(
      5, {{1, "<< /Type /Catalog /Pages 2 0 R >>"},
          {2, "<< /Type /Pages /Kids [3 0 R] /Count 1 >>"},
          {3, "<< /Type /Page /Parent 2 0 R /Contents 4 0 R /Resources << /Font << /F1 6 0 R >> >> >>"},
          {6, "<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica /Encoding /WinAnsiEncoding >>"}});
  c.cerrar_seccion(Xref::Flujo, "/Root 1 0 R", 7);
  return c.bytes();
}

}  // namespace prueba_pdf
