#!/bin/sh
# Stands in for /usr/bin/curl in the language-data tests. It appends its arguments,
# one per line, to $TL_CURL_REGISTRO, then acts as $TL_CURL_MODO says:
#   servir  copies $TL_CURL_ARCHIVO to the --output file and exits 0
#   404     writes half of $TL_CURL_ARCHIVO to the --output file, then curl's HTTP
#           error on stderr and exits 22
salida=""
previo=""
for a in "$@"; do
  printf '%s\n' "$a" >> "$TL_CURL_REGISTRO"
  [ "$previo" = "--output" ] && salida="$a"
  previo="$a"
done
case "$TL_CURL_MODO" in
  servir)
    cat "$TL_CURL_ARCHIVO" > "$salida"
    ;;
  404)
    head -c 100 "$TL_CURL_ARCHIVO" > "$salida"
    echo "curl: (22) The requested URL returned error: 404" >&2
    exit 22
    ;;
  *)
    echo "modo desconocido: $TL_CURL_MODO" >&2
    exit 2
    ;;
esac
