#!/usr/bin/env bash
# The layer check on small trees made for it: it refuses an include that points up,
# a folder with no place and a test header taken from another test folder, and accepts
# includes down, across one layer, of system headers and of tests/herramientas.
set -u
script="$(cd "$(dirname "$0")" && pwd)/orden_capas.sh"
tmp=$(mktemp -d)
trap 'rm -rf "$tmp"' EXIT

arbol() {  # arbol NAME FILE=LINE...: a tree with those files
  local t="$tmp/$1"; shift
  mkdir -p "$t/src" "$t/tl_db"
  for par in "$@"; do
    mkdir -p "$(dirname "$t/${par%%=*}")"
    printf '%s\n' "${par#*=}" >>"$t/${par%%=*}"
  done
  echo "$t"
}

fallos=0
caso() {  # caso WANT(0|1) NAME FILE=LINE...
  local quiere=$1 nombre=$2; shift 2
  local t salida rc
  t=$(arbol "$nombre" "$@")
  salida=$(bash "$script" "$t" 2>&1); rc=$?
  if { [ "$quiere" = 0 ] && [ $rc -ne 0 ]; } || { [ "$quiere" = 1 ] && [ $rc -ne 1 ]; }; then
    echo "FALLA $nombre: salida $rc, se esperaba $quiere" >&2
    echo "$salida" >&2
    fallos=$((fallos + 1))
  fi
}

caso 0 hacia_abajo \
  'src/canal/a.cpp=#include "almacen/b.h"' \
  'src/almacen/b.h=#include "tl_db/tl_db.h"' \
  'tl_db/tl_db.h=#include "plataforma/resultado.h"' \
  'src/arranque/m.cpp=#include "bombeo/bombeo.h"' \
  'src/bombeo/bombeo.cpp=#include "entrada/x.h"'
caso 0 misma_capa 'src/motor/m.cpp=#include "turnos/cola.h"' 'src/turnos/c.cpp=#include "entrada/d.h"'
caso 0 del_sistema 'src/plataforma/p.cpp=#include <nlohmann/json.hpp>' 'src/plataforma/q.cpp=#include "openssl/evp.h"'
caso 1 almacen_a_arranque 'src/almacen/a.cpp=#include "arranque/directorio.h"'
caso 1 canal_a_entrada 'src/canal/a.h=#include "entrada/dedup.h"'
caso 1 entrada_al_bombeo 'src/entrada/a.h=  #  include "bombeo/aviso.h"'
caso 1 tl_db_a_almacen 'tl_db/a.cpp=#include "almacen/db.h"'
caso 1 carpeta_sin_sitio 'src/nueva/a.cpp=#include "plataforma/resultado.h"'
caso 0 prueba_con_herramientas 'tests/motor/a_test.cpp=#include "herramientas/cli_falso.h"' \
  'tests/motor/b_test.cpp=#include "cli_propio.h"'
caso 1 prueba_a_otra_carpeta 'tests/motor/a_test.cpp=#include "../turnos/banco_turnos.h"'

# The real tree is in order.
if ! bash "$script"; then
  echo "FALLA: el árbol de fuentes tiene inclusiones fuera de orden" >&2
  fallos=$((fallos + 1))
fi
[ "$fallos" -eq 0 ]
