#!/usr/bin/env bash
# The Debian package of this build, made without compression into a folder of this
# test's own and checked without installing it:
#   - its files: the program, the package's Node, each Node script the program starts
#     and every module those import, the menu entry and its icon, the documentation;
#     nothing of the tests (the simulator, the tests' program), nothing of another
#     system's binaries, everything root's;
#   - the program is the one `make run` builds (no test double's address inside);
#   - its control fields: name, version, Depends with the libraries the program links
#     and the commands it runs, each a package Debian 12 has; no Debian nodejs;
#   - the menu entry passes desktop-file-validate, and its Exec and Icon are in it;
#   - its md5sums hold, and its Node (20) loads every package its scripts import.
#
#     tests/paquete/paquete_test.sh <build folder> <work folder>
set -uo pipefail
raiz_arbol=$(cd "$(dirname "$0")/../.." && pwd)
build=$1
trabajo=$2
rm -rf "$trabajo"
mkdir -p "$trabajo"
fallos=0
falla() {
  echo "FALLA: $*"
  fallos=$((fallos + 1))
}

deb=$(TL_DEB_COMPRESION=none TL_DEB_TRABAJO="$trabajo/armado" bash "$raiz_arbol/scripts/paquete-deb.sh" "$build" "$trabajo" 2>"$trabajo/armado.log" | tail -n 1)
if [[ ! -f $deb ]]; then
  cat "$trabajo/armado.log"
  echo "FALLA: no se armó el paquete"
  exit 1
fi
echo "paquete: $deb ($(du -h "$deb" | cut -f1))"
lista=$trabajo/lista.txt
dpkg-deb -c "$deb" >"$lista"
x=$trabajo/x
dpkg-deb -R "$deb" "$x"
lib=usr/lib/tovik-lunvare

# Files that must be there, with their modes.
tiene() {
  grep -qE "^$1 root/root +[0-9]+ [0-9-]+ [0-9:]+ \./$2( |$)" "$lista" || falla "falta $2 ($1) en el paquete"
}
tiene '-rwxr-xr-x' "$lib/bin/tovik-lunvare"
tiene '-rwxr-xr-x' "$lib/Resources/node"
tiene 'lrwxrwxrwx' "usr/bin/tovik-lunvare -> \.\./lib/tovik-lunvare/bin/tovik-lunvare"
tiene '-rw-r--r--' 'usr/share/applications/tovik-lunvare.desktop'
tiene '-rw-r--r--' 'usr/share/icons/hicolor/scalable/apps/tovik-lunvare.svg'
for doc in copyright changelog.gz LICENSE.node; do tiene '-rw-r--r--' "usr/share/doc/tovik-lunvare/$doc"; done
tiene '-rw-r--r--' 'usr/share/man/man1/tovik-lunvare.1.gz'
for script in canal.mjs embed.mjs ocr.mjs validar.mjs; do tiene '-rw-r--r--' "$lib/Resources/sidecar/$script"; done

# Every relative import of the scripts the package carries is in it too.
for f in "$x/$lib/Resources/sidecar/"*.mjs; do
  while read -r modulo; do
    [[ -f "$x/$lib/Resources/sidecar/$modulo" ]] || falla "$(basename "$f") importa ./$modulo, que no está en el paquete"
  done < <(grep -oE "(from|import\() *'\./[^']+'" "$f" | sed -E "s/.*'\.\/([^']+)'/\1/")
done

# Nothing that belongs to the tests or to another system, nothing not root's.
while read -r linea; do
  falla "no debería estar: $linea"
done < <(grep -E 'canal-sim\.mjs|/pruebas/|/sidecar/[^/]+\.d\.mts|/onnx-proto/|/(darwin|win32)(/|-)|/linux/arm|node_modules/\.bin|tovik-lunvare-dobles|/\.git' "$lista")
while read -r linea; do
  falla "no es de root: $linea"
done < <(awk '$2 != "root/root"' "$lista")

# The program is the one `make run` builds: the page inside it names none of the
# tests' doubles.
if grep -qa '127\.0\.0\.1:2780' "$x/$lib/bin/tovik-lunvare"; then
  falla "el programa del paquete lleva las direcciones de los dobles de las pruebas"
fi

# Control fields.
campo() { dpkg-deb -f "$deb" "$1"; }
version=$(sed -nE 's/^project\(tovik_lunvare VERSION ([0-9.]+).*/\1/p' "$raiz_arbol/CMakeLists.txt")
[[ $(campo Package) == tovik-lunvare ]] || falla "Package: $(campo Package)"
[[ $(campo Version) == "$version" ]] || falla "Version: $(campo Version), el proyecto es $version"
[[ $(campo Architecture) == amd64 ]] || falla "Architecture: $(campo Architecture)"
depende=$(campo Depends)
for p in libwebkit2gtk-4.1-0 libgtk-3-0 libsecret-1-0 libsqlite3-0 libssl3 libcurl4 libqrencode4 libstdc++6 libc6 curl ca-certificates; do
  grep -qE "(^|, )${p//+/\\+}( |,|$)" <<<"$depende" || falla "Depends no nombra $p: $depende"
done
grep -qE '(^|, )nodejs' <<<"$depende" && falla "Depends pide el nodejs de Debian (el 18 de Debian 12 no alcanza): $depende"
# Each package named (every alternative of Depends, Recommends and Suggests) exists in
# Debian 12's archive as this machine's apt knows it.
for p in $(printf '%s, %s, %s' "$depende" "$(campo Recommends)" "$(campo Suggests)" | tr ',|' '\n\n' | sed -E 's/\(.*\)//; s/ //g' | sort -u); do
  [[ -n $p ]] || continue
  apt-cache show --no-all-versions "$p" >/dev/null 2>&1 || falla "ningún paquete de Debian se llama $p"
done

# The menu entry.
entrada=$x/usr/share/applications/tovik-lunvare.desktop
desktop-file-validate "$entrada" || falla "desktop-file-validate no acepta la entrada del menú"
exec_=$(sed -n 's/^Exec=//p' "$entrada")
icono=$(sed -n 's/^Icon=//p' "$entrada")
[[ -L "$x/usr/bin/${exec_%% *}" ]] || falla "Exec=$exec_ no está en /usr/bin del paquete"
[[ -f "$x/usr/share/icons/hicolor/scalable/apps/$icono.svg" ]] || falla "Icon=$icono no está entre los íconos del paquete"

# The sums, and the package's Node on the package's scripts.
(cd "$x" && md5sum --quiet -c DEBIAN/md5sums) || falla "md5sums no coincide con los archivos"
node_paquete=$x/$lib/Resources/node
[[ $("$node_paquete" --version) == v20.* ]] || falla "el Node del paquete no es 20: $("$node_paquete" --version)"
importes=$(cd "$x/$lib/Resources/sidecar" && "$node_paquete" -e 'console.log(Object.keys(require("./package.json").dependencies).join(" "))')
for m in $importes; do
  (cd "$x/$lib/Resources/sidecar" && "$node_paquete" --input-type=module -e "await import('$m')") >/dev/null 2>"$trabajo/import.log" ||
    falla "el Node del paquete no carga $m: $(head -c 300 "$trabajo/import.log")"
done

rm -rf "$x" "$trabajo/armado"
if ((fallos > 0)); then
  echo "$fallos comprobaciones fallaron"
  exit 1
fi
echo "paquete revisado: $(wc -l <"$lista") entradas"
