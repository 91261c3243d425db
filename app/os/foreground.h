#pragma once

namespace kivo {

// Lets the program that this one is about to wake bring its window to the front: the system
// hands the foreground only to a program the current owner of it allows.
void allowForegroundHandover();

}  // namespace kivo
