// embeddings: sentence embeddings (1024 floats per text) through the `embed.mjs`
// sidecar (embeddings_sidecar.h), and the one-time download of the model it loads
// (embeddings_descarga.h).
//
// Owns: the process-wide sidecar slot, the once-guard of the model download and its
// thread `tl-modelo-embed`.
//
// Threads: every function is safe from any thread. `modelo_listo` takes no lock but the
// memory's of checked files and starts nothing; it hashes a model file (seconds) only
// the first time it meets that file in the process, or after the file changed.
// `pedir_vectores` and `detener_sidecar` wait for the slot's exchange in progress: up
// to 180 s for a start plus 10 s per text.
//
// Failures: `pedir_vectores` answers the slot's texts (embeddings_sidecar.h); nothing is
// logged here.
#pragma once

#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "documentos/embeddings_descarga.h"
#include "documentos/embeddings_sidecar.h"
#include "plataforma/resultado.h"

namespace embeddings {

// True when the model files are present and right, `embed.mjs` is found and Node is
// found, tested in that order.
bool modelo_listo();

// One vector per text, in order, from the process-wide sidecar (started on first use).
plataforma::Resultado<std::vector<Vector>> pedir_vectores(const std::vector<std::string>& textos);

// Kills and reaps the live sidecar, if any. Called once at exit.
void detener_sidecar();

// The first call in the process starts the download thread (the build's files into the
// model folder, unless told otherwise); every later call does nothing. True for the
// call that started it. A thread that cannot be started is not reported and not tried
// again.
bool iniciar_descarga();
bool iniciar_descarga(FuenteModelo fuente, std::filesystem::path carpeta);

// What the rest of the program uses of this module, as one value `main` hands on: the
// document indexer asks whether the model is ready, starts the download and asks for
// vectors; the exit steps stop the sidecar. Tests hand their own.
struct ServicioEmbeddings {
  std::function<bool()> modelo_listo;
  std::function<bool()> iniciar_descarga;
  std::function<plataforma::Resultado<std::vector<Vector>>(const std::vector<std::string>&)> pedir_vectores;
  std::function<void()> detener_sidecar;
};
// The program's own: the functions above, on the process-wide slot and download guard.
ServicioEmbeddings servicio_del_programa();

}  // namespace embeddings
