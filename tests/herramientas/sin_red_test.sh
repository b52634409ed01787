#!/usr/bin/env bash
# The network-namespace wrapper (sin_red.sh): what runs inside has the loopback
# interface only, and an X server started inside, which numbers its display itself as
# the window runs' servers do, leaves the machine's X servers alone: every socket file
# of theirs is still there once the one inside has ended, and a server outside still
# takes clients after the reset that follows its last client leaving.
set -euo pipefail
aqui=$(cd "$(dirname "$0")" && pwd)
t=$(mktemp -d)
fuera=
trap '[[ -n $fuera ]] && kill "$fuera" 2>/dev/null; rm -rf "$t"' EXIT

# A server numbered as the window runs number theirs, in folder $1: its pid in $1/pid,
# its display number on standard output once it takes clients.
servidor='mkfifo "$1/p" && { Xvfb -displayfd 3 -nolisten tcp 3>"$1/p" >"$1/x.log" 2>&1 & echo $! >"$1/pid"; } && read -r n <"$1/p" && echo "$n"'

mkdir "$t/fuera"
n=$(bash -c "$servidor" _ "$t/fuera")
fuera=$(cat "$t/fuera/pid")
[[ $n =~ ^[0-9]+$ ]] || { echo "el servidor de fuera no arrancó"; cat "$t/fuera/x.log"; exit 1; }
antes=$(ls /tmp/.X11-unix)

mkdir "$t/dentro"
rc=0
dentro=$(bash "$aqui/sin_red.sh" bash -c '
  [ -z "${TL_SIN_RED_MOTIVO:-}" ] || { echo "sin espacio de red: $TL_SIN_RED_MOTIVO"; exit 3; }
  interfaces=$(tail -n +3 /proc/net/dev | cut -d: -f1 | tr -d " " | paste -sd, -)
  [ "$interfaces" = lo ] || { echo "interfaces dentro: $interfaces"; exit 4; }
  '"$servidor"' && x=$(cat "$1/pid") && kill "$x" && while kill -0 "$x" 2>/dev/null; do sleep 0.05; done' _ "$t/dentro") || rc=$?
if [[ $rc -eq 3 && -z ${CI:-} ]]; then echo "SKIP: $dentro"; exit 77; fi
[[ $rc -eq 0 ]] || { echo "falló dentro ($rc): $dentro"; exit 1; }
echo "fuera :$n, dentro :$dentro"

despues=$(ls /tmp/.X11-unix)
faltan=$(comm -23 <(sort <<<"$antes") <(sort <<<"$despues"))
[[ -z $faltan ]] || { echo "el servidor de dentro se llevó los sockets de fuera: $faltan"; exit 1; }
# Two clients one after the other: the second comes after the reset the first one's
# leaving makes, when a server that lost its socket file stops answering.
cliente="import ctypes, sys
x = ctypes.CDLL('libX11.so.6'); x.XOpenDisplay.restype = ctypes.c_void_p
d = x.XOpenDisplay(b':$n')
sys.exit(0 if d and x.XCloseDisplay(ctypes.c_void_p(d)) == 0 else 1)"
for i in 1 2; do
  timeout 10 python3 -c "$cliente" || { echo "el servidor de fuera no toma el cliente $i"; exit 1; }
done
echo "el servidor de fuera sigue tomando clientes"
