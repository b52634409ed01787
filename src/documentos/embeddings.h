// embeddings: sentence embeddings through the `embed.mjs` sidecar, and the one-time
// download of the model it loads (embeddings_descarga.h).
//
// Owns: the process-wide slot of the running sidecar child (empty while none runs),
// the once-guard of the model download and its thread `tl-modelo-embed`.
//
// Threads: every function is safe from any thread.
#pragma once

#include <functional>

#include "documentos/embeddings_descarga.h"

namespace embeddings {

// Takes the sidecar out of its slot, kills it and waits for it; with none running it
// does nothing. Errors are ignored. Called once at exit.
void detener_sidecar();

// What stopping the sidecar does while one runs (the sidecar plugs itself in here).
void fijar_parada(std::function<void()> parar);

// The first call in the process starts the download thread on the model folder; every
// later call does nothing. True for the call that started it. A thread that cannot be
// started is not reported and not tried again.
bool iniciar_descarga();

}  // namespace embeddings
