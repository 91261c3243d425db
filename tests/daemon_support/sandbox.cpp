#include "daemon_support/sandbox.h"

#include <fcntl.h>
#include <grp.h>
#include <gtest/gtest.h>
#include <pwd.h>
#include <signal.h>
#include <stdlib.h>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <fstream>
#include <nlohmann/json.hpp>
#include <sstream>
#include <thread>

#include "platform/file_io.h"
#include "platform/service_registry_posix.h"
#include "platform/system_command_posix.h"

namespace kivo::test {

namespace {

int _sandboxes = 0;

}  // namespace

Sandbox::Sandbox() {
  // Service processes leave the process that started them; as their subreaper the test
  // collects them when they end rather than leaving that to the system.
  prctl(PR_SET_CHILD_SUBREAPER, 1);
  std::string pattern = (std::filesystem::temp_directory_path() / "kivo-daemon-XXXXXX").string();
  _root = mkdtemp(pattern.data());
  // Group and account names take lower-case letters and digits only.
  _group = "kivo-t" + std::to_string(getpid()) + "-" + std::to_string(_sandboxes++);
  std::filesystem::create_directories(programData());
  std::filesystem::create_directories(recordFolder());
  setenv("ProgramData", programData().c_str(), 1);
  setenv("KIVO_SERVICE_STATE_DIR", stateFolder().c_str(), 1);
  setenv("KIVO_TUNNEL_RECORD_DIR", recordFolder().c_str(), 1);
  setenv("KIVO_RUNTIME_DIR", runtimeFolder().c_str(), 1);
  setenv("KIVO_PROGRAMS_DIR", programsFolder().c_str(), 1);
  setenv("KIVO_CHANNEL_GROUP", _group.c_str(), 1);
  startWatchdog();
}

// A process of its own that cleans up when the test process ends in any way, also killed
// or crashed: it waits for the end of a pipe that only the test process holds open.
void Sandbox::startWatchdog() {
  int ends[2];
  if (pipe2(ends, O_CLOEXEC) != 0) return;
  const pid_t watchdog = fork();
  if (watchdog == 0) {
    setsid();
    close(ends[1]);
    char byte;
    while (read(ends[0], &byte, 1) != 0) {
    }
    killServices();
    removeAccounts();
    std::error_code ignored;
    std::filesystem::remove_all(_root, ignored);
    _exit(0);
  }
  close(ends[0]);
  _watchdogPipe = ends[1];
  _watchdog = watchdog;
}

Sandbox::~Sandbox() {
  killServices();
  // The watchdog removes the accounts and the folder as it ends.
  if (_watchdogPipe >= 0) close(_watchdogPipe);
  if (_watchdog > 0) waitpid(_watchdog, nullptr, 0);
  removeAccounts();
  std::error_code ignored;
  std::filesystem::remove_all(_root, ignored);
  unsetenv("ProgramData");
  unsetenv("KIVO_SERVICE_STATE_DIR");
  unsetenv("KIVO_TUNNEL_RECORD_DIR");
  unsetenv("KIVO_RUNTIME_DIR");
  unsetenv("KIVO_PROGRAMS_DIR");
  unsetenv("KIVO_CHANNEL_GROUP");
}

Sandbox::Account Sandbox::makeAccount(const std::string& suffix) {
  const std::string name = _group + suffix;
  // Noted before it exists, so that no way out of the test leaves it behind.
  std::ofstream(_root / "accounts", std::ios::app) << name << "\n";
  if (auto error = platform::runCommand(
          "/usr/sbin/useradd",
          {"--system", "--no-create-home", "--user-group", "--shell", "/usr/sbin/nologin", name})) {
    ADD_FAILURE() << error->message;
    return {};
  }
  const passwd* entry = getpwnam(name.c_str());
  return {name, entry ? entry->pw_uid : 0};
}

void Sandbox::removeAccounts() const {
  std::ifstream accounts(_root / "accounts");
  for (std::string name; std::getline(accounts, name);) {
    platform::runCommand("/usr/sbin/userdel", {name});
  }
  if (getgrnam(_group.c_str())) platform::runCommand("/usr/sbin/groupdel", {_group});
}

void Sandbox::killServices() {
  std::error_code ignored;
  for (const auto& entry : std::filesystem::directory_iterator(stateFolder(), ignored)) {
    const auto lifeline = entry.path() / "lifeline";
    if (!platform::lifelineHeld(lifeline)) continue;
    const auto status = platform::readFile(entry.path() / "status.json");
    if (!status.ok()) continue;
    const auto pid = nlohmann::json::parse(status.value(), nullptr, false).value("pid", 0);
    if (pid > 0) kill(pid, SIGKILL);
    waitFor([&] { return !platform::lifelineHeld(lifeline); }, 5s);
  }
  while (waitpid(-1, nullptr, WNOHANG) > 0) {
  }
}

std::vector<std::string> Sandbox::lockdownCalls() const {
  const auto log = platform::readFile(recordFolder() / "lockdown.log");
  std::vector<std::string> words;
  std::istringstream lines(log.ok() ? log.value() : "");
  for (std::string line; std::getline(lines, line);) words.push_back(line.substr(0, line.find(' ')));
  return words;
}

bool waitFor(const std::function<bool()>& done, std::chrono::milliseconds limit) {
  const auto end = std::chrono::steady_clock::now() + limit;
  for (;;) {
    if (done()) return true;
    if (std::chrono::steady_clock::now() >= end) return false;
    std::this_thread::sleep_for(20ms);
  }
}

}  // namespace kivo::test
