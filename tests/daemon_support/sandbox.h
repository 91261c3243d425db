#pragma once

#include <chrono>
#include <filesystem>
#include <functional>

namespace kivo::test {

using namespace std::chrono_literals;

// A machine of its own for one test: the program data folder, the service manager's state
// folder, the control channel's folder and the tunnel stand-in's record folder lie in a fresh
// temporary folder. At the end every service process started there is killed and the folder
// removed, also when the test failed or its process was killed.
class Sandbox {
 public:
  Sandbox();
  ~Sandbox();
  Sandbox(const Sandbox&) = delete;
  Sandbox& operator=(const Sandbox&) = delete;

  const std::filesystem::path& root() const { return _root; }
  std::filesystem::path programData() const { return _root / "ProgramData"; }
  std::filesystem::path stateFolder() const { return _root / "services"; }
  std::filesystem::path recordFolder() const { return _root / "records"; }
  std::filesystem::path runtimeFolder() const { return _root / "run"; }

  // Kills every service process of this sandbox that still lives.
  void killServices();

 private:
  void startWatchdog();

  std::filesystem::path _root;
  int _watchdogPipe = -1;
  int _watchdog = 0;
};

// Checks `done` every 20 ms until it holds or `limit` passes; returns whether it held.
bool waitFor(const std::function<bool()>& done, std::chrono::milliseconds limit = 10s);

}  // namespace kivo::test
