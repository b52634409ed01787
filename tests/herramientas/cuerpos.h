// The bodies of the commands that servidor_comandos answers.
//
// Each body here is a seam: it calls the back end's own body of that command where the
// tree has one, and otherwise a stand-in that keeps the command's contract (argument
// meaning, reply shape, failure texts) so the front end's tests exercise the same wire:
//
//  * database: owner 0 of one shared tl_db::Db on "lunvare.db" in the application
//    data folder (HOME decides where that is). Until the shared database state with
//    its keyed opening is in the tree, the file is opened plain, straight through
//    sqlite, and every statement goes through the real tl_db gate as owner 0.
//  * files: the two containers "documentos" and "medios" under the same folder, with
//    the commands' name and path rules and texts. Until the sealed containers are in
//    the tree, the stand-in stores the bytes as they come (not sealed).
//
// Threads: the tool calls these from its one thread. Failures are the texts the
// commands answer.
#pragma once

#include <cstdint>
#include <nlohmann/json.hpp>
#include <string>
#include <string_view>
#include <vector>

#include "plataforma/resultado.h"
#include "tl_db/tl_db.h"

namespace servidor {

using plataforma::Resultado;
using plataforma::Vacio;
using Bytes = std::vector<std::uint8_t>;

Resultado<tl_db::Json> lunvare_db_select(std::string_view sql, const tl_db::Json& params);
Resultado<nlohmann::ordered_json> lunvare_db_execute(std::string_view sql, const tl_db::Json& params);

Resultado<std::string> lunvare_fs_guardar(std::string_view contenedor, std::string_view nombre,
                                          const Bytes& bytes);
Resultado<Bytes> lunvare_fs_leer(std::string_view contenedor, std::string_view ruta);
Vacio lunvare_fs_borrar(std::string_view contenedor, std::string_view ruta);
Resultado<std::vector<std::string>> lunvare_fs_listar(std::string_view contenedor);

}  // namespace servidor
