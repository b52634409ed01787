#!/usr/bin/env bash
# Installs the Debian package (`make deb`) in a fresh Debian 12 (bookworm, minbase)
# made with debootstrap from the Debian archive, the way scripts/debian-limpio.sh makes
# one, and starts it there as a desktop user would: from its menu entry, in a desktop
# session (a virtual display, a D-Bus session with an unlocked gnome-keyring), until
# its page has drawn (e1a_ui_ready.json in the user's data folder). Then it checks
# that the program ran the Node and the scripts the package carries, quits it, and
# removes the package. Run by hand, as root:
#
#     sudo scripts/probar-paquete.sh [package [folder]]
#
# The package defaults to build/tovik-lunvare_<version>_amd64.deb; the chroot is left
# in the folder (default: a new one under /var/tmp) for a look afterwards, with the
# run's output in <folder>/paquete.log. Exits 0 when everything held.
set -euo pipefail
cd "$(dirname "$0")/.."

version=$(sed -nE 's/^project\(tovik_lunvare VERSION ([0-9]+\.[0-9]+\.[0-9]+).*/\1/p' CMakeLists.txt)
deb=$(realpath "${1:-build/tovik-lunvare_${version}_amd64.deb}")
raiz=${2:-$(mktemp -d /var/tmp/tl-paquete-XXXXXX)}
# The root of the system: mktemp makes it 0700, and then no user of the chroot (the
# desktop user, apt's _apt) could reach any file in it.
chmod 755 "$raiz"
espejo=${TL_ESPEJO_DEBIAN:-http://deb.debian.org/debian}

[[ $(id -u) -eq 0 ]] || { echo "hace falta root (debootstrap y chroot)" >&2; exit 1; }
[[ -f $deb ]] || { echo "no está el paquete $deb: armalo con make deb" >&2; exit 1; }
command -v debootstrap >/dev/null || DEBIAN_FRONTEND=noninteractive apt-get -o DPkg::Lock::Timeout=900 install -y -qq debootstrap

montados=()
desmontar() {
  local i
  for ((i = ${#montados[@]} - 1; i >= 0; i--)); do umount -l "${montados[i]}" 2>/dev/null || true; done
}
trap desmontar EXIT

inicio=$(date +%s)
# Debian's own checker first, outside the chroot (its overrides are in the package).
command -v lintian >/dev/null || DEBIAN_FRONTEND=noninteractive apt-get -o DPkg::Lock::Timeout=900 install -y -qq lintian
echo "lintian:"
lintian --tag-display-limit 0 "$deb" 2>&1 | grep -v 'running with root privileges' || true
if [[ ! -x "$raiz/usr/bin/apt-get" ]]; then
  debootstrap --variant=minbase bookworm "$raiz" "$espejo"
fi
cp /etc/resolv.conf "$raiz/etc/resolv.conf"
if compgen -G "/usr/local/share/ca-certificates/*.crt" >/dev/null; then
  mkdir -p "$raiz/usr/local/share/ca-certificates"
  cp /usr/local/share/ca-certificates/*.crt "$raiz/usr/local/share/ca-certificates/"
fi
for m in proc sys dev dev/pts dev/shm; do
  mkdir -p "$raiz/$m"
  mount --bind "/$m" "$raiz/$m"
  montados+=("$raiz/$m")
done
cp "$deb" "$raiz/tmp/paquete.deb"

# Inside: the package with what its Depends and Recommends bring (apt's default), the
# pieces of a desktop session the test stands in for, and a user to run it.
cat >"$raiz/tmp/probar.sh" <<'GUION'
set -euo pipefail
export DEBIAN_FRONTEND=noninteractive
apt-get update -qq
[[ -d /usr/local/share/ca-certificates ]] && apt-get install -y -qq ca-certificates >/dev/null && update-ca-certificates >/dev/null
t0=$(date +%s)
apt-get install -y -qq /tmp/paquete.deb
echo "paquete instalado con sus dependencias en $(( $(date +%s) - t0 )) s"
dpkg -s tovik-lunvare | sed -n '1,/^Depends/p'
apt-get install -y -qq --no-install-recommends xvfb xauth dbus dbus-x11 libglib2.0-bin >/dev/null
id ana >/dev/null 2>&1 || useradd -m -s /bin/bash ana

# The menu entry is where a desktop finds the program, and what `gio launch` starts.
grep -qx 'Exec=tovik-lunvare' /usr/share/applications/tovik-lunvare.desktop
[[ -f /usr/share/icons/hicolor/scalable/apps/tovik-lunvare.svg ]]
command -v tovik-lunvare

cat >/tmp/sesion.sh <<'SESION'
set -euo pipefail
cd "$HOME"
datos="$HOME/Library/Application Support/com.brenu.tovikLunvare"
tmp=$(mktemp -d)
mkfifo "$tmp/pantalla"
Xvfb -displayfd 3 -screen 0 1280x1024x24 -nolisten tcp 3>"$tmp/pantalla" >"$tmp/xvfb.log" 2>&1 &
xvfb=$!
read -r numero <"$tmp/pantalla"
export DISPLAY=:$numero
dbus-run-session -- bash -c '
  set -euo pipefail
  eval "$(printf ana | gnome-keyring-daemon --unlock --components=secrets)"
  export GNOME_KEYRING_CONTROL
  datos=$1
  t0=$(date +%s)
  gio launch /usr/share/applications/tovik-lunvare.desktop >"$HOME/programa.log" 2>&1
  for i in $(seq 1 240); do
    [[ -f "$datos/e1a_ui_ready.json" ]] && break
    sleep 0.5
  done
  if [[ ! -f "$datos/e1a_ui_ready.json" ]]; then
    echo "la página no avisó que dibujó (no está e1a_ui_ready.json)"; cat "$HOME/programa.log"; ls -la "$datos" || true; exit 1
  fi
  echo "página dibujada $(( $(date +%s) - t0 )) s después de abrirlo desde el menú"
  cat "$datos/e1a_ui_ready.json"; echo
  pid=$(grep -o "\"pid\":[0-9]*" "$datos/e1a_ui_ready.json" | cut -d: -f2)
  echo "programa: $(readlink /proc/$pid/exe)"
  [[ $(readlink /proc/$pid/exe) == /usr/lib/tovik-lunvare/bin/tovik-lunvare ]]
  # The start-up report: the Node the program runs is the package'"'"'s, and it is 20.
  grep -F -A5 "\"node_jit\"" "$datos/e1f_report.json"
  grep -qF "\"program\": \"/usr/lib/tovik-lunvare/bin/../Resources/node\"" "$datos/e1f_report.json"
  grep -qF "\\\"node\\\":\\\"v20." "$datos/e1f_report.json"
  # Every Node child of the program runs the package'"'"'s Node.
  for c in /proc/[0-9]*/cmdline; do
    linea=$({ tr "\0" " " <"$c"; } 2>/dev/null || true)
    [[ $linea == /usr/lib/tovik-lunvare/* && $linea != /usr/lib/tovik-lunvare/bin/tovik-lunvare* ]] && echo "hijo: ${linea:0:160}"
  done
  kill -TERM "$pid"
  for i in $(seq 1 40); do kill -0 "$pid" 2>/dev/null || break; sleep 0.25; done
  ! kill -0 "$pid" 2>/dev/null
  echo "el programa terminó al pedírselo"
' _ "$datos"
kill "$xvfb" 2>/dev/null || true
SESION
runuser -l ana -c 'bash /tmp/sesion.sh'

apt-get purge -y -qq tovik-lunvare >/dev/null
[[ ! -e /usr/lib/tovik-lunvare && ! -e /usr/bin/tovik-lunvare && ! -e /usr/share/applications/tovik-lunvare.desktop ]]
echo "quitado: no queda nada del paquete fuera del HOME del usuario"
GUION

set +e
chroot "$raiz" /usr/bin/env -i HOME=/root PATH=/usr/sbin:/usr/bin:/sbin:/bin LANG=C.UTF-8 TERM=dumb \
  bash /tmp/probar.sh 2>&1 | tee "$raiz/paquete.log"
rc=${PIPESTATUS[0]}
set -e
echo "chroot: $raiz, salida en $raiz/paquete.log, estado $rc, $(( $(date +%s) - inicio )) s en total"
exit "$rc"
