// The bodies of the commands that servidor_comandos answers.
//
// Each body is the back end's own body of that command, reached as the desktop
// shell's command table reaches it, except for the at-rest key: the tool gives a fixed
// test key instead of reading the credential store (and counts the start-up key step
// as done), so every test runs on its own encrypted database and sealed containers
// under a temporary HOME.
//
// Threads: the tool calls these from its one thread. Failures are the texts the
// commands answer.
#pragma once

#include <cstdint>
#include <nlohmann/json.hpp>
#include <string>
#include <string_view>
#include <vector>

#include "almacen/db.h"
#include "plataforma/resultado.h"
#include "tl_db/tl_db.h"

namespace servidor {

using plataforma::Resultado;
using plataforma::Vacio;
using Bytes = std::vector<std::uint8_t>;

Resultado<tl_db::FilasEnTexto> lunvare_db_select(std::string_view sql, const tl_db::Json& params);
Resultado<nlohmann::ordered_json> lunvare_db_execute(std::string_view sql, const tl_db::Json& params);
// The shared handle of the same database, for the commands that read it themselves.
Resultado<db::Compartida> base();

Resultado<std::string> lunvare_fs_guardar(std::string_view contenedor, std::string_view nombre,
                                          plataforma::VistaBytes bytes);
Resultado<Bytes> lunvare_fs_leer(std::string_view contenedor, std::string_view ruta);
Vacio lunvare_fs_borrar(std::string_view contenedor, std::string_view ruta);
Resultado<std::vector<std::string>> lunvare_fs_listar(std::string_view contenedor);

}  // namespace servidor
