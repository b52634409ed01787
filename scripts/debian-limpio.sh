#!/usr/bin/env bash
# Runs `.ci/run` from a plain clone inside a fresh Debian 12 (bookworm, minbase) made
# with debootstrap from the Debian archive, in a chroot. Run by hand, as root, to see
# that a machine with nothing but Debian's own packages builds and passes everything:
#
#     sudo scripts/debian-limpio.sh [repository [folder]]
#
# The repository (default: this checkout) is cloned as it is committed; the chroot is
# left in the folder (default: a new one under /var/tmp) for a look afterwards, with
# the run's output in <folder>/ci.log. JOBS (default 4) caps the build's parallel jobs.
# Exits with the status of `.ci/run`.
set -euo pipefail

repo=$(cd "${1:-$(dirname "$0")/..}" && pwd)
raiz=${2:-$(mktemp -d /var/tmp/tl-debian-XXXXXX)}
espejo=${TL_ESPEJO_DEBIAN:-http://deb.debian.org/debian}

[[ $(id -u) -eq 0 ]] || { echo "hace falta root (debootstrap y chroot)" >&2; exit 1; }
command -v debootstrap >/dev/null || DEBIAN_FRONTEND=noninteractive apt-get install -y -qq debootstrap

montados=()
desmontar() {
  local i
  for ((i = ${#montados[@]} - 1; i >= 0; i--)); do umount -l "${montados[i]}" 2>/dev/null || true; done
}
trap desmontar EXIT

if [[ ! -x "$raiz/usr/bin/git" ]]; then
  debootstrap --variant=minbase --include=git,make,ca-certificates bookworm "$raiz" "$espejo"
fi
cp /etc/resolv.conf "$raiz/etc/resolv.conf"
# A site whose outgoing TLS passes through its own authority (kept by this machine in
# /usr/local/share/ca-certificates) needs it inside too, for apt, git and npm.
entorno_ca=()
if compgen -G "/usr/local/share/ca-certificates/*.crt" >/dev/null; then
  cp /usr/local/share/ca-certificates/*.crt "$raiz/usr/local/share/ca-certificates/"
  chroot "$raiz" /usr/sbin/update-ca-certificates >/dev/null
  entorno_ca=(NODE_EXTRA_CA_CERTS=/etc/ssl/certs/ca-certificates.crt)
fi

for m in proc sys dev dev/pts dev/shm; do
  mkdir -p "$raiz/$m"
  mount --bind "/$m" "$raiz/$m"
  montados+=("$raiz/$m")
done
# A plain clone of what is committed (made from outside: a worktree's .git points
# to a folder the chroot cannot see).
rm -rf "$raiz/root/proyecto"
git clone -q "$repo" "$raiz/root/proyecto"

set +e
chroot "$raiz" /usr/bin/env -i HOME=/root PATH=/usr/sbin:/usr/bin:/sbin:/bin LANG=C.UTF-8 TERM=dumb \
  JOBS="${JOBS:-4}" "${entorno_ca[@]}" bash -c 'cd /root/proyecto && ./.ci/run' 2>&1 | tee "$raiz/ci.log"
rc=${PIPESTATUS[0]}
set -e
echo "chroot: $raiz, salida en $raiz/ci.log, estado $rc"
exit "$rc"
