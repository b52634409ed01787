# The sanitizer build: `cmake -DTL_SANITIZADORES=ON` compiles and links every target of
# the tree with AddressSanitizer and UndefinedBehaviorSanitizer (the suites' own test
# files are compiled without them, and with TL_CON_SANITIZADORES defined: see
# tl_prueba). UBSan stops the process at its first report, so a test cannot pass over
# one. `make test` builds it in its own folder and runs the C++ suites there a second
# time (scripts/probar.sh).
option(TL_SANITIZADORES "build with AddressSanitizer and UndefinedBehaviorSanitizer" OFF)
if(TL_SANITIZADORES)
  add_compile_options(-fsanitize=address,undefined -fno-omit-frame-pointer -fno-sanitize-recover=all)
  add_link_options(-fsanitize=address,undefined)
  add_compile_definitions(TL_CON_SANITIZADORES=1)
endif()

# The fuzz build: `cmake -DTL_FUZZ=ON` with clang (fuzz/fuzz.sh sets it up) compiles
# every target with the same two sanitizers plus libFuzzer's coverage, and builds the
# fuzz programs of fuzz/ instead of the test suites. Our sources return std::expected,
# which GCC 12's library offers only to compilers that announce C++20 concepts in full
# (__cpp_concepts 202002); clang 16 implements what <expected> needs but still
# announces 201907, so this build raises the macro.
option(TL_FUZZ "build the libFuzzer programs of fuzz/ (clang only)" OFF)
if(TL_FUZZ)
  if(NOT CMAKE_CXX_COMPILER_ID STREQUAL "Clang")
    message(FATAL_ERROR "TL_FUZZ needs clang (fuzz/fuzz.sh configures it with clang++-16)")
  endif()
  add_compile_options(-fsanitize=fuzzer-no-link,address,undefined -fno-sanitize-recover=undefined
                      -fno-omit-frame-pointer
                      $<$<COMPILE_LANGUAGE:CXX>:-D__cpp_concepts=202002L> -Wno-macro-redefined)
  add_link_options(-fsanitize=address,undefined)
endif()
