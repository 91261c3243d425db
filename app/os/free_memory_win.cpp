#include "os/free_memory.h"

#include <malloc.h>

namespace kivo {

void returnFreeMemory() {
  _heapmin();
}

}  // namespace kivo
