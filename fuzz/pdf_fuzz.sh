#!/usr/bin/env bash
# Builds and runs the PDF reader's fuzz targets with libFuzzer (Debian's clang 16:
# packages clang-16 and libclang-rt-16-dev), under AddressSanitizer and
# UndefinedBehaviorSanitizer. GCC 12's <expected> wants a compiler that announces
# C++20 concepts in full, which clang 16 implements but does not announce: the build
# raises the macro.
#
#   fuzz/pdf_fuzz.sh build                 build every target into build-fuzz/
#   fuzz/pdf_fuzz.sh run <target> [secs]   build, then fuzz one target (default 600 s)
#
# Targets: pdf_objetos (object layer), pdf_cmap (ToUnicode maps, font tables, glyph
# names and widths),
# pdf_texto (the whole reader, `extraccion::extraer_texto_pdf`, and its page pass). Each target starts from the seeds in
# fuzz/semillas/<target>/ and keeps what it finds in build-fuzz/corpus/<target>/; a
# crash, a hang (-timeout) or a sanitizer report stops the run and leaves its input in
# build-fuzz/.
set -euo pipefail
raiz=$(cd "$(dirname "$0")/.." && pwd)
salida=${TL_FUZZ_SALIDA:-$raiz/build-fuzz}
clang=${TL_FUZZ_CLANG:-clang++-16}
mkdir -p "$salida"
comun=(-std=c++2b -Wno-macro-redefined -D__cpp_concepts=202002L -O1 -g -fsanitize=fuzzer,address,undefined -fno-sanitize-recover=undefined
       -I"$raiz/src")
pdf=("$raiz/src/documentos/pdf_lexico.cpp" "$raiz/src/documentos/pdf_objetos.cpp"
     "$raiz/src/documentos/pdf_glifos.cpp" "$raiz/src/documentos/pdf_fuentes.cpp"
     "$raiz/src/documentos/pdf_anchos.cpp" "$raiz/src/plataforma/utf8.cpp")
pdf+=("$raiz/src/documentos/pdf_texto.cpp" "$raiz/src/documentos/pdf_imagenes.cpp"
     "$raiz/src/documentos/pdf_lector.cpp" "$raiz/src/documentos/texto_plano.cpp"
     "$raiz/src/documentos/extraccion.cpp")

construir() {
  local t=$1
  [ -f "$raiz/fuzz/${t}_fuzz.cpp" ] || { echo "no existe el objetivo $t" >&2; exit 2; }
  "$clang" "${comun[@]}" "$raiz/fuzz/${t}_fuzz.cpp" "${pdf[@]}" -lz -o "$salida/$t"
}

case ${1:-build} in
  build)
    for f in "$raiz"/fuzz/pdf_*_fuzz.cpp; do t=$(basename "$f" _fuzz.cpp); construir "$t"; done ;;
  run)
    t=${2:?objetivo}; segundos=${3:-600}
    construir "$t"
    mkdir -p "$salida/corpus/$t"
    semillas=()
    [ -d "$raiz/fuzz/semillas/$t" ] && semillas=("$raiz/fuzz/semillas/$t")
    cd "$salida"
    exec "./$t" -max_total_time="$segundos" -timeout=10 -rss_limit_mb=2560 -max_len=65536 \
      "corpus/$t" "${semillas[@]}" ;;
  *) echo "uso: $0 build | run <objetivo> [segundos]" >&2; exit 2 ;;
esac
