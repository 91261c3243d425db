/*
 * Runs wireguard-go as a child process and follows it to its end. start() forks, the constructor
 * starts a watcher thread that alone reaps the child and sets _ended, and start() then polls the
 * control socket until it answers. stop() sets _stopping before it signals, which is how the
 * watcher tells an ordered end from an unexpected one.
 */
#include "tunnel_lib/wireguard_process.h"

#include <fcntl.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstring>

#include "tunnel_lib/system_command.h"
#include "tunnel_lib/wireguard_uapi.h"

namespace kivo::tunnel {

namespace {

using namespace std::chrono_literals;

constexpr auto _startLimit = 5s;
constexpr auto _stopLimit = 3s;

}  // namespace

// `onUnexpectedEnd` must not call stop() or destroy this object, since the watcher would then join
// itself.
WireguardProcess::WireguardProcess(pid_t pid, std::function<void()> onUnexpectedEnd) : _pid(pid) {
  _watcher = std::thread([this, onUnexpectedEnd = std::move(onUnexpectedEnd)] {
    int status = 0;
    while (waitpid(_pid, &status, 0) < 0 && errno == EINTR) {
    }
    _ended = true;
    if (!_stopping && onUnexpectedEnd) onUnexpectedEnd();
  });
}

Result<std::unique_ptr<WireguardProcess>> WireguardProcess::start(
    const std::string& interfaceName, std::function<void()> onUnexpectedEnd) {
  std::string program = wireguardGoProgram;
  std::string foreground = "-f";
  std::string name = interfaceName;
  char* argv[] = {program.data(), foreground.data(), name.data(), nullptr};
  auto environment = plainEnvironment();
  static char quiet[] = "LOG_LEVEL=error";
  // execve needs the closing null last, so the entry goes in before it.
  environment.insert(environment.end() - 1, quiet);

  const pid_t parent = getpid();
  // Linux ties the parent-death signal to the forking thread, so start() belongs on a thread that
  // outlives the device.
  const pid_t pid = fork();
  if (pid < 0) return Error{std::string("wireguard-go: ") + std::strerror(errno)};
  if (pid == 0) {
    // Tied to this process's life: when the tunnel service dies, so does its device.
    prctl(PR_SET_PDEATHSIG, SIGKILL);
    // If the parent died before prctl took effect, no signal will come; the changed parent id
    // shows it.
    if (getppid() != parent) _exit(1);
    const int devNull = open("/dev/null", O_RDWR);
    dup2(devNull, STDIN_FILENO);
    dup2(devNull, STDOUT_FILENO);
    dup2(devNull, STDERR_FILENO);
    // Controls are blocked in the service; the device has to hear them.
    sigset_t none;
    sigemptyset(&none);
    sigprocmask(SIG_SETMASK, &none, nullptr);
    execve(program.c_str(), argv, environment.data());
    _exit(127);
  }
  // From here each early return destroys the object, which stops and reaps the child.
  std::unique_ptr<WireguardProcess> device(new WireguardProcess(pid, std::move(onUnexpectedEnd)));
  const auto socket = uapiSocketPath(interfaceName);
  for (auto until = std::chrono::steady_clock::now() + _startLimit;;) {
    if (device->_ended) return Error{"wireguard-go ended at start"};
    if (uapiGet(socket).ok()) return device;
    if (std::chrono::steady_clock::now() > until) {
      return Error{"wireguard-go did not open " + socket.string()};
    }
    std::this_thread::sleep_for(20ms);
  }
}

void WireguardProcess::stop() {
  if (_stopping.exchange(true)) return;
  // Once reaped, the number may belong to another process.
  if (!_ended) kill(_pid, SIGTERM);
  for (auto until = std::chrono::steady_clock::now() + _stopLimit; !_ended;) {
    if (std::chrono::steady_clock::now() > until) {
      if (!_ended) kill(_pid, SIGKILL);
      break;
    }
    std::this_thread::sleep_for(10ms);
  }
  // After SIGKILL too, the join waits until the child is reaped.
  _watcher.join();
}

WireguardProcess::~WireguardProcess() {
  stop();
}

}  // namespace kivo::tunnel
