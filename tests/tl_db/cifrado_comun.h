// Helpers of the encrypted-database tests: scratch folders, fixture copies, private
// handles through the codec VFS, and an independent decoder of the file format.
#pragma once

#include <sqlite3.h>

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "herramientas/carpeta_temporal.h"

namespace prueba_cifrado {

namespace fs = std::filesystem;

using Carpeta = herramientas::CarpetaTemporal;

// Copies a fixture of the sqlcipher4 set (and its -wal when asked) into `carpeta`.
std::string copiar_fixture(const Carpeta& carpeta, const std::string& nombre, bool con_wal);

std::vector<unsigned char> leer_archivo(const std::string& ruta);
void escribir_archivo(const std::string& ruta, const std::vector<unsigned char>& datos);

inline constexpr const char* kClaveCruda =
    "x'25486c98ff79664b07dc51bb5f1811746063b7e761ffd233eaadff8d7909fc94'";
inline constexpr const char* kClaveCrudaConSal =
    "x'25486c98ff79664b07dc51bb5f1811746063b7e761ffd233eaadff8d7909fc94"
    "a63c6592e0d4a3500b9f3ee645f6cadc'";
inline constexpr const char* kFraseWal =
    "8260cc504c6ea69d5ac1235e409404d305e2fbf7896d621da6ca70cab995cf1e";

// A raw handle through the codec VFS, keyed and watched as tl_db keys its own handles
// when `clave` is given (temp_store MEMORY).
struct Conexion {
  sqlite3* c = nullptr;
  Conexion(const std::string& ruta, std::optional<std::string> clave);
  ~Conexion();
  Conexion(const Conexion&) = delete;
  Conexion& operator=(const Conexion&) = delete;
  // Runs statements; the error message, or empty on success.
  std::string exec(const std::string& sql);
  // Every row of one statement, its columns joined by '|', rows by '\n'.
  std::string filas(const std::string& sql, std::string* error = nullptr);
};

// An independent decoder of the format, written from its description: derives the keys,
// checks every page's HMAC and (for the WAL) the frame checksum chain over ciphertext.
struct Informe {
  bool ok = true;
  std::string falla;
  std::size_t paginas = 0;
  std::size_t marcos = 0;
};
Informe verificar_base(const std::string& ruta, const std::string& clave);
// A rollback journal: every record's image verifies and its checksum is taken over the
// ciphertext.
Informe verificar_diario(const std::string& ruta, const std::string& clave,
                         const std::vector<unsigned char>& sal);
Informe verificar_wal(const std::string& ruta_wal, const std::string& clave,
                      const std::vector<unsigned char>& sal);

}  // namespace prueba_cifrado
