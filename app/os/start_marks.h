#pragma once

namespace kivo {

// Moments of a start, for the start benchmark. With KIVO_START_MARKS naming a file, the first
// time each moment is reached it is appended there as a line: its name (one word) and the
// monotonic clock in nanoseconds. Without it, nothing is written.
bool startMarksWanted();
void markStart(const char* name);

}  // namespace kivo
