#pragma once

#include <chrono>
#include <filesystem>
#include <string>
#include <vector>

namespace kivo::test {

// Runs a program to its end in `folder` (the current one when empty) and returns its exit
// code; -1 when it died by a signal or outlived `limit` (it is killed then).
int runChild(const std::vector<std::string>& arguments, const std::filesystem::path& folder = {},
             std::chrono::milliseconds limit = std::chrono::seconds(20));

struct ChildOutput {
  int exitCode = -1;
  std::string output;
};

// Runs a program to its end with `input` on its standard input (closed after it) and gathers
// its standard output; the exit code is -1 when it died by a signal or outlived `limit`.
ChildOutput runCapturing(const std::vector<std::string>& arguments, const std::string& input = {},
                         std::chrono::milliseconds limit = std::chrono::seconds(20));

// Whether the process has ended (a zombie that nobody reaped counts as ended).
bool processEnded(int pid);

}  // namespace kivo::test
