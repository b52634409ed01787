#!/usr/bin/env bash
# Checks that the test runs leave a person's own data alone: runs the given command
# (by default every test runner, through scripts/probar.sh) as from a desktop session,
# with a session bus holding an unlocked keyring with an item of the application in
# it and a HOME whose data folder holds files of its own, then compares both with
# what they held before. Exits non-zero when either changed.
#   scripts/comprobar-aislamiento.sh [build folder] [command...]
# The build folder's suites must be built (`make test` builds them; `make build` does not).
set -euo pipefail
cd "$(dirname "$0")/.."
build=${1:-build}
shift || true
[[ $# -gt 0 ]] || set -- bash scripts/probar.sh "$build"

raiz=$(mktemp -d)
export TL_HOGAR_CENTINELA=$raiz/hogar
# The session's keyring outlives its bus: whatever still runs with the session's HOME
# goes with the script.
terminar_de_home() {
  local p
  for p in /proc/[0-9]*; do
    grep -qzxF "HOME=$TL_HOGAR_CENTINELA" "$p/environ" 2>/dev/null && kill "${p#/proc/}" 2>/dev/null
  done
  return 0
}
trap 'terminar_de_home; rm -rf "$raiz"' EXIT
datos="$TL_HOGAR_CENTINELA/Library/Application Support/com.brenu.tovikLunvare"
mkdir -p "$datos" "$raiz/rt"
chmod 700 "$raiz/rt"
printf 'centinela\n' >"$datos/e7c_bitacora.log"
printf '{}' >"$datos/e7a_llavero.json"

# The data folder: every entry with its size, time and mode.
foto_datos() { (cd "$datos" && find . -printf '%p %s %T@ %m\n' | LC_ALL=C sort); }
# The keyring: the items of the login collection, and what the application's own
# item holds.
foto_llavero() {
  gdbus introspect --session --dest org.freedesktop.secrets \
    --object-path /org/freedesktop/secrets/collection/login --only-properties | grep -E '^ *(node|readonly ao Items)' || true
  secret-tool search --all service com.brenu.tovikLunvare account clave-reposo-v1 2>&1 || true
}
export -f foto_datos foto_llavero
export datos raiz

HOME=$TL_HOGAR_CENTINELA XDG_RUNTIME_DIR=$raiz/rt dbus-run-session -- bash -c '
  set -euo pipefail
  eval "$(printf centinela | gnome-keyring-daemon --unlock --components=secrets)" >/dev/null
  printf "%064d" 7 | secret-tool store --label="Tovik Lunvare: centinela" service com.brenu.tovikLunvare account clave-reposo-v1
  foto_datos >"$raiz/datos.antes"; foto_llavero >"$raiz/llavero.antes"
  set +e
  "$@"
  rc=$?
  set -e
  foto_datos >"$raiz/datos.despues"; foto_llavero >"$raiz/llavero.despues"
  exit $rc
' comprobar "$@" && rc=0 || rc=$?

cambio=0
if ! diff -u "$raiz/datos.antes" "$raiz/datos.despues"; then
  echo "las pruebas cambiaron la carpeta de datos de HOME" >&2
  cambio=1
fi
if ! diff -u "$raiz/llavero.antes" "$raiz/llavero.despues"; then
  echo "las pruebas cambiaron el llavero de la sesión" >&2
  cambio=1
fi
[[ $cambio -eq 0 ]] && echo "HOME y llavero de la sesión intactos"
[[ $rc -eq 0 && $cambio -eq 0 ]]
