#include "cifrado_comun.h"

#include <openssl/crypto.h>
#include <openssl/evp.h>
#include <openssl/hmac.h>
#include <stdlib.h>

#include <cstring>
#include <fstream>
#include <stdexcept>

#include "tl_db/codec.h"

namespace prueba_cifrado {

std::string copiar_fixture(const Carpeta& carpeta, const std::string& nombre, bool con_wal) {
  const char* raiz = std::getenv("TL_FIXTURES");
  fs::path origen = fs::path(raiz ? raiz : "") / "sqlcipher4" / nombre;
  std::string destino = carpeta / nombre;
  fs::copy_file(origen, destino);
  fs::permissions(destino, fs::perms::owner_read | fs::perms::owner_write);
  if (con_wal) {
    fs::copy_file(origen.string() + "-wal", destino + "-wal");
    fs::permissions(destino + "-wal", fs::perms::owner_read | fs::perms::owner_write);
  }
  return destino;
}

std::vector<unsigned char> leer_archivo(const std::string& ruta) {
  std::ifstream f(ruta, std::ios::binary);
  return std::vector<unsigned char>(std::istreambuf_iterator<char>(f), {});
}

void escribir_archivo(const std::string& ruta, const std::vector<unsigned char>& datos) {
  std::ofstream f(ruta, std::ios::binary | std::ios::trunc);
  f.write(reinterpret_cast<const char*>(datos.data()), static_cast<std::streamsize>(datos.size()));
}

Conexion::Conexion(const std::string& ruta, std::optional<std::string> clave) {
  (void)tl_db::codec::registrar();
  sqlite3_open_v2(ruta.c_str(), &c, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE, "tl_cifrado");
  if (clave) {
    std::string sql = "PRAGMA key = '";
    for (char ch : *clave) sql += ch == '\'' ? std::string("''") : std::string(1, ch);
    sql += "';";
    exec(sql);
    int reserva = 80;
    sqlite3_file_control(c, "main", SQLITE_FCNTL_RESERVE_BYTES, &reserva);
    (void)tl_db::codec::vigilar(c, *clave);
    exec("PRAGMA temp_store = MEMORY;");
  }
}

Conexion::~Conexion() { sqlite3_close_v2(c); }

std::string Conexion::exec(const std::string& sql) {
  char* e = nullptr;
  if (sqlite3_exec(c, sql.c_str(), nullptr, nullptr, &e) == SQLITE_OK) return "";
  std::string m = e ? e : "error";
  sqlite3_free(e);
  return m;
}

std::string Conexion::filas(const std::string& sql, std::string* error) {
  sqlite3_stmt* s = nullptr;
  std::string r;
  if (sqlite3_prepare_v2(c, sql.c_str(), -1, &s, nullptr) != SQLITE_OK) {
    if (error) *error = sqlite3_errmsg(c);
    return r;
  }
  int rc;
  while ((rc = sqlite3_step(s)) == SQLITE_ROW) {
    if (!r.empty()) r += '\n';
    for (int i = 0; i < sqlite3_column_count(s); ++i) {
      if (i) r += '|';
      const auto* t = sqlite3_column_text(s, i);
      r += t ? reinterpret_cast<const char*>(t) : "NULL";
    }
  }
  if (rc != SQLITE_DONE && error) *error = sqlite3_errmsg(c);
  sqlite3_finalize(s);
  return r;
}

// ---------------------------------------------------------------------------------
// The decoder

namespace {

constexpr std::size_t kPag = 4096, kRes = 80, kUtil = kPag - kRes;

struct Claves {
  unsigned char enc[32];
  unsigned char mac[32];
};

int hex(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

Claves derivar(const std::string& clave, const unsigned char* sal) {
  Claves k{};
  if (clave.size() == 67 && (clave[0] == 'x' || clave[0] == 'X') && clave[1] == '\'') {
    for (int i = 0; i < 32; ++i) k.enc[i] = static_cast<unsigned char>(hex(clave[2 + 2 * i]) * 16 + hex(clave[3 + 2 * i]));
  } else {
    PKCS5_PBKDF2_HMAC(clave.data(), static_cast<int>(clave.size()), sal, 16, 256000, EVP_sha512(), 32, k.enc);
  }
  unsigned char sal_mac[16];
  for (int i = 0; i < 16; ++i) sal_mac[i] = sal[i] ^ 0x3a;
  PKCS5_PBKDF2_HMAC(reinterpret_cast<const char*>(k.enc), 32, sal_mac, 16, 2, EVP_sha512(), 32, k.mac);
  return k;
}

bool hmac_ok(const Claves& k, std::uint32_t pgno, const unsigned char* pagina) {
  const std::size_t desde = pgno == 1 ? 16 : 0;
  std::vector<unsigned char> datos(pagina + desde, pagina + kUtil + 16);
  for (int i = 0; i < 4; ++i) datos.push_back(static_cast<unsigned char>(pgno >> (8 * i)));
  unsigned char out[64];
  unsigned int n = 0;
  HMAC(EVP_sha512(), k.mac, 32, datos.data(), datos.size(), out, &n);
  return n == 64 && CRYPTO_memcmp(out, pagina + kUtil + 16, 64) == 0;
}

std::uint32_t be(const unsigned char* p) {
  return (std::uint32_t{p[0]} << 24) | (std::uint32_t{p[1]} << 16) | (std::uint32_t{p[2]} << 8) | p[3];
}

}  // namespace

Informe verificar_base(const std::string& ruta, const std::string& clave) {
  Informe inf;
  auto datos = leer_archivo(ruta);
  if (datos.size() < kPag || datos.size() % kPag != 0) {
    inf.ok = false;
    inf.falla = "tamaño " + std::to_string(datos.size());
    return inf;
  }
  if (std::memcmp(datos.data(), "SQLite format 3", 15) == 0) {
    inf.ok = false;
    inf.falla = "la página 1 empieza con la firma en claro";
    return inf;
  }
  Claves k = derivar(clave, datos.data());
  // Page 1's header, decrypted: 4096-byte pages with 80 reserved bytes.
  unsigned char plano[kUtil];
  int n1 = 0, n2 = 0;
  EVP_CIPHER_CTX* ctx = EVP_CIPHER_CTX_new();
  EVP_DecryptInit_ex(ctx, EVP_aes_256_cbc(), nullptr, k.enc, datos.data() + kUtil);
  EVP_CIPHER_CTX_set_padding(ctx, 0);
  EVP_DecryptUpdate(ctx, plano, &n1, datos.data() + 16, static_cast<int>(kUtil - 16));
  EVP_DecryptFinal_ex(ctx, plano + n1, &n2);
  EVP_CIPHER_CTX_free(ctx);
  // plano[0] is file byte 16.
  if (plano[0] != 0x10 || plano[1] != 0 || plano[4] != kRes) {
    inf.ok = false;
    inf.falla = "cabecera descifrada: página " + std::to_string(plano[0] * 256 + plano[1]) +
                ", reserva " + std::to_string(plano[4]);
    return inf;
  }
  for (std::size_t p = 0; p < datos.size() / kPag; ++p) {
    ++inf.paginas;
    if (!hmac_ok(k, static_cast<std::uint32_t>(p + 1), datos.data() + p * kPag)) {
      inf.ok = false;
      inf.falla = "HMAC de la página " + std::to_string(p + 1);
      return inf;
    }
  }
  return inf;
}

Informe verificar_wal(const std::string& ruta_wal, const std::string& clave,
                      const std::vector<unsigned char>& sal) {
  Informe inf;
  auto w = leer_archivo(ruta_wal);
  if (w.size() < 32) return inf;  // an empty log is fine
  Claves k = derivar(clave, sal.data());
  const bool big = (be(w.data()) & 1) != 0;
  auto palabra = [&](const unsigned char* p) {
    return big ? be(p) : (std::uint32_t{p[0]} | (std::uint32_t{p[1]} << 8) | (std::uint32_t{p[2]} << 16) | (std::uint32_t{p[3]} << 24));
  };
  std::uint32_t s1 = be(w.data() + 24), s2 = be(w.data() + 28);
  const std::size_t marco = 24 + kPag;
  for (std::size_t off = 32; off + marco <= w.size(); off += marco) {
    const unsigned char* h = w.data() + off;
    if (std::memcmp(h + 8, w.data() + 16, 8) != 0) break;  // an older generation
    auto sumar = [&](const unsigned char* d, std::size_t n) {
      for (std::size_t i = 0; i < n; i += 8) {
        s1 += palabra(d + i) + s2;
        s2 += palabra(d + i + 4) + s1;
      }
    };
    sumar(h, 8);
    sumar(h + 24, kPag);
    if (s1 != be(h + 16) || s2 != be(h + 20)) break;  // the end of the valid log
    ++inf.marcos;
    const std::uint32_t pgno = be(h);
    if (pgno == 1 && std::memcmp(h + 24, sal.data(), 16) != 0) {
      inf.ok = false;
      inf.falla = "el marco de la página 1 no empieza con la sal";
      return inf;
    }
    if (!hmac_ok(k, pgno, h + 24)) {
      inf.ok = false;
      inf.falla = "HMAC del marco " + std::to_string(inf.marcos);
      return inf;
    }
  }
  return inf;
}

Informe verificar_diario(const std::string& ruta, const std::string& clave,
                         const std::vector<unsigned char>& sal) {
  Informe inf;
  auto j = leer_archivo(ruta);
  if (j.size() < 28) {
    inf.ok = false;
    inf.falla = "sin cabecera";
    return inf;
  }
  Claves k = derivar(clave, sal.data());
  const std::uint32_t registros = be(j.data() + 8), nonce = be(j.data() + 12);
  const std::uint32_t sector = be(j.data() + 20), pagina = be(j.data() + 24);
  if (pagina != kPag) {
    inf.ok = false;
    inf.falla = "tamaño de página " + std::to_string(pagina);
    return inf;
  }
  // Segments: a header at a sector boundary, then its records.
  std::size_t off = sector, inicio = 0;
  std::uint32_t r = 0, en_segmento = registros, nonce_seg = nonce;
  for (;; ++r, off += 8 + kPag) {
    if (r == en_segmento) {
      inicio = (off + sector - 1) / sector * sector;
      if (inicio + sector > j.size() || std::memcmp(j.data() + inicio, j.data(), 8) != 0) break;
      en_segmento = r + be(j.data() + inicio + 8);
      nonce_seg = be(j.data() + inicio + 12);
      off = inicio + sector;
      if (r == en_segmento) break;
    }
    if (off + 8 + kPag > j.size()) break;
    const std::uint32_t pgno = be(j.data() + off);
    const unsigned char* img = j.data() + off + 4;
    std::uint32_t suma = nonce_seg;
    for (int i = static_cast<int>(kPag) - 200; i > 0; i -= 200) suma += img[i];
    if (!hmac_ok(k, pgno, img) || suma != be(img + kPag)) {
      inf.ok = false;
      inf.falla = "registro " + std::to_string(r);
      return inf;
    }
    ++inf.marcos;
  }
  return inf;
}

}  // namespace prueba_cifrado
