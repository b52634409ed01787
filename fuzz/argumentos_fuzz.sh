#!/usr/bin/env bash
# Builds and runs the argument map's fuzz target with libFuzzer (Debian's clang 16:
# packages clang-16 and libclang-rt-16-dev), under AddressSanitizer and
# UndefinedBehaviorSanitizer. As for the other targets, the build raises
# __cpp_concepts so that GCC 12's <expected> is offered to clang.
#
#   fuzz/argumentos_fuzz.sh build          build the target into build-fuzz/
#   fuzz/argumentos_fuzz.sh run [secs]     build, then fuzz (default 600 s)
#
# The run starts from fuzz/semillas/argumentos/ and keeps what it finds in
# build-fuzz/corpus/argumentos/; a crash, a hang (-timeout) or a sanitizer report stops
# it and leaves its input in build-fuzz/.
set -euo pipefail
raiz=$(cd "$(dirname "$0")/.." && pwd)
salida=${TL_FUZZ_SALIDA:-$raiz/build-fuzz}
clang=${TL_FUZZ_CLANG:-clang++-16}
mkdir -p "$salida"

construir() {
  "$clang" -std=c++2b -Wno-macro-redefined -D__cpp_concepts=202002L -O1 -g \
    -fsanitize=fuzzer,address,undefined -fno-sanitize-recover=undefined \
    -I"$raiz/src" "$raiz/fuzz/argumentos_fuzz.cpp" "$raiz/src/arranque/argumentos.cpp" -o "$salida/argumentos"
}

case ${1:-build} in
  build) construir ;;
  run)
    segundos=${2:-600}
    construir
    mkdir -p "$salida/corpus/argumentos"
    cd "$salida"
    exec ./argumentos -max_total_time="$segundos" -timeout=10 -rss_limit_mb=2560 -max_len=65536 \
      corpus/argumentos "$raiz/fuzz/semillas/argumentos" ;;
  *) echo "uso: $0 build | run [segundos]" >&2; exit 2 ;;
esac
