#include "os/foreground.h"

#include <windows.h>

namespace kivo {

void allowForegroundHandover() {
  // Which process runs the first instance is not known here.
  AllowSetForegroundWindow(ASFW_ANY);
}

}  // namespace kivo
