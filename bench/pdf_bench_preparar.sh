#!/bin/sh
# Set-up of the PDF bench's printed documents: a known text of about 300 pages, set by
# LibreOffice and rewritten by Ghostscript (and set by a PostScript program through
# ps2pdf), made with tests/documentos/impresos/rehacer.sh. Needs Debian's
# libreoffice-writer-nogui and ghostscript; takes a minute or two.
#
#   bench/pdf_bench_preparar.sh FOLDER      then   build/bench/bench_pdf FOLDER
#
# FOLDER gets impreso.txt (the known text, one paragraph a line) and the PDFs.
set -eu
[ $# -eq 1 ] || { echo "uso: $0 CARPETA" >&2; exit 64; }
aqui=$(cd "$(dirname "$0")" && pwd)
mkdir -p "$1"
# 1,950 paragraphs of 40 to 159 words drawn from a fixed list with a fixed seed: the
# same text on every run. The list has words printed with ligatures (fi, fl, ff, ffi,
# ffl) and Spanish accents.
awk 'BEGIN {
  srand(20261216)
  n = split("the of and to in is that for on with as by at from this be are or it which an " \
    "order orders office official first flat flour fifty affluent staff offer waffle truffle " \
    "fillings flavour efficient profile difficult sufficient fluffy raffle shuffle traffic " \
    "bakery bread delivery customers weekend Saturday Sunday noon nearby stop taking everyone " \
    "invoice payment card transfer deposit refund event notice week month year price " \
    "pedido envío factura garantía atención horario lunes martes miércoles jueves viernes " \
    "sábado domingo precio descuento tarjeta cuotas devolución cambio sucursal dirección " \
    "teléfono correo consulta respuesta cliente producto servicio técnico instalación " \
    "reparación presupuesto mañana señor señora niño pequeño diseño acción información " \
    "categoría oficina fiesta oficial fideos filial flan afluente", w, " ")
  for (p = 0; p < 1950; p++) {
    m = 40 + int(rand() * 120)
    linea = ""
    for (i = 0; i < m; i++) {
      palabra = w[1 + int(rand() * n)]
      if (i == 0) palabra = toupper(substr(palabra, 1, 1)) substr(palabra, 2)
      r = rand()
      if (i == m - 1) palabra = palabra "."
      else if (r < 0.06) palabra = palabra ","
      linea = linea (i ? " " : "") palabra
    }
    print linea
  }
}' >"$1/impreso.txt"
"$aqui/../tests/documentos/impresos/rehacer.sh" "$1/impreso.txt" "$1"
