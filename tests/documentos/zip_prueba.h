// Builds ZIP archives and DOCX files in memory for the tests and the fuzz target, so
// no binary document is kept in the tree. Entries can be stored or deflated (zlib,
// raw deflate), written with a trailing data descriptor, and given wrong declared
// fields to show how the reader handles them.
#pragma once

#include <zlib.h>

#include <algorithm>
#include <cstdint>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace zip_prueba {

// Raw deflate (no zlib header) of the bytes.
inline std::string deflate_crudo(std::string_view datos, int nivel = Z_DEFAULT_COMPRESSION) {
  z_stream z{};
  if (deflateInit2(&z, nivel, Z_DEFLATED, -MAX_WBITS, 8, Z_DEFAULT_STRATEGY) != Z_OK)
    throw std::runtime_error("deflateInit2");
  std::string salida(deflateBound(&z, static_cast<uLong>(datos.size())), '\0');
  z.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(datos.data()));
  z.avail_in = static_cast<uInt>(datos.size());
  z.next_out = reinterpret_cast<Bytef*>(salida.data());
  z.avail_out = static_cast<uInt>(salida.size());
  if (deflate(&z, Z_FINISH) != Z_STREAM_END) throw std::runtime_error("deflate");
  salida.resize(z.total_out);
  deflateEnd(&z);
  return salida;
}

struct Entrada {
  Entrada(std::string nombre_, std::string datos_, std::uint16_t metodo_ = 8)
      : nombre(std::move(nombre_)), datos(std::move(datos_)), metodo(metodo_) {}
  // Zero sizes in the local header, then a data descriptor after the data.
  Entrada& con_descriptor() { descriptor = true; return *this; }
  // The central directory's uncompressed size, in place of the real one.
  Entrada& declarando(std::uint32_t n) { declarado = n; return *this; }
  // The entry's data bytes as they stand, in place of the computed ones.
  Entrada& con_datos(std::string bytes) { comprimido = std::move(bytes); return *this; }
  Entrada& con_extra(std::string campo) { extra = std::move(campo); return *this; }

  std::string nombre;
  std::string datos;  // uncompressed
  std::uint16_t metodo;  // 0 stored, 8 deflated; any other is written as is, data stored
  bool descriptor = false;
  std::optional<std::uint32_t> declarado;
  std::optional<std::string> comprimido;
  std::string extra;  // extra field, in both headers
};

inline void le16(std::string& s, std::uint32_t v) {
  s.push_back(static_cast<char>(v & 0xFF));
  s.push_back(static_cast<char>((v >> 8) & 0xFF));
}
inline void le32(std::string& s, std::uint32_t v) {
  le16(s, v & 0xFFFF);
  le16(s, v >> 16);
}

struct Opciones {
  Opciones& con_comentario(std::string c) { comentario = std::move(c); return *this; }
  // The EOCD's total of entries, in place of the real count.
  Opciones& contando(std::uint16_t n) { entradas = n; return *this; }
  // The EOCD's central-directory offset, in place of the real one.
  Opciones& con_directorio(std::uint32_t p) { directorio = p; return *this; }
  // Bytes before the first local header.
  Opciones& con_prefijo(std::string p) { prefijo = std::move(p); return *this; }

  std::string comentario;  // the archive comment
  std::optional<std::uint16_t> entradas;
  std::optional<std::uint32_t> directorio;
  std::string prefijo;
};

