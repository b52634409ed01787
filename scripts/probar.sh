#!/usr/bin/env bash
# Runs every test runner of the project and ends with one summary line per runner,
# "runner: N passed, N failed". Exits non-zero when any runner failed.
set -uo pipefail
build=${1:-build}
cd "$(dirname "$0")/.."
registro=$(mktemp -d)
resumen=()
fallo=0

# ctest: its closing line is "NN% tests passed, F tests failed out of T".
ctest --test-dir "$build" --output-on-failure -j "$(nproc)" 2>&1 | tee "$registro/ctest.log"
rc=${PIPESTATUS[0]}
linea=$(grep -E '[0-9]+% tests passed, [0-9]+ tests? failed out of [0-9]+' "$registro/ctest.log" | tail -n 1)
if [[ -n "$linea" ]]; then
  fallidos=$(sed -E 's/.* ([0-9]+) tests? failed out of ([0-9]+).*/\1/' <<<"$linea")
  total=$(sed -E 's/.* failed out of ([0-9]+).*/\1/' <<<"$linea")
  resumen+=("ctest: $((total - fallidos)) passed, $fallidos failed")
else
  resumen+=("ctest: 0 passed, 1 failed")
  rc=1
fi
[[ $rc -eq 0 ]] || fallo=1

echo
printf '%s\n' "${resumen[@]}"
rm -rf "$registro"
exit $fallo
