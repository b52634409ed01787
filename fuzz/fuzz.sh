#!/usr/bin/env bash
# Builds and runs the fuzz targets (fuzz/objetivos.cmake: one per reader of outside
# input) with libFuzzer, under AddressSanitizer and UndefinedBehaviorSanitizer, in a
# clang build of the tree of its own (Debian's clang 16: packages clang-16 and
# libclang-rt-16-dev).
#
#   fuzz/fuzz.sh build                        configure the build and build every target
#   fuzz/fuzz.sh lista                        the targets' names, one a line
#   fuzz/fuzz.sh run <target> [secs]          build, then fuzz one target (default 600 s)
#   fuzz/fuzz.sh todos [secs] [at once]       build, then fuzz every target for `secs`
#                                             (default 20), at most `at once` of them
#                                             at a time (default 2); one line per target
#
# Each run starts from the target's seeds, fuzz/semillas/<target>/ (for docx the test
# builder's archives, written into <out>/semillas/docx/), and keeps the inputs it finds
# in <out>/corpus/<target>/, so later runs go on from there. A crash, a hang (the
# target's -timeout), a leak or a sanitizer report stops the run; its input is left in
# <out>/hallazgos/<target>/ and `todos` keeps each run's log in <out>/registros/.
# An input worth keeping after its fault is mended goes into fuzz/semillas/<target>/,
# where every build's test SemillasFuzz.<target> tries it again.
#
# Environment: TL_FUZZ_SALIDA the build folder <out> (default build-fuzz in the tree),
# TL_FUZZ_CLANG the compiler (default clang++-16), JOBS the build's parallel jobs.
set -euo pipefail
raiz=$(cd "$(dirname "$0")/.." && pwd)
salida=$(realpath -m "${TL_FUZZ_SALIDA:-$raiz/build-fuzz}")
clang=${TL_FUZZ_CLANG:-clang++-16}
clang_c=${clang/clang++/clang}

objetivos() { sed -nE 's/^tl_objetivo_fuzz\(([a-z_0-9]+) .*/\1/p' "$raiz/fuzz/objetivos.cmake"; }

# libFuzzer's options per target: the longest input worth trying and how long one
# input may take before it counts as a hang.
opciones() {
  case $1 in
    docx) echo "-max_len=262144 -timeout=60" ;;
    intercambio) echo "-max_len=8192 -timeout=10" ;;
    *) echo "-max_len=65536 -timeout=10" ;;
  esac
}

construir() {
  command -v "$clang" >/dev/null || { echo "no está $clang (paquetes clang-16 y libclang-rt-16-dev)" >&2; exit 2; }
  cmake -S "$raiz" -B "$salida" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DTL_FUZZ=ON \
    -DCMAKE_CXX_COMPILER="$clang" -DCMAKE_C_COMPILER="$clang_c" >/dev/null
  cmake --build "$salida" -j "${JOBS:-$(nproc)}" --target fuzz
  mkdir -p "$salida/semillas/docx"
  "$salida/fuzz/docx_semillas" "$salida/semillas/docx"
}

# The sanitizers' settings of every run: stop at the first report, with third-party
# leaks and reports suppressed as in the sanitizer pass of the tests.
export ASAN_OPTIONS="halt_on_error=1:detect_leaks=1:strict_string_checks=1"
export LSAN_OPTIONS="suppressions=$raiz/tests/sanitizadores/lsan.supp:print_suppressions=0"
export UBSAN_OPTIONS="halt_on_error=1:print_stacktrace=1:suppressions=$raiz/tests/sanitizadores/ubsan.supp"

# One run of target $1 for $2 seconds; further arguments go to libFuzzer.
correr() {
  local t=$1 segundos=$2
  shift 2
  local semillas=()
  [[ -d $raiz/fuzz/semillas/$t ]] && semillas+=("$raiz/fuzz/semillas/$t")
  [[ -d $salida/semillas/$t ]] && semillas+=("$salida/semillas/$t")
  mkdir -p "$salida/corpus/$t" "$salida/hallazgos/$t"
  # shellcheck disable=SC2046
  "$salida/fuzz/$t" -max_total_time="$segundos" $(opciones "$t") -rss_limit_mb=2560 \
    -artifact_prefix="$salida/hallazgos/$t/" "$@" "$salida/corpus/$t" "${semillas[@]}"
}

case ${1:-build} in
  build) construir ;;
  lista) objetivos ;;
  run)
    t=${2:?objetivo}
    objetivos | grep -qx "$t" || { echo "no existe el objetivo $t" >&2; exit 2; }
    construir
    correr "$t" "${3:-600}" ;;
  todos)
    segundos=${2:-20}
    a_la_vez=${3:-2}
    construir
    mkdir -p "$salida/registros"
    declare -A pids=()
    fallo=0
    # Each run's outcome is one line: the target, then "limpio" with its count of
    # inputs tried, or "HALLAZGO" and where its input and log are.
    informar() {
      local t=$1 rc=$2 log="$salida/registros/$1.log"
      if [[ $rc -eq 0 ]]; then
        echo "fuzz $t: limpio, $(grep -oE '^Done [0-9]+ runs' "$log" | grep -oE '[0-9]+' || echo '?') entradas"
      else
        fallo=1
        echo "fuzz $t: HALLAZGO (salida $rc): $(grep -oE 'Test unit written to .*' "$log" | sed 's/Test unit written to //' || true) registro $log"
        grep -E '^(==[0-9]+==ERROR|SUMMARY|.*runtime error)' "$log" | head -n 5 || true
      fi
    }
    esperar_uno() {
      local pid t rc
      wait -n -p pid "${!pids[@]}" && rc=0 || rc=$?
      t=${pids[$pid]}
      unset "pids[$pid]"
      informar "$t" "$rc"
    }
    for t in $(objetivos); do
      while [[ ${#pids[@]} -ge $a_la_vez ]]; do esperar_uno; done
      correr "$t" "$segundos" >"$salida/registros/$t.log" 2>&1 &
      pids[$!]=$t
    done
    while [[ ${#pids[@]} -gt 0 ]]; do esperar_uno; done
    exit $fallo ;;
  *) echo "uso: $0 build | lista | run <objetivo> [segundos] | todos [segundos] [a la vez]" >&2; exit 2 ;;
esac
