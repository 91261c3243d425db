/*
 * Ties a tunnel's cleanup to a forked guardian through a file lock and a pipe. start() takes the
 * lock, then forks; the child waits in _guard on the read end while the service keeps the write
 * end in a TunnelGuard. A byte from release() ends the guardian quietly, while a bare end of file
 * makes it run `cleanUp`.
 */
#include "tunnel_lib/tunnel_guard.h"

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <thread>

namespace kivo::tunnel {

namespace {

using namespace std::chrono_literals;

[[noreturn]] void _guard(int fromService, int lock, const std::function<void()>& cleanUp) {
  // Only the pipe and the lock stay; the service's lifeline among the rest must not be held.
  const int devNull = open("/dev/null", O_RDWR);
  dup2(devNull, STDIN_FILENO);
  dup2(devNull, STDOUT_FILENO);
  dup2(devNull, STDERR_FILENO);
  for (int fd = 3; fd < 1024; ++fd) {
    if (fd != fromService && fd != lock) close(fd);
  }
  setsid();
  char word = 0;
  ssize_t got;
  while ((got = read(fromService, &word, 1)) < 0 && errno == EINTR) {
  }
  // One byte: released. The end of the pipe without it: the service died.
  if (got != 1) cleanUp();
  _exit(0);
}

}  // namespace

Result<TunnelGuard> TunnelGuard::start(const std::filesystem::path& lockFile,
                                       const std::function<void()>& cleanUp,
                                       std::chrono::milliseconds wait) {
  const int lock = open(lockFile.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0600);
  if (lock < 0) return Error{lockFile.string() + ": " + std::strerror(errno)};
  // The first try comes before any waiting. The lock belongs to the open file, which fork shares,
  // so it stays taken until both processes have closed it.
  for (auto until = std::chrono::steady_clock::now() + wait; flock(lock, LOCK_EX | LOCK_NB) != 0;) {
    if (std::chrono::steady_clock::now() > until) {
      close(lock);
      return Error{"an earlier tunnel is still being taken down"};
    }
    std::this_thread::sleep_for(20ms);
  }
  int pipe[2];
  if (pipe2(pipe, O_CLOEXEC) != 0) {
    close(lock);
    return Error{std::strerror(errno)};
  }
  const pid_t guardian = fork();
  if (guardian == 0) {
    // With its own copy of the write end open, the guardian would never see the end of the pipe.
    close(pipe[1]);
    _guard(pipe[0], lock, cleanUp);
  }
  close(pipe[0]);
  if (guardian < 0) {
    close(pipe[1]);
    close(lock);
    return Error{std::strerror(errno)};
  }
  return TunnelGuard(lock, pipe[1]);
}

TunnelGuard::TunnelGuard(TunnelGuard&& other) noexcept
    : _lock(other._lock), _toGuardian(other._toGuardian) {
  // Without this the moved-from object's destructor would release the guard too early.
  other._lock = -1;
  other._toGuardian = -1;
}

void TunnelGuard::release() {
  if (_toGuardian >= 0) {
    // The byte has to go before the close, which alone would look like the service's death.
    const char word = 1;
    while (write(_toGuardian, &word, 1) < 0 && errno == EINTR) {
    }
    close(_toGuardian);
    _toGuardian = -1;
  }
  if (_lock >= 0) {
    close(_lock);
    _lock = -1;
  }
}

TunnelGuard::~TunnelGuard() {
  release();
}

}  // namespace kivo::tunnel
