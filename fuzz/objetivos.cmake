# The fuzz targets, one per reader of outside input: each is the entry
# fuzz/<name>_fuzz.cpp (libFuzzer's LLVMFuzzerTestOneInput) linked with the libraries
# it reads through. Two folders build them from this one list:
#  * fuzz/CMakeLists.txt, in the clang build of fuzz/fuzz.sh (TL_FUZZ): libFuzzer
#    programs under AddressSanitizer and UndefinedBehaviorSanitizer;
#  * tests/fuzz/CMakeLists.txt, in every other build: the entry run by
#    fuzz/repetir.cpp over fuzz/semillas/<name>/ (its seeds and the inputs kept from
#    earlier findings), a test of its own.
find_package(ICU REQUIRED COMPONENTS uc)

tl_objetivo_fuzz(actualizaciones LIBS tl_lib_actualizador tl_propia_ajustes)
tl_objetivo_fuzz(argumentos LIBS tl_lib_argumentos)
tl_objetivo_fuzz(base64 LIBS plataforma)
tl_objetivo_fuzz(diario LIBS tl_cliente tl_clave_evento tl_actualizacion tl_inbound)
tl_objetivo_fuzz(docx LIBS tl_docx)
tl_objetivo_fuzz(embeddings LIBS tl_embeddings)
tl_objetivo_fuzz(handshake LIBS tl_canal)
tl_objetivo_fuzz(inbound LIBS tl_inbound tl_cliente)
tl_objetivo_fuzz(intercambio LIBS tl_cliente)
tl_objetivo_fuzz(medio LIBS tl_medio tl_cliente tl_contenedores)
tl_objetivo_fuzz(ocr_respuesta LIBS tl_ocr_sidecar)
tl_objetivo_fuzz(pdf_cmap LIBS tl_pdf)
tl_objetivo_fuzz(pdf_objetos LIBS tl_pdf)
tl_objetivo_fuzz(pdf_texto LIBS tl_pdf)
tl_objetivo_fuzz(persona_censura LIBS tl_persona ICU::uc)
tl_objetivo_fuzz(sobre LIBS tl_reposo)
tl_objetivo_fuzz(sondeo LIBS tl_motor)
