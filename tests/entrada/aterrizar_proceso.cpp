// Landing in a process of its own, for the suites that kill it in the middle of a
// pass: it opens the encrypted database, sweeps the inbox as the pump's first cycle of
// a process does, then runs landing passes until one finds nothing to do. Its record
// id generator can end the process with SIGKILL on the spot:
//
//   aterrizar_proceso <base> <clave> <agente> <ahora> <n> <contacto>
//
// n > 0: die at the n-th message id asked for (0: never); contacto = 1: die at any
// contact id asked for (a row from a number not seen before). Exit 0 once the inbox is
// landed, 1 with the failure on stderr.
#include <signal.h>

#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "bombeo/aviso.h"
#include "bombeo/barrido.h"
#include "entrada/aterrizaje.h"
#include "plataforma/bytes.h"
#include "tl_db/abrir.h"

namespace {

int fallar(const std::string& texto) {
  std::fprintf(stderr, "aterrizar_proceso: %s\n", texto.c_str());
  return 1;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 7) return fallar("uso: aterrizar_proceso <base> <clave> <agente> <ahora> <n> <contacto>");
  const std::string agente = argv[3], ahora = argv[4];
  const long matar_en = std::strtol(argv[5], nullptr, 10);
  const bool matar_en_contacto = std::string(argv[6]) == "1";
  auto bd = tl_db::abrir(argv[1], std::string_view(argv[2]));
  if (!bd) return fallar(bd.error());
  if (auto r = bombeo::rescatar_inbox(**bd, agente, ahora, bombeo::Modo::Arranque, bombeo::kEdadPeriodicaS, false,
                                      bombeo::kDiasPoda);
      !r)
    return fallar(r.error());
  long mensajes = 0;
  const aterrizaje::GeneradorId generar = [&](std::string_view prefijo) {
    if ((prefijo == "msg_" && ++mensajes == matar_en) || (prefijo == "ct_" && matar_en_contacto)) ::raise(SIGKILL);
    return plataforma::nuevo_id_con_prefijo(prefijo);
  };
  std::atomic<std::uint64_t> avisos{0};
  const bombeo::Avisador avisador(nullptr, avisos);
  for (;;) {
    auto r = aterrizaje::aterrizar_lote(**bd, agente, ahora, avisador, generar);
    if (!r) return fallar(r.error());
    if (r->anunciadas + r->sin_anuncio + r->fallidas == 0) return 0;
  }
}
