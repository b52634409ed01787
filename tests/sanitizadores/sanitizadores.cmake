# The sanitizer build: `cmake -DTL_SANITIZADORES=ON` compiles and links every target of
# the tree with AddressSanitizer and UndefinedBehaviorSanitizer. UBSan stops the
# process at its first report, so a test cannot pass over one. `make test` builds it in
# its own folder and runs the C++ suites there a second time (scripts/probar.sh).
option(TL_SANITIZADORES "build with AddressSanitizer and UndefinedBehaviorSanitizer" OFF)
if(TL_SANITIZADORES)
  add_compile_options(-fsanitize=address,undefined -fno-omit-frame-pointer -fno-sanitize-recover=all)
  add_link_options(-fsanitize=address,undefined)
endif()
