#pragma once

#include <chrono>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

namespace kivo::test {

using namespace std::chrono_literals;

struct ChildOutput {
  // -1 when the program could not start or outlived its limit (it is killed then).
  int exitCode = -1;
  std::string output;
  std::string errors;
};

// Runs a program to its end with `input` on its standard input (closed after it), in
// `folder` (the current one when empty), and gathers its standard output. The command line is
// built by the Windows quoting rules.
ChildOutput runProgram(const std::vector<std::string>& arguments, const std::string& input = {},
                       const std::filesystem::path& folder = {},
                       std::chrono::milliseconds limit = 60s);

// A program left running while the test goes on; killed with the object if it still runs.
class StartedProgram {
 public:
  explicit StartedProgram(const std::vector<std::string>& arguments);
  ~StartedProgram();
  StartedProgram(const StartedProgram&) = delete;
  StartedProgram& operator=(const StartedProgram&) = delete;

  bool started() const { return _process != nullptr; }
  bool running() const;
  // Its exit code once it ended within `limit`; -1 otherwise.
  int waitForExit(std::chrono::milliseconds limit);

 private:
  void* _process = nullptr;
};

// The installed folder of this build: kivod.exe, kivo-tunnel.exe and tunnel.dll.
std::filesystem::path distFolder();

// A fresh folder under the temporary one, removed with the object.
class TemporaryFolder {
 public:
  TemporaryFolder();
  ~TemporaryFolder();
  TemporaryFolder(const TemporaryFolder&) = delete;
  TemporaryFolder& operator=(const TemporaryFolder&) = delete;

  const std::filesystem::path& path() const { return _path; }

 private:
  std::filesystem::path _path;
};

// Whether this runs under Wine rather than Windows.
bool underWine();

// Checks `done` every 50 ms until it holds or `limit` passes; returns whether it held.
bool waitFor(const std::function<bool()>& done, std::chrono::milliseconds limit = 20s);

}  // namespace kivo::test
