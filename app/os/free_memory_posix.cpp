/*
 * Trims the heap under glibc; with another C library it does nothing.
 */
#include "os/free_memory.h"

#include <malloc.h>

namespace kivo {

void returnFreeMemory() {
#ifdef __GLIBC__
  malloc_trim(0);
#endif
}

}  // namespace kivo
