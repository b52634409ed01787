// A program for the suite of the children's end (hijos_test.cpp): through the program's
// own launchers it starts one child of each kind the back end runs and leaves each hung
// with a grandchild in its group: a CLI run (the runner of the AI tools and of the
// reply validators), an OCR run and the embeddings sidecar, each with a stand-in that
// starts its grandchild, tells both pids and waits for ever. It prints
// "{cli} {its grandchild} {ocr} {its grandchild} {embeddings} {its grandchild}" on one
// line once all six run, and then ends when its standard input ends (exit, with no exit
// step of the program: the sidecar is never stopped), unless the suite kills it first.
//
//   hijos_ayudante <folder>
//
// The folder holds the stand-ins' marks and the embeddings sidecar's model folder.
// TL_RAIZ (the source tree) and TL_NODE name the stand-ins and Node.
#include <stdlib.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <sstream>
#include <string>
#include <thread>

#include "documentos/embeddings_sidecar.h"
#include "documentos/ocr_sidecar.h"
#include "motor/cli.h"
#include "plataforma/hilo.h"

namespace {

namespace fs = std::filesystem;

[[noreturn]] void morir(const std::string& texto) {
  std::fprintf(stderr, "hijos_ayudante: %s\n", texto.c_str());
  std::exit(2);
}

std::string variable(const char* nombre) {
  const char* v = std::getenv(nombre);
  if (v == nullptr || *v == '\0') morir(std::string("falta ") + nombre);
  return v;
}

// The two pids a stand-in wrote in `marca` (written whole by a rename), once there.
std::string esperar_marca(const fs::path& marca) {
  const auto fin = std::chrono::steady_clock::now() + std::chrono::seconds(120);
  while (std::chrono::steady_clock::now() < fin) {
    std::ifstream f(marca);
    std::string linea;
    if (std::getline(f, linea) && !linea.empty()) return linea;
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
  }
  morir("nunca apareció " + marca.string());
}

}  // namespace

int main(int argc, char** argv) {
  plataforma::preparar_proceso();
  if (argc < 2) morir("uso: hijos_ayudante <carpeta>");
  const fs::path carpeta = argv[1];
  const fs::path fuentes = fs::path(variable("TL_RAIZ")) / "tests" / "documentos";
  const std::string node = variable("TL_NODE");

  // A CLI run that hangs, as a tool that never answers does.
  const fs::path marca_cli = carpeta / "cli";
  std::thread([marca_cli] {
    cli::PeticionCli p;
    p.programa = "/bin/sh";
    p.argumentos = {"-c", "/bin/sleep 1000 & echo \"$$ $!\" > \"$1.tmp\" && /bin/mv \"$1.tmp\" \"$1\"; exec /bin/sleep 1000",
                    "cli", marca_cli.string()};
    p.directorio = marca_cli.parent_path();
    p.entrada = "un prompt";
    p.limite_ms = 600'000;
    (void)cli::ejecutar(std::move(p));
  }).detach();

  // An OCR run whose sidecar hangs (a shell script in Node's place).
  const fs::path marca_ocr = carpeta / "ocr";
  ::setenv("TL_OCR_MARCA", marca_ocr.c_str(), 1);
  ::setenv("TL_OCR_FALSO", "nieto", 1);
  std::thread([fuentes, carpeta] {
    const std::vector<extraccion::ImagenPagina> paginas = {{plataforma::Bytes(3000, 0x41), "jpeg", 1}};
    (void)ocr::correr_sidecar_con_plazo(fuentes / "ocr_falso_colgado.sh", "/bin/sh", carpeta / "tessdata", 0, paginas,
                                        600'000);
  }).detach();

  // The embeddings sidecar, started as the program starts it, ready, deaf to its
  // input's end.
  const fs::path modelos = carpeta / "modelos";
  fs::create_directories(modelos);
  std::ofstream(modelos / "modo") << "nieto-y-sordo\n";
  embeddings::ArranqueSidecar arranque = embeddings::arranque_del_programa();
  arranque.buscar_script = [fuentes] { return std::optional<fs::path>(fuentes / "embed_falso.mjs"); };
  arranque.buscar_node = [node] { return std::optional<fs::path>(node); };
  auto sidecar = embeddings::arrancar_sidecar(modelos, arranque);
  if (!sidecar) morir("el sidecar de embeddings: " + sidecar.error());
  // Kept to the end: never stopped nor reaped, as at a crash.
  static auto* vivo = new embeddings::SidecarEmbed(std::move(*sidecar));

  const std::string cli = esperar_marca(marca_cli), ocr = esperar_marca(marca_ocr);
  const std::string nieto_embed = esperar_marca(modelos / "nieto");
  std::cout << cli << " " << ocr << " " << vivo->proceso.pid() << " " << nieto_embed << std::endl;

  std::string resto;
  while (std::getline(std::cin, resto)) {
  }
  std::exit(0);
}
