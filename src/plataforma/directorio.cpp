/*
 * Computes the data folder's path from HOME and creates folders one path component at a time, from
 * the root down. Steps that already exist are inspected before the walk goes deeper, with stricter
 * checks below /tmp.
 */
#include "plataforma/directorio.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <string>

#include "plataforma/descriptores.h"
#include "plataforma/utf8.h"

namespace plataforma {

namespace {

const std::filesystem::path kTmp = "/tmp";

// True when `ruta` lies strictly below /tmp.
bool bajo_tmp(const std::filesystem::path& ruta) {
  auto r = ruta.begin();
  for (auto t = kTmp.begin(); t != kTmp.end(); ++t, ++r)
    if (r == ruta.end() || *r != *t) return false;
  // With the prefix matched, something must remain: "/tmp/a" leaves "a" and gives true, "/tmp"
  // leaves nothing and gives false. "/tmpx" already failed above, since whole components are
  // compared.
  return r != ruta.end();
}

}  // namespace

std::filesystem::path directorio_diagnostico() {
  std::filesystem::path base = kTmp;
  // An empty or relative HOME would put the data in whatever the current folder is.
  if (auto h = variable_texto("HOME"); h && !h->empty() && h->front() == '/') base = *h;
  return base / kRelativaDatos;
}

Vacio crear_directorio(const std::filesystem::path& carpeta) {
  auto fallo = [&](const std::string& causa) {
    return plataforma::fallo("no se pudo crear " + carpeta.string() + ": " + causa);
  };
  // Resolves ".." textually first, so "/tmp/../x" is walked as "/x" and is not taken for a path
  // below /tmp.
  const std::filesystem::path absoluta = carpeta.lexically_normal();
  std::filesystem::path paso;
  for (const auto& parte : absoluta) {
    paso /= parte;
    // A trailing slash yields an empty last component; the root needs no creating.
    if (parte.empty() || paso == paso.root_path()) continue;
    if (::mkdir(paso.c_str(), 0700) == 0) continue;
    if (errno != EEXIST) return fallo(texto_errno(errno));
    struct stat st {};
    if (bajo_tmp(paso)) {
      // lstat examines the link itself; the stat used elsewhere follows it, so a linked folder
      // outside /tmp is accepted.
      if (::lstat(paso.c_str(), &st) != 0) return fallo(texto_errno(errno));
      if (S_ISLNK(st.st_mode)) return fallo(paso.string() + " es un enlace simbólico");
      if (st.st_uid != ::geteuid())
        return fallo(paso.string() + " pertenece a otro usuario (uid " + std::to_string(st.st_uid) + ")");
    } else if (::stat(paso.c_str(), &st) != 0) {
      return fallo(texto_errno(errno));
    }
    if (!S_ISDIR(st.st_mode)) return fallo(paso.string() + " no es una carpeta");
  }
  return {};
}

}  // namespace plataforma
