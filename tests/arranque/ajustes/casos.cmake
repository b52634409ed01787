# The checks of a configuration of the outside services, run with `cmake -P`: each case
# configures one set of settings in a CMake process of its own (a refusal stops that
# process) and compares what came out: the three origins, or the refusal's reason.
# A secret key must never reach the page, nor a plain-HTTP address a program that is
# not the tests' one.
cmake_minimum_required(VERSION 3.25)
set(pub "sb_publishable_0123456789abcdefghijklmnopqrstu")
set(hex "0123456789abcdef0123456789abcdef")

if(DEFINED CASO)
  # One case: its arguments come as a list in CASO.
  include(${RAIZ}/src/arranque/ajustes.cmake)
  tl_validar_configuracion(caso ${CASO})
  message("origenes=[${TL_ORIGEN_AUTENTICACION}|${TL_ORIGEN_API}|${TL_ORIGEN_CHAT}]")
  return()
endif()

# Each case: its name, its arguments ("," between them), then what must come out.
set(casos
  "nada configurado~~origenes=[||]"
  "los tres en HTTPS~AUTENTICACION,https://auth.tovik.example,API,https://api.tovik.example/v1,CHAT,https://chat.tovik.example:8443,CLAVE_PUBLICABLE,${pub},CLAVE_API_CHAT,${hex}~origenes=[https://auth.tovik.example|https://api.tovik.example|https://chat.tovik.example:8443]"
  "sólo el API~API,https://api.tovik.example~origenes=[|https://api.tovik.example|]"
  "HTTP en el programa~API,http://api.tovik.example~not an HTTPS base address"
  "HTTP de loopback sin LOOPBACK~API,http://127.0.0.1:27802~not an HTTPS base address"
  "HTTP de loopback con LOOPBACK~LOOPBACK,API,http://127.0.0.1:27802~origenes=[|http://127.0.0.1:27802|]"
  "LOOPBACK no abre otro host~LOOPBACK,API,http://10.0.0.1:27802~not an HTTPS base address"
  "una dirección con credenciales~API,https://u:p@api.tovik.example~not an HTTPS base address"
  "una dirección con consulta~API,https://api.tovik.example/?x=1~not an HTTPS base address"
  "el inicio de sesión sin su clave~AUTENTICACION,https://auth.tovik.example~set together or not at all"
  "la clave sin el inicio de sesión~CLAVE_PUBLICABLE,${pub}~set together or not at all"
  "una clave secreta en la página~AUTENTICACION,https://auth.tovik.example,CLAVE_PUBLICABLE,sb_secret_0123456789abcdefghijklmnopqrstuvwx~a secret key must never be built into the page"
  "una clave publicable corta~AUTENTICACION,https://auth.tovik.example,CLAVE_PUBLICABLE,sb_publishable_corta~a secret key must never be built into the page"
  "el chat sin su clave~CHAT,https://chat.tovik.example~set together or not at all"
  "una clave del chat en mayúsculas~CHAT,https://chat.tovik.example,CLAVE_API_CHAT,0123456789ABCDEF0123456789ABCDEF~32 lowercase hexadecimal digits"
  "una clave del chat corta~CHAT,https://chat.tovik.example,CLAVE_API_CHAT,0123~32 lowercase hexadecimal digits")

set(fallos 0)
foreach(caso IN LISTS casos)
  string(REPLACE "~" ";" partes "${caso}")
  list(GET partes 0 nombre)
  list(GET partes 1 argumentos)
  list(GET partes 2 esperado)
  string(REPLACE "," ";" argumentos "${argumentos}")
  execute_process(COMMAND ${CMAKE_COMMAND} "-DCASO=${argumentos}" -DRAIZ=${RAIZ} -P ${CMAKE_CURRENT_LIST_FILE}
                  RESULT_VARIABLE rc OUTPUT_VARIABLE salida ERROR_VARIABLE salida)
  string(REGEX REPLACE "[ \n]+" " " salida "${salida}")
  string(FIND "${salida}" "${esperado}" donde)
  if(esperado MATCHES "^origenes=")
    set(debe_fallar FALSE)
  else()
    set(debe_fallar TRUE)
  endif()
  if(donde EQUAL -1 OR (debe_fallar AND rc EQUAL 0) OR (NOT debe_fallar AND NOT rc EQUAL 0))
    message("FALLA «${nombre}»: se esperaba «${esperado}» (rc ${rc}): ${salida}")
    math(EXPR fallos "${fallos} + 1")
  endif()
endforeach()
if(fallos GREATER 0)
  message(FATAL_ERROR "${fallos} casos fallaron")
endif()
