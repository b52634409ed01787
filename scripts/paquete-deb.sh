#!/usr/bin/env bash
# The Debian package of the program (`make deb`):
#
#     scripts/paquete-deb.sh [build folder [output folder]]
#
# makes <output>/tovik-lunvare_<version>_amd64.deb (default: the build folder) from the
# program the build folder holds, with everything it runs beside it, laid out where the
# program's own lookups find them from /usr/lib/tovik-lunvare/bin/tovik-lunvare:
#   ../Resources/node      the pinned Node 20 (scripts/instalar-node.sh): Debian 12's is 18
#   ../Resources/sidecar/  the four Node scripts, their modules, and their packages
#                          (production only, this machine's platform's binaries only)
# and /usr/bin/tovik-lunvare, the menu entry and its icon. The page is inside the
# program. The data folder stays the user's, under $HOME, as for any start.
#
# Depends comes from dpkg-shlibdeps over every ELF file of the package, plus curl and
# ca-certificates (the downloads of the embedding model and the OCR languages). A
# Secret Service (gnome-keyring on a Debian desktop) is recommended: without one the
# program stops at start with code 78.
#
# TL_DEB_COMPRESION (xz by default) is dpkg-deb's compressor, TL_DEB_TRABAJO the folder
# it is laid out in (<build>/paquete); the checks of `make test` use a faster compressor
# and a folder of their own. The files' times are the last commit's, so two runs on one commit
# give the same files.
set -euo pipefail
cd "$(dirname "$0")/.."
raiz_arbol=$PWD

