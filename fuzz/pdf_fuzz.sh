#!/usr/bin/env bash
# Builds and runs the PDF reader's fuzz targets with libFuzzer (Debian's clang), under
# AddressSanitizer and UndefinedBehaviorSanitizer.
#
#   fuzz/pdf_fuzz.sh build                 build every target into build-fuzz/
#   fuzz/pdf_fuzz.sh run <target> [secs]   build, then fuzz one target (default 600 s)
#
# Targets: pdf_objetos (object layer), pdf_cmap (ToUnicode maps and font tables),
# pdf_texto (the whole text and image pass). Each target starts from the seeds in
# fuzz/semillas/<target>/ and keeps what it finds in build-fuzz/corpus/<target>/; a
# crash, a hang (-timeout) or a sanitizer report stops the run and leaves its input in
# build-fuzz/.
set -euo pipefail
raiz=$(cd "$(dirname "$0")/.." && pwd)
salida=${TL_FUZZ_SALIDA:-$raiz/build-fuzz}
mkdir -p "$salida"
comun=(-std=c++2b -O1 -g -fsanitize=fuzzer,address,undefined -fno-sanitize-recover=undefined
       -I"$raiz/src")
pdf=("$raiz/src/documentos/pdf_lexico.cpp" "$raiz/src/documentos/pdf_objetos.cpp"
     "$raiz/src/documentos/pdf_fuentes.cpp" "$raiz/src/plataforma/utf8.cpp")
pdf+=("$raiz/src/documentos/pdf_texto.cpp" "$raiz/src/documentos/pdf_imagenes.cpp")

construir() {
  local t=$1
  [ -f "$raiz/fuzz/${t}_fuzz.cpp" ] || { echo "no existe el objetivo $t" >&2; exit 2; }
  clang++ "${comun[@]}" "$raiz/fuzz/${t}_fuzz.cpp" "${pdf[@]}" -lz -o "$salida/$t"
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
