// embeddings: the sentence-embeddings sidecar and the model download. What start-up
// and the exit handler rely on today.
//
// Owns: the process-wide slot of the running sidecar child (empty while none runs),
// and the once-guard of the model download.
//
// Threads: both functions are safe from any thread.
#pragma once

#include <functional>

namespace embeddings {

// Takes the sidecar out of its slot, kills it and waits for it; with none running it
// does nothing. Errors are ignored. Called once at exit.
void detener_sidecar();

// What stopping the sidecar does while one runs (the sidecar plugs itself in here).
void fijar_parada(std::function<void()> parar);

// Starts the model download thread at most once per process; true for the call that
// started it. Until the downloader is plugged in through `fijar_descarga`, nothing is
// downloaded.
bool iniciar_descarga();
void fijar_descarga(std::function<void()> descargar);

}  // namespace embeddings
