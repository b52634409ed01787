#!/bin/sh
# A sidecar that answers its start line and then closes its standard input while it
# goes on running: every request written to it fails.
read -r configuracion
echo "$configuracion" > /dev/null
carpeta=$(printf '%s' "$configuracion" | sed 's/^{"dir_modelos":"\(.*\)"}$/\1/')
echo $$ >> "$carpeta/pids"
exec 0<&-
echo '{"dim":1024,"listo":true}'
exec sleep 60
