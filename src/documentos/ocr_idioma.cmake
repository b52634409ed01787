# The OCR language data: the installed file's check, the copy of the system package's
# file, and the one-time download through curl.
#
# Build settings. The download host serves Tesseract 4.0.0 language data as
# "/4.0.0/{code}.traineddata.gz"; the four digests are those of the compressed and the
# unpacked files it serves (the same files the npm packages @tesseract.js-data/spa and
# @tesseract.js-data/eng 1.0.0 carry under 4.0.0/; the sizes are fixed in the table of
# ocr_idioma.cpp). A language whose digests are not set refuses its download before
# curl runs ("huella no fijada en esta compilación"): no unchecked file is ever
# installed. The system rows are the files of Debian's tesseract-ocr-spa and
# tesseract-ocr-eng, copied in place of the download when present and right.
set(TL_OCR_HOST "tessdata.projectnaptha.com" CACHE STRING "Host serving /4.0.0/{code}.traineddata.gz")
tl_huella_fijada(TL_OCR_SHA256_SPA_GZ "6cd52c545bceeacb2e43fad64fc0703a711c482ba20d1ca4b6915c09de9973e6"
                 "SHA-256 of spa.traineddata.gz (8362819 bytes)")
tl_huella_fijada(TL_OCR_SHA256_SPA "0b0fcbb4665189e01ab8019e591f014dd7260460de072543edd4b2cb4ede7c96"
                 "SHA-256 of spa.traineddata (18256019 bytes)")
tl_huella_fijada(TL_OCR_SHA256_ENG_GZ "ed350f3752f81ee8f38769edc14d92d997dababe23b565c59879372cc46a2468"
                 "SHA-256 of eng.traineddata.gz (10923060 bytes)")
tl_huella_fijada(TL_OCR_SHA256_ENG "daa0c97d651c19fba3b25e81317cd697e9908c8208090c94c3905381c23fc047"
                 "SHA-256 of eng.traineddata (23466654 bytes)")
set(TL_OCR_CARPETA_SISTEMA "/usr/share/tesseract-ocr/5/tessdata" CACHE STRING "Folder of the system's language files")
set(TL_OCR_BYTES_SISTEMA_SPA "2294433" CACHE STRING "Size of the system's spa.traineddata")
set(TL_OCR_SHA256_SISTEMA_SPA "6f2e04d02774a18f01bed44b1111f2cd7f3ba7ac9dc4373cd3f898a40ea6b464"
    CACHE STRING "SHA-256 of the system's spa.traineddata")
set(TL_OCR_BYTES_SISTEMA_ENG "4113088" CACHE STRING "Size of the system's eng.traineddata")
set(TL_OCR_SHA256_SISTEMA_ENG "7d4322bd2a7749724879683fc3912cb542f19906c83bcc1a52132556427170b2"
    CACHE STRING "SHA-256 of the system's eng.traineddata")

configure_file(${CMAKE_CURRENT_LIST_DIR}/ocr_ajustes.h.in ${CMAKE_BINARY_DIR}/generado/documentos/ocr_ajustes.h @ONLY)

add_library(tl_ocr_idioma STATIC ${CMAKE_CURRENT_LIST_DIR}/ocr_idioma.cpp)
target_include_directories(tl_ocr_idioma PUBLIC ${CMAKE_SOURCE_DIR}/src PRIVATE ${CMAKE_BINARY_DIR}/generado)
target_link_libraries(tl_ocr_idioma PUBLIC tl_ocr plataforma ZLIB::ZLIB)
