// The entry point of a fuzz entry built with the program's own compiler: runs the
// entry once over every file of the folders (or files) given, in name order, and
// says how many it ran. An input that breaks a rule of the entry aborts the process,
// so the test that runs it fails with that input's name on its last line.
//
// Every build runs each entry this way over its seeds and the inputs kept from
// earlier findings (tests/fuzz/CMakeLists.txt); libFuzzer goes further (fuzz/fuzz.sh).
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* datos, std::size_t largo);
extern "C" __attribute__((weak)) int LLVMFuzzerInitialize(int* argc, char*** argv);

int main(int argc, char** argv) {
  if (LLVMFuzzerInitialize != nullptr) LLVMFuzzerInitialize(&argc, &argv);
  std::vector<std::filesystem::path> entradas;
  for (int i = 1; i < argc; ++i) {
    const std::filesystem::path p(argv[i]);
    if (std::filesystem::is_directory(p)) {
      for (const auto& e : std::filesystem::directory_iterator(p))
        if (e.is_regular_file()) entradas.push_back(e.path());
    } else {
      entradas.push_back(p);
    }
  }
  std::sort(entradas.begin(), entradas.end());
  for (const auto& e : entradas) {
    std::fprintf(stderr, "%s\n", e.c_str());
    std::ifstream f(e, std::ios::binary);
    const std::string bytes((std::istreambuf_iterator<char>(f)), std::istreambuf_iterator<char>());
    if (!f.eof() && f.fail()) {
      std::fprintf(stderr, "no se pudo leer %s\n", e.c_str());
      return 1;
    }
    LLVMFuzzerTestOneInput(reinterpret_cast<const std::uint8_t*>(bytes.data()), bytes.size());
  }
  std::printf("%zu entradas\n", entradas.size());
  return 0;
}
