#!/usr/bin/env bash
# Installs the Debian packages of scripts/paquetes-debian.txt that are missing.
# Idempotent: when everything is there it asks nothing of apt. Runs as root, or
# through sudo for a desktop user.
set -euo pipefail
cd "$(dirname "$0")"

faltan=()
while read -r p orden _; do
  [[ -z "$p" ]] && continue
  if [[ -n "${orden:-}" ]] && command -v "$orden" >/dev/null; then continue; fi
  estado=$(dpkg-query -W -f='${Status}' "$p" 2>/dev/null || true)
  [[ "$estado" == "install ok installed" ]] || faltan+=("$p")
done < <(sed -e 's/#.*//' paquetes-debian.txt)
[[ ${#faltan[@]} -eq 0 ]] && exit 0

como_root=()
if [[ $(id -u) -ne 0 ]]; then
  command -v sudo >/dev/null || { echo "hace falta root o sudo para instalar: ${faltan[*]}" >&2; exit 1; }
  como_root=(sudo)
fi
echo "instalando: ${faltan[*]}"
"${como_root[@]}" env DEBIAN_FRONTEND=noninteractive apt-get update -qq
"${como_root[@]}" env DEBIAN_FRONTEND=noninteractive apt-get install -y -qq "${faltan[@]}"
