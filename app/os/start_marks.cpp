#include "os/start_marks.h"

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <set>
#include <string>

namespace kivo {

namespace {
const char* marksFile() {
  static const char* const path = std::getenv("KIVO_START_MARKS");
  return path && *path ? path : nullptr;
}
}  // namespace

bool startMarksWanted() {
  return marksFile() != nullptr;
}

void markStart(const char* name) {
  if (!marksFile()) return;
  static std::set<std::string> marked;
  if (!marked.insert(name).second) return;
  const auto now = std::chrono::steady_clock::now().time_since_epoch();
  if (FILE* file = std::fopen(marksFile(), "a")) {
    std::fprintf(file, "%s %lld\n", name,
                 static_cast<long long>(std::chrono::nanoseconds(now).count()));
    std::fclose(file);
  }
}

}  // namespace kivo