inline std::string armar_zip(const std::vector<Entrada>& entradas, const Opciones& o = Opciones()) {
  std::string zip = o.prefijo;
  std::string central;
  for (const Entrada& e : entradas) {
    const std::string datos = e.comprimido ? *e.comprimido : e.metodo == 8 ? deflate_crudo(e.datos) : e.datos;
    const auto crc = static_cast<std::uint32_t>(
        crc32(0, reinterpret_cast<const Bytef*>(e.datos.data()), static_cast<uInt>(e.datos.size())));
    const auto tam_c = static_cast<std::uint32_t>(datos.size());
    const auto tam_d = e.declarado ? *e.declarado : static_cast<std::uint32_t>(e.datos.size());
    const auto local = static_cast<std::uint32_t>(zip.size());
    const std::uint16_t bandera = e.descriptor ? 0x0808 : 0x0800;  // UTF-8 names
    zip += "PK\x03\x04";
    le16(zip, 20);
    le16(zip, bandera);
    le16(zip, e.metodo);
    le16(zip, 0);       // time
    le16(zip, 0x5A21);  // date
    le32(zip, e.descriptor ? 0 : crc);
    le32(zip, e.descriptor ? 0 : tam_c);
    le32(zip, e.descriptor ? 0 : tam_d);
    le16(zip, static_cast<std::uint32_t>(e.nombre.size()));
    le16(zip, static_cast<std::uint32_t>(e.extra.size()));
    zip += e.nombre;
    zip += e.extra;
    zip += datos;
    if (e.descriptor) {
      zip += "PK\x07\x08";
      le32(zip, crc);
      le32(zip, tam_c);
      le32(zip, tam_d);
    }
    central += "PK\x01\x02";
    le16(central, 20);
    le16(central, 20);
    le16(central, bandera);
    le16(central, e.metodo);
    le16(central, 0);
    le16(central, 0x5A21);
    le32(central, crc);
    le32(central, tam_c);
    le32(central, tam_d);
    le16(central, static_cast<std::uint32_t>(e.nombre.size()));
    le16(central, static_cast<std::uint32_t>(e.extra.size()));
    le16(central, 0);  // comment
    le16(central, 0);  // disk
    le16(central, 0);  // internal attributes
    le32(central, 0);  // external attributes
    le32(central, local);
    central += e.nombre;
    central += e.extra;
  }
  const auto inicio = static_cast<std::uint32_t>(zip.size());
  zip += central;
  zip += "PK\x05\x06";
  le16(zip, 0);
  le16(zip, 0);
  const auto n = o.entradas ? *o.entradas : static_cast<std::uint16_t>(entradas.size());
  le16(zip, n);
  le16(zip, n);
  le32(zip, static_cast<std::uint32_t>(central.size()));
  le32(zip, o.directorio ? *o.directorio : inicio);
  le16(zip, static_cast<std::uint32_t>(o.comentario.size()));
  zip += o.comentario;
  return zip;
}

// A document part whose body is `cuerpo` (paragraphs in WordprocessingML).
inline std::string documento_xml(std::string_view cuerpo) {
  return std::string(
             "<?xml version=\"1.0\" encoding=\"UTF-8\" standalone=\"yes\"?>\r\n"
             "<w:document xmlns:w=\"http://schemas.openxmlformats.org/wordprocessingml/2006/main\"><w:body>") +
         std::string(cuerpo) + "<w:sectPr/></w:body></w:document>";
}

// One paragraph with one run of text (`texto` is written as is: escape it yourself).
inline std::string parrafo(std::string_view texto) {
  return "<w:p><w:r><w:t xml:space=\"preserve\">" + std::string(texto) + "</w:t></w:r></w:p>";
}

// A DOCX file: the content types, the package relations and the document part.
inline std::string armar_docx(std::string_view cuerpo, const Opciones& o = Opciones(), std::uint16_t metodo = 8) {
  return armar_zip(
      {
          {"[Content_Types].xml",
           "<?xml version=\"1.0\"?><Types xmlns=\"http://schemas.openxmlformats.org/package/2006/content-types\">"
           "<Override PartName=\"/word/document.xml\" ContentType=\"application/"
           "vnd.openxmlformats-officedocument.wordprocessingml.document.main+xml\"/></Types>"},
          {"_rels/.rels",
           "<?xml version=\"1.0\"?><Relationships "
           "xmlns=\"http://schemas.openxmlformats.org/package/2006/relationships\"><Relationship Id=\"rId1\" "
           "Type=\"http://schemas.openxmlformats.org/officeDocument/2006/relationships/officeDocument\" "
           "Target=\"word/document.xml\"/></Relationships>"},
          {"word/document.xml", documento_xml(cuerpo), metodo},
      },
      o);
}

