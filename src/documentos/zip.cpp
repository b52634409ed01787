/*
 * Pulls one named entry out of a ZIP held in memory and refuses it unless its size and checksum
 * agree with the central directory. The search begins at the end of the bytes, finds the end
 * record, follows its offset to the directory and walks that until the name matches; only then is
 * the local header read, to learn where the data starts. Stored data is copied, while deflated
 * data goes through the inflater, which callers can also use by itself. Offsets and lengths come
 * from the archive, so each range check has to precede the reads that depend on it.
 */
#include "documentos/zip.h"

#include <zlib.h>

#include <algorithm>
#include <climits>
#include <cstdio>
#include <vector>

namespace extraccion {

namespace {

constexpr std::size_t kEocd = 22;
constexpr std::size_t kVentanaEocd = kEocd + 65'535;  // the record plus the largest comment
constexpr std::size_t kRegistroCentral = 46;
constexpr std::size_t kCabeceraLocal = 30;
constexpr std::size_t kReservaMaxima = 1'048'576;

// Little-endian reads, low byte first: 34 12 gives 0x1234. Neither checks its range, so the caller
// must already know that the two or four bytes exist.
std::uint32_t le16(plataforma::VistaBytes b, std::size_t p) { return b[p] | static_cast<std::uint32_t>(b[p + 1]) << 8; }
std::uint32_t le32(plataforma::VistaBytes b, std::size_t p) { return le16(b, p) | le16(b, p + 2) << 16; }

bool firma(plataforma::VistaBytes b, std::size_t p, std::uint8_t tercero, std::uint8_t cuarto) {
  return b[p] == 'P' && b[p + 1] == 'K' && b[p + 2] == tercero && b[p + 3] == cuarto;
}

std::unexpected<ErrorExtraccion> danado(std::string detalle) {
  return std::unexpected<ErrorExtraccion>(Danado{std::move(detalle)});
}

std::string texto_zlib(const z_stream& z, int codigo) { return z.msg != nullptr ? z.msg : zError(codigo); }

std::string hex8(std::uint32_t v) {
  char s[9];
  std::snprintf(s, sizeof s, "%08x", static_cast<unsigned>(v));
  return s;
}

}  // namespace

std::expected<plataforma::Bytes, std::string> inflar_entrada(plataforma::VistaBytes comprimido,
                                                             std::uint64_t declarado, std::uint64_t tope) {
  const std::string paso = "el flujo comprimido no infla: ";
  z_stream z{};
  // A negative window size makes zlib expect raw deflate, the form ZIP entries use; a positive one
  // would demand a zlib header.
  int r = inflateInit2(&z, -MAX_WBITS);
  if (r != Z_OK) return std::unexpected(paso + texto_zlib(z, r));

  plataforma::Bytes salida;
  // The declared size is only a claim, so a huge one reserves 1 MiB and the buffer then grows with
  // real output.
  salida.reserve(static_cast<std::size_t>(std::min<std::uint64_t>(declarado, kReservaMaxima)));
  std::vector<std::uint8_t> tramo(64 * 1024);
  std::size_t leidos = 0;
  std::string fallo;
  // The extra byte lets an entry declared at exactly 67,108,864 bytes still be probed for one byte
  // too many.
  const std::size_t maximo = static_cast<std::size_t>(std::min<std::uint64_t>(tope, kMaximoEntradaZip + 1));
  while (salida.size() < maximo) {
    if (z.avail_in == 0 && leidos < comprimido.size()) {
      const std::size_t n = std::min<std::size_t>(comprimido.size() - leidos, UINT_MAX);
      z.next_in = const_cast<Bytef*>(comprimido.data() + leidos);
      z.avail_in = static_cast<uInt>(n);
      leidos += n;
    }
    // Asks for no more than is left: with `maximo` at 70,000, a first call that yields 65,536
    // bytes leaves 4,464 for the next.
    const std::size_t pedido = std::min<std::size_t>(tramo.size(), maximo - salida.size());
    z.next_out = tramo.data();
    z.avail_out = static_cast<uInt>(pedido);
    r = inflate(&z, Z_NO_FLUSH);
    const std::size_t producido = pedido - z.avail_out;
    // Doubling by hand keeps the requested capacity within `maximo`, which the vector's own growth
    // would not respect.
    if (salida.size() + producido > salida.capacity())
      salida.reserve(std::min<std::size_t>(maximo, std::max(salida.capacity() * 2, salida.size() + producido)));
    salida.insert(salida.end(), tramo.begin(), tramo.begin() + static_cast<std::ptrdiff_t>(producido));
    if (r == Z_STREAM_END) break;
    if (r == Z_OK) continue;
    // Z_BUF_ERROR with all input given means the stream ends before its last block.
    fallo = texto_zlib(z, r);
    break;
  }
  inflateEnd(&z);
  if (!fallo.empty()) return std::unexpected(paso + fallo);
  return salida;
}

std::expected<plataforma::Bytes, ErrorExtraccion> leer_entrada_zip(plataforma::VistaBytes a, std::string_view nombre) {
  const std::size_t largo = a.size();
  // Position 0 must hold a local header, so an archive without entries, which begins with its end
  // record, is also answered with `NoEs`.
  if (largo < 4 || !firma(a, 0, 3, 4))
    return std::unexpected<ErrorExtraccion>(NoEs{"no empieza con la firma de un ZIP", TipoDocumento::docx});
  const std::string sin_eocd = "el ZIP no tiene directorio central (EOCD)";
  if (largo < kEocd) return danado(sin_eocd);

  // The first signature from the end within the window is the record.
  const std::size_t primero = largo > kVentanaEocd ? largo - kVentanaEocd : 0;
  // Cannot wrap, since shorter inputs were refused above. For 100,000 bytes the search runs from
  // 99,978 down to 34,443.
  std::size_t eocd = largo - kEocd;
  while (!firma(a, eocd, 5, 6)) {
    if (eocd == primero) return danado(sin_eocd);
    --eocd;
  }
  const std::uint32_t entradas = le16(a, eocd + 10);
  const std::uint32_t directorio = le32(a, eocd + 16);
  if (entradas == 0xFFFF || directorio == 0xFFFFFFFF) return danado("el ZIP es ZIP64 y no está soportado");

  std::size_t p = directorio;
  for (std::uint32_t k = 0; k < entradas; ++k) {
    // `p > largo` is tested first because `largo - p` is unsigned and would wrap. The 46 bytes
    // proven here also cover the fixed fields read below.
    if (p > largo || largo - p < kRegistroCentral || !firma(a, p, 1, 2))
      return danado("el directorio central está truncado o corrupto");
    const std::size_t largo_nombre = le16(a, p + 28);
    if (largo - p - kRegistroCentral < largo_nombre) return danado("nombre de entrada truncado");
    const std::string_view este(reinterpret_cast<const char*>(a.data() + p + kRegistroCentral), largo_nombre);
    if (este != nombre) {
      // Skips the name, extra field and comment: a 17-byte name with neither of the others moves
      // `p` by 63.
      p += kRegistroCentral + largo_nombre + le16(a, p + 30) + le16(a, p + 32);
      continue;
    }

    const std::uint32_t metodo = le16(a, p + 10);
    const std::uint32_t comprimido = le32(a, p + 20);
    const std::uint32_t descomprimido = le32(a, p + 24);
    const std::size_t local = le32(a, p + 42);
    if (descomprimido > kMaximoEntradaZip)
      return danado("`" + std::string(nombre) + "` declara " + std::to_string(descomprimido) +
                    " bytes descomprimidos y el máximo es " + std::to_string(kMaximoEntradaZip));
    if (local > largo || largo - local < kCabeceraLocal) return danado("cabecera local fuera de rango");
    if (!firma(a, local, 3, 4)) return danado("la cabecera local no está donde el directorio central dice");
    // The local header's own lengths are used because its extra field can differ from the
    // directory's. With `local` 0, a 17-byte name and 20 extra bytes, the data starts at 67.
    const std::size_t datos = local + kCabeceraLocal + le16(a, local + 26) + le16(a, local + 28);
    if (datos > largo || largo - datos < comprimido) return danado("los bytes de la entrada están fuera del archivo");
    const plataforma::VistaBytes crudos = a.subspan(datos, comprimido);
    const std::string entrada = "`" + std::string(nombre) + "`";
    plataforma::Bytes bytes;
    if (metodo == 0) {
      if (comprimido != descomprimido)
        return danado(entrada + " se guardó sin comprimir en " + std::to_string(comprimido) + " bytes y declara " +
                      std::to_string(descomprimido));
      bytes.assign(crudos.begin(), crudos.end());
    } else if (metodo == 8) {
      // One byte past the declared size tells a stream that holds more.
      auto inflado = inflar_entrada(crudos, descomprimido, std::uint64_t{descomprimido} + 1);
      if (!inflado) return danado(std::move(inflado.error()));
      if (inflado->size() > descomprimido)
        return danado(entrada + " declara " + std::to_string(descomprimido) + " bytes descomprimidos y tiene más");
      if (inflado->size() < descomprimido)
        return danado(entrada + " declara " + std::to_string(descomprimido) + " bytes descomprimidos y tiene " +
                      std::to_string(inflado->size()));
      bytes = std::move(*inflado);
    } else {
      return danado(entrada + " usa el método de compresión " + std::to_string(metodo) + ", no soportado");
    }
    const std::uint32_t crc_declarado = le32(a, p + 16);
    // Computed over the uncompressed bytes, so one check serves both methods; an empty entry gives
    // 0.
    const auto crc_datos = static_cast<std::uint32_t>(crc32_z(crc32_z(0, Z_NULL, 0), bytes.data(), bytes.size()));
    if (crc_datos != crc_declarado)
      return danado(entrada + " no pasa la comprobación CRC-32: el archivo dice " + hex8(crc_declarado) +
                    " y los datos dan " + hex8(crc_datos));
    return bytes;
  }
  return danado("el ZIP no contiene `" + std::string(nombre) + "`");
}

}  // namespace extraccion
