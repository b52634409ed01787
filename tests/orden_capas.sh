#!/usr/bin/env bash
# The back end's folders stand in layers, and includes only point down:
#
#   arranque > bombeo > entrada, turnos, motor, documentos > canal > almacen > tl_db > plataforma
#
# Reads every `#include "<folder>/..."` in src/ and tl_db/ and fails, naming the file,
# the line and both folders, when a folder includes one above it, or when a folder has
# no place in the order yet. Folders of one layer may include each other. In tests/, a
# header shared by the suites of several folders lives in tests/herramientas, so an
# include that climbs out of its folder ("../…") fails too.
#
# Usage: orden_capas.sh [source tree]   (default: the tree this script is in)
set -u

raiz=${1:-"$(cd "$(dirname "$0")/.." && pwd)"}

declare -A nivel=(
  [arranque]=7 [bombeo]=6
  [entrada]=5 [turnos]=5 [motor]=5 [documentos]=5
  [canal]=4 [almacen]=3 [tl_db]=2 [plataforma]=1
)

fallos=0
carpetas=()
[ -d "$raiz/tl_db" ] && carpetas+=("$raiz/tl_db")
for d in "$raiz"/src/*/; do [ -d "$d" ] && carpetas+=("${d%/}"); done
[ ${#carpetas[@]} -gt 0 ] || { echo "orden_capas: no hay src/ ni tl_db/ en $raiz" >&2; exit 2; }

for carpeta in "${carpetas[@]}"; do
  propia=$(basename "$carpeta")
  if [ -z "${nivel[$propia]:-}" ]; then
    echo "$carpeta: la carpeta no tiene sitio en el orden de capas" >&2
    fallos=$((fallos + 1))
    continue
  fi
  while IFS= read -r linea; do
    archivo=${linea%%:*}
    resto=${linea#*:}
    numero=${resto%%:*}
    [[ ${resto#*:} =~ \"([^/\"]+)/ ]] || continue
    incluida=${BASH_REMATCH[1]}
    [ -n "${nivel[$incluida]:-}" ] || continue  # a system or third-party header
    if [ "${nivel[$incluida]}" -gt "${nivel[$propia]}" ]; then
      echo "${archivo#"$raiz"/}:$numero: $propia incluye $incluida, que está por encima" >&2
      fallos=$((fallos + 1))
    fi
  done < <(grep -rnE --include='*.h' --include='*.cpp' --include='*.in' \
             '^[[:space:]]*#[[:space:]]*include[[:space:]]*"[^/"]+/' "$carpeta" || true)
done

if [ -d "$raiz/tests" ]; then
  while IFS= read -r linea; do
    echo "${linea#"$raiz"/}: una prueba incluye la cabecera de otra carpeta; va en tests/herramientas" >&2
    fallos=$((fallos + 1))
  done < <(grep -rnE --include='*.h' --include='*.cpp' \
             '^[[:space:]]*#[[:space:]]*include[[:space:]]*"\.\./' "$raiz/tests" || true)
fi

if [ "$fallos" -gt 0 ]; then
  echo "orden_capas: $fallos inclusiones fuera de orden" >&2
  exit 1
fi
