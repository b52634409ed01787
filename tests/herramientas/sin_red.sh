#!/bin/sh
# Runs a command in a network namespace of its own that has the loopback interface
# only, brought up: what the command starts talks to itself on 127.0.0.1 and can reach
# no other machine, since there is no other interface to send through. An X server or a
# session bus it starts itself works as anywhere; one outside is reached through its
# socket file (/tmp/.X11-unix/X<n>), not through an abstract one.
#
#     sin_red.sh <program> [arguments…]
#
# Needs root (CI runs as root); anyone else gets the namespace where the kernel lets a
# user have namespaces of their own (unshare --map-root-user: root inside it only).
# Where neither works it runs the command as it is, with TL_SIN_RED_MOTIVO saying why:
# the test then refuses to go on (tests/herramientas/requisitos.h, TL_REQUIERE).
set -u
motivo=
for opciones in --net "--map-root-user --net"; do
  # shellcheck disable=SC2086 # two words, on purpose
  if salida=$(unshare $opciones -- ip link set lo up 2>&1); then
    # shellcheck disable=SC2086
    exec unshare $opciones -- sh -c 'ip link set lo up && exec "$@"' sin_red "$@"
  fi
  motivo="$motivo${motivo:+; }unshare $opciones: $salida"
done
TL_SIN_RED_MOTIVO="no se pudo abrir un espacio de red vacío ($motivo)"
export TL_SIN_RED_MOTIVO
exec "$@"
