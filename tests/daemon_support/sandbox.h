#pragma once

#include <chrono>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

namespace kivo::test {

using namespace std::chrono_literals;

// A machine of its own for one test: the program data folder, the service manager's state
// folder, the control channel's folder, the folder a development install copies the daemon
// side into and the tunnel stand-in's record folder lie in a fresh temporary folder, and the
// control channel's group has a name of its own. At the end every service process started
// there is killed, the accounts made for it and the group are removed and the folder too, also
// when the test failed or its process was killed.
class Sandbox {
 public:
  struct Account {
    std::string name;
    uint32_t uid = 0;
  };

  Sandbox();
  ~Sandbox();
  Sandbox(const Sandbox&) = delete;
  Sandbox& operator=(const Sandbox&) = delete;

  const std::filesystem::path& root() const { return _root; }
  std::filesystem::path programData() const { return _root / "ProgramData"; }
  std::filesystem::path stateFolder() const { return _root / "services"; }
  std::filesystem::path recordFolder() const { return _root / "records"; }
  std::filesystem::path runtimeFolder() const { return _root / "run"; }
  std::filesystem::path programsFolder() const { return _root / "programs"; }
  const std::string& channelGroup() const { return _group; }

  // A real local account of the machine (a system account without a home), with a name of
  // its own that ends in `suffix`.
  Account makeAccount(const std::string& suffix);

  // What the tunnel library's double was asked of the firewall, in order: "hold",
  // "hold-as-let-out", "release".
  std::vector<std::string> lockdownCalls() const;

  // Kills every service process of this sandbox that still lives.
  void killServices();

 private:
  void startWatchdog();
  // Removes the accounts made for the sandbox and its group from the machine.
  void removeAccounts() const;

  std::filesystem::path _root;
  std::string _group;
  int _watchdogPipe = -1;
  int _watchdog = 0;
};

// Checks `done` every 20 ms until it holds or `limit` passes; returns whether it held.
bool waitFor(const std::function<bool()>& done, std::chrono::milliseconds limit = 10s);

}  // namespace kivo::test
