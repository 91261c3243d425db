#include "os/foreground.h"

namespace kivo {

// X window managers keep no foreground lock to hand over.
void allowForegroundHandover() {}

}  // namespace kivo
