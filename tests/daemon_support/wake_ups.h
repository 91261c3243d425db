#pragma once

#include <sys/types.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>

namespace kivo::test {

// How often a process's threads were switched in, all threads together: each switch is a
// wake-up (or a preemption) of one of them.
inline long contextSwitches(pid_t pid) {
  long total = 0;
  std::error_code gone;
  const std::filesystem::path tasks = "/proc/" + std::to_string(pid) + "/task";
  for (const auto& task : std::filesystem::directory_iterator(tasks, gone)) {
    std::ifstream status(task.path() / "status");
    for (std::string line; std::getline(status, line);) {
      if (line.starts_with("voluntary_ctxt_switches:") ||
          line.starts_with("nonvoluntary_ctxt_switches:")) {
        total += std::stol(line.substr(line.find(':') + 1));
      }
    }
  }
  return total;
}

// Wake-ups a second of `pid` over `span`, left alone meanwhile.
inline double wakeUpsPerSecond(pid_t pid, std::chrono::seconds span = std::chrono::seconds(10)) {
  const long before = contextSwitches(pid);
  std::this_thread::sleep_for(span);
  return double(contextSwitches(pid) - before) / double(span.count());
}

}  // namespace kivo::test
