#!/bin/sh
# Remakes the printed PDFs the PDF reader's tests read, from a text whose every line is
# one paragraph, with Debian's own producers (packages libreoffice-writer-nogui and
# ghostscript; by hand, never from `make test`):
#
#   libreoffice_gs_dejavu.pdf  justified DejaVu Serif from LibreOffice, rewritten by
#                              Ghostscript (its ligatures only in the ToUnicode map)
#   libreoffice_gs_c059.pdf    justified C059 from LibreOffice, rewritten by Ghostscript
#                              (a Type 1 font: letters and ligatures by glyph name)
#   ps2pdf_times.pdf           a PostScript program that justifies Times itself, with the
#                              fi and fl glyphs, through ps2pdf
#   libreoffice.docx           the DejaVu Serif document saved by LibreOffice as DOCX
#
#   rehacer.sh [TEXT [FOLDER]]     (default: texto.txt and this script's folder)
set -eu
aqui=$(cd "$(dirname "$0")" && pwd)
texto=${1:-$aqui/texto.txt}
destino=${2:-$aqui}
for programa in soffice gs ps2pdf iconv; do
  command -v "$programa" >/dev/null || { echo "falta $programa" >&2; exit 1; }
done
trabajo=$(mktemp -d)
trap 'rm -rf "$trabajo"' EXIT

# A flat OpenDocument text: each line a justified paragraph in the font $1, 11 pt,
# without hyphenation (so every word is printed whole).
documento() {
  cat <<CABECERA
<?xml version="1.0" encoding="UTF-8"?>
<office:document xmlns:office="urn:oasis:names:tc:opendocument:xmlns:office:1.0"
 xmlns:style="urn:oasis:names:tc:opendocument:xmlns:style:1.0"
 xmlns:text="urn:oasis:names:tc:opendocument:xmlns:text:1.0"
 xmlns:fo="urn:oasis:names:tc:opendocument:xmlns:xsl-fo-compatible:1.0"
 xmlns:svg="urn:oasis:names:tc:opendocument:xmlns:svg-compatible:1.0"
 office:version="1.3" office:mimetype="application/vnd.oasis.opendocument.text">
 <office:font-face-decls><style:font-face style:name="F" svg:font-family="'$1'"/></office:font-face-decls>
 <office:styles>
  <style:style style:name="Standard" style:family="paragraph">
   <style:paragraph-properties fo:text-align="justify" fo:margin-bottom="0.2cm"/>
   <style:text-properties style:font-name="F" fo:font-size="11pt" fo:hyphenate="false" fo:language="en" fo:country="US"/>
  </style:style>
 </office:styles>
 <office:body><office:text>
CABECERA
  sed -e 's/&/\&amp;/g' -e 's/</\&lt;/g' -e 's/>/\&gt;/g' -e 's|.*|  <text:p text:style-name="Standard">&</text:p>|' "$texto"
  echo ' </office:text></office:body>'
  echo '</office:document>'
}

# A PostScript program that sets each line as a justified paragraph in Times (Latin-1,
# with fi and fl at 0x1C and 0x1D), spreading the spaces of full lines with widthshow.
postscript() {
  cat <<'CABECERA'
%!PS-Adobe-3.0
%%EndComments
/Times-Roman findfont dup length dict begin
  { 1 index /FID ne { def } { pop pop } ifelse } forall
  /Encoding ISOLatin1Encoding 256 array copy def
  Encoding 16#1C /fi put Encoding 16#1D /fl put
  currentdict end /TimesL exch definefont pop
/TimesL findfont 11 scalefont setfont
/izq 72 def /ancho 451 def /arriba 770 def /abajo 72 def /interlinea 14 def
/y arriba def
/bajar { /y y interlinea sub def y abajo lt { showpage /y arriba def } if } def
/linea [] def /anchos 0 def
/espacio ( ) stringwidth pop def
/sacar { % justify: true to spread the spaces
  /just exch def
  linea length 0 gt {
    /n linea length def
    izq y moveto
    just n 1 gt and { /extra ancho anchos sub n 1 sub div def } { /extra 0 def } ifelse
    0 1 n 1 sub {
      /i exch def
      linea i get show
      i n 1 sub lt { extra 0 32 ( ) widthshow } if
    } for
    bajar
  } if
  /linea [] def /anchos 0 def
} def
/palabra {
  /s exch def
  s stringwidth pop /w exch def
  linea length 0 gt { anchos espacio add w add ancho gt { true sacar } if } if
  /linea [ linea aload pop s ] def
  /anchos anchos w add linea length 1 gt { espacio add } if def
} def
/parrafo { { palabra } forall false sacar /y y 4 sub def } def
CABECERA
  iconv -f UTF-8 -t ISO-8859-1 "$texto" | LC_ALL=C sed -e 's/[\\()]/\\&/g' -e 's/fi/\\034/g' -e 's/fl/\\035/g' \
    -e 's/[^ ][^ ]*/(&)/g' -e 's/.*/[ & ] parrafo/'
  echo 'showpage'
  echo '%%EOF'
}

mkdir -p "$destino"
documento "DejaVu Serif" >"$trabajo/dejavu.fodt"
documento "C059" >"$trabajo/c059.fodt"
soffice -env:UserInstallation="file://$trabajo/perfil" --headless --convert-to pdf --outdir "$trabajo" \
  "$trabajo/dejavu.fodt" "$trabajo/c059.fodt" >/dev/null
soffice -env:UserInstallation="file://$trabajo/perfil" --headless --convert-to docx --outdir "$trabajo" \
  "$trabajo/dejavu.fodt" >/dev/null
cp "$trabajo/dejavu.docx" "$destino/libreoffice.docx"
gs -q -dSAFER -dNOPAUSE -dBATCH -sDEVICE=pdfwrite -o "$destino/libreoffice_gs_dejavu.pdf" "$trabajo/dejavu.pdf"
gs -q -dSAFER -dNOPAUSE -dBATCH -sDEVICE=pdfwrite -o "$destino/libreoffice_gs_c059.pdf" "$trabajo/c059.pdf"
postscript >"$trabajo/times.ps"
ps2pdf "$trabajo/times.ps" "$destino/ps2pdf_times.pdf"
ls -l "$destino"/libreoffice_gs_dejavu.pdf "$destino"/libreoffice_gs_c059.pdf "$destino"/ps2pdf_times.pdf \
  "$destino"/libreoffice.docx
