#!/bin/sh
# Stands in for Node running ocr.mjs where the test needs a child that starts at once
# and never ends: it writes its pid to $TL_OCR_MARCA, then, as $TL_OCR_FALSO says,
#   eterno  reads its input to the end and waits forever
#   sordo   never reads its input and waits forever
#   nieto   first starts a grandchild in its group and writes both pids, its own
#           first, then reads its input to the end and waits forever
if [ "$TL_OCR_FALSO" = nieto ]; then
  /bin/sleep 1000 &
  echo "$$ $!" > "$TL_OCR_MARCA.tmp" && mv "$TL_OCR_MARCA.tmp" "$TL_OCR_MARCA"
  cat > /dev/null
  exec sleep 1000
fi
echo $$ > "$TL_OCR_MARCA"
case "$TL_OCR_FALSO" in
  eterno) cat > /dev/null; exec sleep 1000 ;;
  sordo) exec sleep 1000 ;;
esac
exit 2
