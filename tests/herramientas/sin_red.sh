#!/bin/sh
# Runs a command in a network namespace of its own that has the loopback interface
# only, brought up: what the command starts talks to itself on 127.0.0.1 and can reach
# no other machine, since there is no other interface to send through. An X server or a
# session bus it starts itself works as anywhere. The namespace also has a folder of
# X sockets of its own (a private /tmp/.X11-unix): an X server numbers its display by
# the sockets it can take, and the abstract ones of the machine's servers are not seen
# from another network namespace, so without it a server started in here takes the
# number of one outside, replaces that server's socket file and removes it when it
# ends, and the server outside stops taking clients. No X server outside is reachable.
#
#     sin_red.sh <program> [arguments…]
#
# Inside, TL_RED_PROPIA=1 says the namespace was made: loopback ports taken in there
# are free in every other one (the window runs beside the loopback doubles, whose ports
# are fixed, go side by side so).
#
# Needs root (CI runs as root); anyone else gets the namespace where the kernel lets a
# user have namespaces of their own (unshare --map-root-user: root inside it only).
# Where neither works it runs the command as it is, with TL_SIN_RED_MOTIVO saying why:
# the test then refuses to go on (tests/herramientas/requisitos.h, TL_REQUIERE).
set -u
motivo=
preparar='ip link set lo up && mkdir -p /tmp/.X11-unix && mount -t tmpfs -o mode=1777 tmpfs /tmp/.X11-unix'
for opciones in "--net --mount" "--map-root-user --net --mount"; do
  # shellcheck disable=SC2086 # several words, on purpose
  if salida=$(unshare $opciones -- sh -c "$preparar" 2>&1); then
    # shellcheck disable=SC2086
    exec unshare $opciones -- sh -c "$preparar"' && export TL_RED_PROPIA=1 && exec "$@"' sin_red "$@"
  fi
  motivo="$motivo${motivo:+; }unshare $opciones: $salida"
done
TL_SIN_RED_MOTIVO="no se pudo abrir un espacio de red vacío ($motivo)"
export TL_SIN_RED_MOTIVO
exec "$@"