build=$(realpath -m "${1:-build}")
salida=$(realpath -m "${2:-$build}")
compresion=${TL_DEB_COMPRESION:-xz}
mantenedor=${TL_DEB_MANTENEDOR:-Brenu <soporte@brenu.example>}
sitio=${TL_DEB_SITIO:-https://brenu.example}

nombre=tovik-lunvare
version=$(sed -nE 's/^project\(tovik_lunvare VERSION ([0-9]+\.[0-9]+\.[0-9]+).*/\1/p' CMakeLists.txt)
arquitectura=$(dpkg --print-architecture)
programa=$build/src/arranque/$nombre
[[ -n $version ]] || { echo "no se encontró la versión del proyecto en CMakeLists.txt" >&2; exit 1; }
[[ -x $programa ]] || { echo "falta $programa: compilá el programa (make build) antes de empaquetarlo" >&2; exit 1; }
for h in dpkg-deb dpkg-shlibdeps strip npm; do
  command -v "$h" >/dev/null || { echo "hace falta $h para armar el paquete (scripts/paquetes-debian.txt)" >&2; exit 1; }
done
[[ -d sidecar/node_modules ]] || { echo "faltan los paquetes de sidecar/: make build los instala" >&2; exit 1; }

node_paquete=.herramientas/node-paquete
bash scripts/instalar-node.sh "$node_paquete"

trabajo=${TL_DEB_TRABAJO:-$build/paquete}
rm -rf "$trabajo"
raiz=$trabajo/raiz
lib=$raiz/usr/lib/$nombre
recursos=$lib/Resources
mkdir -p "$raiz/DEBIAN" "$lib/bin" "$recursos/sidecar" "$raiz/usr/bin" "$raiz/usr/share/applications" \
  "$raiz/usr/share/icons/hicolor/scalable/apps" "$raiz/usr/share/doc/$nombre"

# The program and Node, without their debugging symbols (Node keeps the dynamic symbols
# its native modules link against).
install -m 0755 "$programa" "$lib/bin/$nombre"
install -m 0755 "$node_paquete/bin/node" "$recursos/node"
strip --remove-section=.comment --remove-section=.note --strip-unneeded "$lib/bin/$nombre" "$recursos/node"
ln -s "../lib/$nombre/bin/$nombre" "$raiz/usr/bin/$nombre"

# The Node scripts the program starts, the modules they import, and their packages as
# the lockfile pins them, without the development ones and without the prebuilt
# binaries of other systems and processors.
# The scripts are the four the program starts and every module they import, followed
# from import to import (the simulator and the tests stay out).
pendientes=(canal.mjs embed.mjs ocr.mjs validar.mjs)
while ((${#pendientes[@]} > 0)); do
  f=${pendientes[0]}
  pendientes=("${pendientes[@]:1}")
  [[ -f $recursos/sidecar/$f ]] && continue
  [[ -f sidecar/$f ]] || { echo "sidecar/$f no existe (lo importa uno de los scripts)" >&2; exit 1; }
  install -m 0644 "sidecar/$f" "$recursos/sidecar/$f"
  while read -r importado; do pendientes+=("$importado"); done < <(
    grep -oE "(from|import\() *'\./[^']+'" "sidecar/$f" | sed -E "s/.*'\.\/([^']+)'/\1/")
done
install -m 0644 sidecar/package.json sidecar/package-lock.json "$recursos/sidecar/"
cp -a sidecar/node_modules "$recursos/sidecar/"
(cd "$recursos/sidecar" && npm prune --omit=dev --ignore-scripts --no-audit --no-fund --loglevel=error >/dev/null)
modulos=$recursos/sidecar/node_modules
rm -rf "$modulos/.bin"
find "$modulos" -depth -type d \( -name darwin -o -name win32 -o -name 'darwin-*' -o -name 'win32-*' \
  -o -path '*/linux/arm64' -o -path '*/linux/arm' -o -name 'linux-arm*' -o -name 'linuxmusl-*' \) -exec rm -rf {} +
# What the packages keep for their own development, never loaded: their tools'
# settings and hooks, their examples and their tests of their own.
find "$modulos" -mindepth 2 \( -name '.*' -o -name __tests__ -o -name example -o -name examples \) -prune -exec rm -rf {} +

# The native modules' own libraries, without their debugging symbols as well.
find "$modulos" -type f \( -name '*.node' -o -name '*.so' -o -name '*.so.*' \) \
  -exec strip --remove-section=.comment --remove-section=.note --strip-unneeded {} +

install -m 0644 ui/public/tovik-lunvare.svg "$raiz/usr/share/icons/hicolor/scalable/apps/$nombre.svg"
install -m 0644 scripts/paquete/$nombre.desktop "$raiz/usr/share/applications/$nombre.desktop"

# Documentation: the copyright file, Node's licence (with those of what it bundles), the
# package's changelog and the manual page; what lintian is told to let be.
fecha=$(git -C "$raiz_arbol" log -1 --format=%ct 2>/dev/null || date +%s)
sed -e "s|@MANTENEDOR@|$mantenedor|" -e "s|@SITIO@|$sitio|" -e "s|@ANIO@|$(date -u -d "@$fecha" +%Y)|" \
  scripts/paquete/copyright >"$raiz/usr/share/doc/$nombre/copyright"
install -m 0644 "$node_paquete/LICENSE" "$raiz/usr/share/doc/$nombre/LICENSE.node"
printf '%s (%s) unstable; urgency=medium\n\n  * Package of version %s.\n\n -- %s  %s\n' \
  "$nombre" "$version" "$version" "$mantenedor" "$(date -u -R -d "@$fecha")" |
  gzip -9n >"$raiz/usr/share/doc/$nombre/changelog.gz"
mkdir -p "$raiz/usr/share/man/man1" "$raiz/usr/share/lintian/overrides"
sed -e "s|@VERSION@|$version|" scripts/paquete/$nombre.1 | gzip -9n >"$raiz/usr/share/man/man1/$nombre.1.gz"
install -m 0644 scripts/paquete/lintian-overrides "$raiz/usr/share/lintian/overrides/$nombre"

# Modes: folders 0755, files 0644, the two programs 0755.
find "$raiz" -type d -exec chmod 0755 {} +
find "$raiz" -type f -exec chmod 0644 {} +
chmod 0755 "$lib/bin/$nombre" "$recursos/node"

# Depends: the libraries of every ELF file of the package (those the package carries
# itself, the native modules' own, are left out by dpkg-shlibdeps), then the commands
# the program runs.
mapfile -t elfs < <(find "$raiz" -type f \( -name '*.node' -o -name '*.so' -o -name '*.so.*' \) -print | sort)
elfs=("$lib/bin/$nombre" "$recursos/node" "${elfs[@]}")
mkdir -p "$trabajo/debian"
printf 'Source: %s\n\nPackage: %s\nArchitecture: %s\n' "$nombre" "$nombre" "$arquitectura" >"$trabajo/debian/control"
bibliotecas=$(cd "$trabajo" && dpkg-shlibdeps -O "${elfs[@]/#/-e}" 2>"$trabajo/shlibdeps.log" | sed -n 's/^shlibs:Depends=//p')
[[ -n $bibliotecas ]] || { cat "$trabajo/shlibdeps.log" >&2; echo "dpkg-shlibdeps no dio ninguna dependencia" >&2; exit 1; }
rm -rf "$trabajo/debian"

tamano=$(du -sk --apparent-size "$raiz/usr" | cut -f1)
cat >"$raiz/DEBIAN/control" <<EOF
Package: $nombre
Version: $version
Architecture: $arquitectura
Maintainer: $mantenedor
Installed-Size: $tamano
Depends: $bibliotecas, curl, ca-certificates
Recommends: gnome-keyring
Suggests: fonts-noto-cjk
Section: net
Priority: optional
Homepage: $sitio
Description: agente de WhatsApp 100% local
 Tovik Lunvare answers a small business's WhatsApp customers with an AI agent
 running on the business's own computer. Customer messages are kept in an
 encrypted local database; a person can take over any conversation from the
 inbox; the business's documents are indexed so replies can draw on them;
 replies pass through guards before they are sent.
 .
 The replies are written by an AI command-line tool already installed on the
 computer (claude or codex). The program keeps its data in the user's home
 folder and its database key in the desktop's Secret Service.
EOF
(cd "$raiz" && find usr -type f -print0 | sort -z | xargs -0 md5sum) >"$raiz/DEBIAN/md5sums"
chmod 0644 "$raiz/DEBIAN/control" "$raiz/DEBIAN/md5sums"

find "$raiz" -exec touch -h -d "@$fecha" {} +
mkdir -p "$salida"
deb=$salida/${nombre}_${version}_${arquitectura}.deb
SOURCE_DATE_EPOCH=$fecha dpkg-deb --root-owner-group -Z"$compresion" --threads-max="${JOBS:-3}" --build "$raiz" "$deb" >/dev/null
echo "$deb"
