// ocr (the children's output): reads a child's standard output and standard error to
// their ends at the same time, so a child that fills one pipe while the other is being
// waited on can never stall (curl of the language download, the OCR sidecar).
//
// Keeps no state; safe from any thread. Blocks until both pipes reach their end.
#pragma once

#include <string>

#include "plataforma/descriptores.h"

namespace ocr {

struct Salidas {
  std::string salida;   // standard output, as read
  std::string errores;  // standard error, as read
};

// Reads both descriptors until each reaches its end; a read failure ends that pipe
// (what was read stays). Both descriptors are closed on return.
Salidas leer_salidas(plataforma::Descriptor salida, plataforma::Descriptor errores);

}  // namespace ocr
