// rag: document retrieval. What the pump relies on today: the once-per-process start
// of the document indexer thread `tl-indexador`.
//
// Threads: `arrancar_indexador` is safe from any thread; only its first call does
// anything. The indexer works through the shared database's gate with its own owner.
//
// Until the document pipeline is plugged in through `fijar_indexador`, the indexer
// thread has nothing to index and waits for the life of the process.
#pragma once

#include <functional>
#include <memory>
#include <string>
#include <string_view>

#include "tl_db/tl_db.h"

namespace rag {

// The indexer's body, given its own database handle and the first agent id.
using CuerpoIndexador = std::function<void(std::shared_ptr<tl_db::Db>, std::string agente_id)>;
void fijar_indexador(CuerpoIndexador cuerpo);

// Once per process: starts `tl-indexador`. A thread that cannot be created is dropped
// without a message, and no later call retries. Returns nothing.
void arrancar_indexador(std::shared_ptr<tl_db::Db> db, std::string_view agente_id);

}  // namespace rag