// A raw deflate stream that inflates to `antes`, then `total` copies of `relleno`,
// then `despues`, made in slices so the test never holds the inflated bytes.
inline std::string bomba_deflate(std::string_view antes, char relleno, std::uint64_t total, std::string_view despues) {
  z_stream z{};
  if (deflateInit2(&z, 9, Z_DEFLATED, -MAX_WBITS, 9, Z_RLE) != Z_OK)
    throw std::runtime_error("deflateInit2");
  std::string salida;
  std::string tramo(1 << 20, relleno);
  std::string buffer(1 << 16, '\0');
  auto empujar = [&](std::string_view datos, int vaciado) {
    z.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(datos.data()));
    z.avail_in = static_cast<uInt>(datos.size());
    do {
      z.next_out = reinterpret_cast<Bytef*>(buffer.data());
      z.avail_out = static_cast<uInt>(buffer.size());
      deflate(&z, vaciado);
      salida.append(buffer.data(), buffer.size() - z.avail_out);
    } while (z.avail_out == 0 || z.avail_in > 0);
  };
  empujar(antes, Z_NO_FLUSH);
  for (std::uint64_t hecho = 0; hecho < total; hecho += tramo.size())
    empujar(std::string_view(tramo).substr(0, static_cast<std::size_t>(std::min<std::uint64_t>(tramo.size(), total - hecho))),
            Z_NO_FLUSH);
  empujar(despues, Z_FINISH);
  deflateEnd(&z);
  return salida;
}

// Archives in every form the reader knows, around a document part that uses every
// element and reference the walk handles: the fuzz target's starting corpus and the
// seeds of its run in every build.
inline std::vector<std::string> archivos_de_muestra() {
  const std::string cuerpo =
      parrafo("Horario de atención: lunes a viernes de 9 a 18 horas, sábados de 9 a 13.") +
      "<w:p><w:r><w:t>Hola</w:t></w:r><w:r><w:tab/></w:r><w:r><w:t xml:space=\"preserve\"> mundo</w:t></w:r>"
      "<w:r><w:br/><w:cr/></w:r><w:r><w:instrText> PAGE </w:instrText></w:r><w:del><w:r><w:delText>x</w:delText>"
      "</w:r></w:del><w:r><w:t>&amp;&lt;&gt;&#233;&#x1F600;&nbsp;&#xD800;&quot;&apos;</w:t></w:r></w:p>"
      "<!-- nota --><?pi x?><w:p><w:r><w:t>caf\xC3\xA9 \xE2\x82\xAC</w:t></w:r></w:p>";
  return {
      armar_docx(cuerpo),
      armar_docx(cuerpo, Opciones(), 0),
      armar_docx(cuerpo, Opciones().con_comentario("comentario del archivo")),
      armar_zip({Entrada("word/document.xml", documento_xml(cuerpo)).con_descriptor()}),
      armar_zip({Entrada("a.xml", "<a/>", 0).con_extra("\x01\x02zz"), Entrada("Word/document.xml", "x"),
                 Entrada("word/document.xml", documento_xml(cuerpo)).con_extra(std::string(8, 'e'))}),
      armar_zip({Entrada("word/document.xml", documento_xml(parrafo("poco")))}),
      armar_zip({Entrada("word/document.xml", "", 8).declarando(1000).con_datos(
          bomba_deflate("<w:t>", 'x', 1 << 20, "</w:t>"))}),
      std::string("PK\x03\x04", 4),
  };
}

}  // namespace zip_prueba
