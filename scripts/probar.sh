#!/usr/bin/env bash
# Runs every test runner of the project and ends with one summary line per runner,
# "runner: N passed, N failed". Exits non-zero when any runner failed.
set -uo pipefail
build=${1:-build}
cd "$(dirname "$0")/.."
registro=$(mktemp -d)
# The Node tests' own HOME and a session bus address that leads nowhere (the C++ suites
# and vitest set up their own the same way), so no test reaches the person's data.
mkdir -m 700 "$registro/h" "$registro/rt"
resumen=()
fallo=0

# ctest: its closing line is "NN% tests passed, F tests failed out of T".
ctest --test-dir "$build" --output-on-failure -j "$(nproc)" --timeout 300 2>&1 | tee "$registro/ctest.log"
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

# vitest (ui/): its closing lines read "Tests  F failed | P passed (T)".
if [[ -f ui/package.json ]]; then
  (cd ui && timeout 900 npx vitest run --reporter=default 2>&1) | tee "$registro/vitest.log"
  rc=${PIPESTATUS[0]}
  linea=$(sed 's/\x1b\[[0-9;]*m//g' "$registro/vitest.log" | grep -E '^ *Tests +' | tail -n 1)
  pasados=$(grep -oE '[0-9]+ passed' <<<"$linea" | grep -oE '[0-9]+' || echo 0)
  fallidos=$(grep -oE '[0-9]+ failed' <<<"$linea" | grep -oE '[0-9]+' || echo 0)
  [[ $rc -ne 0 && $fallidos -eq 0 ]] && fallidos=1
  resumen+=("vitest: ${pasados:-0} passed, ${fallidos:-0} failed")
  [[ $rc -eq 0 ]] || fallo=1
fi

# node --test (sidecar/): its closing lines read "# pass P" and "# fail F".
if [[ -f sidecar/package.json ]]; then
  # A hung test fails on its own limit instead of holding the whole run.
  (cd sidecar && env -u GNOME_KEYRING_CONTROL HOME="$registro/h" XDG_CONFIG_HOME="$registro/h/.config" \
     XDG_DATA_HOME="$registro/h/.local/share" XDG_CACHE_HOME="$registro/h/.cache" XDG_RUNTIME_DIR="$registro/rt" \
     DBUS_SESSION_BUS_ADDRESS="unix:path=$registro/sin-bus" timeout 900 node --test --test-timeout=120000 2>&1) |
    tee "$registro/node.log"
  rc=${PIPESTATUS[0]}
  pasados=$(grep -E '^# pass [0-9]+' "$registro/node.log" | tail -n 1 | grep -oE '[0-9]+' || echo 0)
  fallidos=$(grep -E '^# fail [0-9]+' "$registro/node.log" | tail -n 1 | grep -oE '[0-9]+' || echo 0)
  [[ $rc -ne 0 && $fallidos -eq 0 ]] && fallidos=1
  resumen+=("node: ${pasados:-0} passed, ${fallidos:-0} failed")
  [[ $rc -eq 0 ]] || fallo=1
fi

echo
printf '%s\n' "${resumen[@]}"
rm -rf "$registro"
exit $fallo
