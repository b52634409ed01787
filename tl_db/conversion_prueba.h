// Test seam of the conversion: the one call a test may make fail.
#pragma once

namespace tl_db::prueba {

// rename(2) of the encrypted copy over the plain file. Tests swap it for a failing
// stand-in and put it back; nothing else may touch it.
extern int (*renombrar)(const char* desde, const char* hacia);

}  // namespace tl_db::prueba
