#!/usr/bin/env bash
# Runs every test runner of the project on the build folder given (default build) and
# ends with one summary line per runner, "runner: N passed, N failed, N skipped". Exits
# non-zero when any runner failed. JOBS (from make, the processors) sets how many tests
# run at once.
set -uo pipefail
cd "$(dirname "$0")/.."
build=$(realpath -m "${1:-build}")
# The front end's tests start the command tool of this build.
export TL_BUILD=$build
registro=$(mktemp -d)
# The Node tests' own HOME and a session bus address that leads nowhere (the C++ suites
# and vitest set up their own the same way), so no test reaches the person's data.
mkdir -m 700 "$registro/h" "$registro/rt"
resumen=()
# The names of what failed, gathered from every runner's log and printed just above the
# summary, so the closing lines of a long run say what to look at.
fallidas=()
fallo=0

# What test number N of a ctest log said went wrong (log, N): its first two of
# GoogleTest's "file:line: Failure" with the six lines after each, and a sanitizer's
# report line, each cut to 240 characters. ctest prints a failed test's output right
# after its "Test #N: … ***" line, up to the next test's line.
motivos() {
  awk -v n="$2" '
    $0 ~ ("Test +#" n ": .*[*][*][*]") { dentro = 1; next }
    dentro && (/^ *Start +[0-9]+: / || /^ *[0-9]+\/[0-9]+ +Test +#/) { dentro = 0 }
    !dentro { next }
    /: Failure$/ { if (++k <= 2) quedan = 7 }
    /(ERROR: [A-Za-z]+Sanitizer|runtime error:)/ && !informe { informe = 1; print substr($0, 1, 240) }
    quedan > 0 { print substr($0, 1, 240); quedan-- }
  ' "$1"
}

# The summary line of a ctest run from its log (name, log, ctest's exit code): ctest's
# closing line is "NN% tests passed, F tests failed out of T".
resumir_ctest() {
  local nombre=$1 log=$2 rc=$3 linea fallidos total saltados
  linea=$(grep -E '[0-9]+% tests passed, [0-9]+ tests? failed out of [0-9]+' "$log" | tail -n 1)
  if [[ -n "$linea" ]]; then
    fallidos=$(sed -E 's/.* ([0-9]+) tests? failed out of ([0-9]+).*/\1/' <<<"$linea")
    total=$(sed -E 's/.* failed out of ([0-9]+).*/\1/' <<<"$linea")
    # Skipped tests count as passed in that line; they are listed after it.
    saltados=$(grep -cE '^[[:space:]]*[0-9]+ - .* \(Skipped\)$' "$log")
    resumen+=("$nombre: $((total - fallidos - saltados)) passed, $fallidos failed, $saltados skipped")
    # ctest lists them after "The following tests FAILED:" as "  NN - Name (Failed)";
    # under each, the first lines of what it said went wrong.
    while IFS= read -r l; do
      fallidas+=("$nombre: $l")
      while IFS= read -r m; do fallidas+=("    $m"); done < <(motivos "$log" "${l%% *}")
    done < <(
      sed -n '/^The following tests FAILED:/,/^[^[:space:]]/p' "$log" | sed -nE 's/^[[:space:]]+([0-9]+ - )/\1/p')
  else
    resumen+=("$nombre: 0 passed, 1 failed, 0 skipped")
    rc=1
  fi
  [[ $rc -eq 0 ]] || fallo=1
}

# The fuzz targets' clang build (fuzz/fuzz.sh, run below) is made meanwhile, at the
# lowest priority, with the processors the window runs leave idle.
fuzz_salida="${TL_FUZZ_SALIDA:-${build}-fuzz}"
(TL_FUZZ_SALIDA="$fuzz_salida" JOBS="${JOBS:-$(nproc)}" nice -n 19 bash fuzz/fuzz.sh build \
   >"$registro/fuzz-build.log" 2>&1) &
fuzz_build=$!

# A window run spends most of its time waiting for the page and the program (with four
# side by side, half the processors or more stood idle), so it counts as two of ctest's
# jobs (tl_prueba) and ctest is given half as many jobs again as processors: some six
# window runs side by side, with the short suites beside them.
jobs_ctest=$(( ${JOBS:-$(nproc)} * 3 / 2 ))
ctest --test-dir "$build" --output-on-failure -j "$jobs_ctest" --timeout 300 2>&1 | tee "$registro/ctest.log"
resumir_ctest ctest "$registro/ctest.log" "${PIPESTATUS[0]}"

# The front end's types (ui/): a type error fails the run like a failed test.
if [[ -f ui/package.json ]]; then
  (cd ui && npx tsc --noEmit -p . 2>&1) | tee "$registro/tsc.log"
  rc=${PIPESTATUS[0]}
  errores=$(grep -cE 'error TS[0-9]+' "$registro/tsc.log")
  [[ $rc -ne 0 && $errores -eq 0 ]] && errores=1
  resumen+=("tsc: $errores errors")
  [[ $rc -eq 0 ]] || fallo=1
fi

# vitest (ui/): its closing lines read "Tests  F failed | P passed | S skipped (T)".
if [[ -f ui/package.json ]]; then
  (cd ui && timeout 900 npx vitest run --reporter=default 2>&1) | tee "$registro/vitest.log"
  rc=${PIPESTATUS[0]}
  linea=$(sed 's/\x1b\[[0-9;]*m//g' "$registro/vitest.log" | grep -E '^ *Tests +' | tail -n 1)
  pasados=$(grep -oE '[0-9]+ passed' <<<"$linea" | grep -oE '[0-9]+' || echo 0)
  fallidos=$(grep -oE '[0-9]+ failed' <<<"$linea" | grep -oE '[0-9]+' || echo 0)
  saltados=0
  for n in $(grep -oE '[0-9]+ (skipped|todo)' <<<"$linea" | grep -oE '^[0-9]+'); do saltados=$((saltados + n)); done
  [[ $rc -ne 0 && $fallidos -eq 0 ]] && fallidos=1
  resumen+=("vitest: ${pasados:-0} passed, ${fallidos:-0} failed, $saltados skipped")
  while IFS= read -r l; do fallidas+=("vitest: $l"); done < <(
    sed 's/\x1b\[[0-9;]*m//g' "$registro/vitest.log" | grep -E '^ *FAIL ' | sed -E 's/^ *FAIL +//' | sort -u)
  [[ $rc -eq 0 ]] || fallo=1
fi

# node --test (sidecar/): its closing lines read "# pass P", "# fail F", "# skipped S"
# and "# todo T".
if [[ -f sidecar/package.json ]]; then
  # A hung test fails on its own limit instead of holding the whole run.
  (cd sidecar && env -u GNOME_KEYRING_CONTROL HOME="$registro/h" XDG_CONFIG_HOME="$registro/h/.config" \
     XDG_DATA_HOME="$registro/h/.local/share" XDG_CACHE_HOME="$registro/h/.cache" XDG_RUNTIME_DIR="$registro/rt" \
     DBUS_SESSION_BUS_ADDRESS="unix:path=$registro/sin-bus" timeout 900 node --test --test-timeout=120000 2>&1) |
    tee "$registro/node.log"
  rc=${PIPESTATUS[0]}
  pasados=$(grep -E '^# pass [0-9]+' "$registro/node.log" | tail -n 1 | grep -oE '[0-9]+' || echo 0)
  fallidos=$(grep -E '^# fail [0-9]+' "$registro/node.log" | tail -n 1 | grep -oE '[0-9]+' || echo 0)
  saltados=0
  for clase in skipped todo; do
    n=$(grep -E "^# $clase [0-9]+" "$registro/node.log" | tail -n 1 | grep -oE '[0-9]+' || echo 0)
    saltados=$((saltados + ${n:-0}))
  done
  [[ $rc -ne 0 && $fallidos -eq 0 ]] && fallidos=1
  resumen+=("node: ${pasados:-0} passed, ${fallidos:-0} failed, $saltados skipped")
  # Only the top-level tests' lines ("not ok N - name"), not each nested subtest's.
  while IFS= read -r l; do fallidas+=("node: $l"); done < <(grep -E '^not ok [0-9]+ - ' "$registro/node.log")
  [[ $rc -eq 0 ]] || fallo=1
fi

# libFuzzer's short run of every fuzz target (fuzz/fuzz.sh: a clang build of its own
# beside this one, "<build>-fuzz", under AddressSanitizer and UndefinedBehaviorSanitizer),
# TL_FUZZ_SEGUNDOS each (default 20), JOBS of them at a time: a change that lets one of
# the readers of outside input fault again is caught here. Its lines read "fuzz
# <target>: limpio, N entradas" or "fuzz <target>: HALLAZGO …" with where the input is.
# Its build is the one started before ctest: its log shows only if it failed (the run
# below then builds again and says why).
# On a machine busy with other work that lowest priority gets next to no processor time:
# from here on nothing else of this run competes with that build, so it goes on at the
# normal priority (where the user may raise it back; otherwise it stays where it was).
subir_prioridad() {
  local hijo
  # Its children as the kernel lists them (pgrep is procps', which a bare system lacks).
  for hijo in $(cat /proc/"$1"/task/*/children 2>/dev/null); do subir_prioridad "$hijo"; done
  renice -n 0 -p "$1" >/dev/null 2>&1 || true
}
subir_prioridad "$fuzz_build"
wait "$fuzz_build" || cat "$registro/fuzz-build.log"
(TL_FUZZ_SALIDA="$fuzz_salida" timeout 1800 bash fuzz/fuzz.sh todos "${TL_FUZZ_SEGUNDOS:-20}" \
   "${JOBS:-$(nproc)}" 2>&1) | tee "$registro/fuzz.log"
rc=${PIPESTATUS[0]}
limpios=$(grep -cE '^fuzz [a-z_0-9]+: limpio' "$registro/fuzz.log")
mapfile -t encontrados < <(grep -E '^fuzz [a-z_0-9]+: HALLAZGO' "$registro/fuzz.log")
fallidas+=("${encontrados[@]}")
hallazgos=${#encontrados[@]}
[[ $rc -ne 0 && $hallazgos -eq 0 ]] && hallazgos=1
resumen+=("fuzz: $limpios passed, $hallazgos failed, 0 skipped")
[[ $rc -eq 0 ]] || fallo=1

# The sanitizer pass: the C++ suites again, in the build folder TL_ASAN_BUILD made with
# AddressSanitizer and UndefinedBehaviorSanitizer (`make test` sets it in CI, or with
# ASAN=1). Any report fails its test. The suites that cannot run under them are listed
# with the reason in tests/sanitizadores/excluidas.txt; third-party leaks and
# reports are suppressed in tests/sanitizadores/lsan.supp and ubsan.supp.
if [[ -n "${TL_ASAN_BUILD:-}" ]]; then
  excluidas=$(grep -vE '^[[:space:]]*(#|$)' tests/sanitizadores/excluidas.txt | cut -d'|' -f1 |
    sed -E 's/[[:space:]]+$//' | paste -sd'|' -)
  # A quarantine of 32 MB: the key derivation of every encrypted database sends a
  # quarter of a gigabyte of small blocks through the allocator, which with the default
  # 256 MB made each test process fault in fresh pages for seconds.
  (export ASAN_OPTIONS="halt_on_error=1:detect_leaks=1:strict_string_checks=1:check_initialization_order=1:quarantine_size_mb=32"
   export LSAN_OPTIONS="suppressions=$PWD/tests/sanitizadores/lsan.supp:print_suppressions=0"
   export UBSAN_OPTIONS="halt_on_error=1:print_stacktrace=1:suppressions=$PWD/tests/sanitizadores/ubsan.supp"
   ctest --test-dir "$TL_ASAN_BUILD" --output-on-failure -j "$jobs_ctest" --timeout 600 \
     ${excluidas:+-E "$excluidas"} 2>&1) | tee "$registro/asan.log"
  resumir_ctest "ctest (asan)" "$registro/asan.log" "${PIPESTATUS[0]}"
fi

echo
if ((${#fallidas[@]})); then
  echo "Failed:"
  printf '  %s\n' "${fallidas[@]}"
  echo
fi
printf '%s\n' "${resumen[@]}"
rm -rf "$registro"
exit $fallo
