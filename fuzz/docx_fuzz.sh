#!/usr/bin/env bash
# Builds and runs the DOCX reader's fuzz target with libFuzzer (Debian's clang 16:
# packages clang-16 and libclang-rt-16-dev), under AddressSanitizer and
# UndefinedBehaviorSanitizer.
#
# Our sources return std::expected, which GCC 12's library offers only to compilers
# that announce C++20 concepts in full (__cpp_concepts 202002). Clang 16 implements
# what <expected> needs but still announces 201907, so the build raises the macro.
#
#   fuzz/docx_fuzz.sh build          build the target into build-fuzz/
#   fuzz/docx_fuzz.sh run [secs]     build, then fuzz (default 600 s)
#
# The starting corpus is written by fuzz/docx_semillas.cpp from the test builder into
# build-fuzz/semillas/docx/; what the run finds stays in build-fuzz/corpus/docx/. A
# crash, a hang (-timeout) or a sanitizer report stops the run and leaves its input in
# build-fuzz/.
set -euo pipefail
raiz=$(cd "$(dirname "$0")/.." && pwd)
salida=${TL_FUZZ_SALIDA:-$raiz/build-fuzz}
clang=${TL_FUZZ_CLANG:-clang++-16}
mkdir -p "$salida"
fuentes=("$raiz/src/documentos/docx.cpp" "$raiz/src/documentos/zip.cpp" "$raiz/src/documentos/texto_plano.cpp"
         "$raiz/src/documentos/extraccion.cpp" "$raiz/src/plataforma/utf8.cpp")

comun=(-std=c++2b -Wno-macro-redefined -D__cpp_concepts=202002L)

construir() {
  "$clang" "${comun[@]}" -O1 -g -fsanitize=fuzzer,address,undefined -fno-sanitize-recover=undefined \
    -I"$raiz/src" "$raiz/fuzz/docx_fuzz.cpp" "${fuentes[@]}" -lz -o "$salida/docx"
  "$clang" "${comun[@]}" -O1 "$raiz/fuzz/docx_semillas.cpp" -lz -o "$salida/docx_semillas"
  mkdir -p "$salida/semillas/docx"
  "$salida/docx_semillas" "$salida/semillas/docx"
}

case ${1:-build} in
  build) construir ;;
  run)
    segundos=${2:-600}
    construir
    mkdir -p "$salida/corpus/docx"
    cd "$salida"
    exec ./docx -max_total_time="$segundos" -timeout=60 -rss_limit_mb=2560 -max_len=262144 \
      corpus/docx semillas/docx ;;
  *) echo "uso: $0 build | run [segundos]" >&2; exit 2 ;;
esac
