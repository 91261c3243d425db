#include "platform/control_listener.h"

#include <fcntl.h>
#include <poll.h>
#include <sys/eventfd.h>
#include <sys/file.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <unistd.h>

#include "platform/control_address_posix.h"

namespace kivo::platform {

namespace {

// Root owns the folder, so nobody else can put a socket of their own in its place; everyone
// may pass through it to the socket.
MaybeError _prepareFolder(const std::filesystem::path& folder) {
  std::error_code failure;
  std::filesystem::create_directories(folder, failure);
  if (failure) return Error{folder.string() + ": " + failure.message()};
  if (chown(folder.c_str(), geteuid(), getegid()) != 0) return errnoError(folder);
  if (chmod(folder.c_str(), 0755) != 0) return errnoError(folder);
  return std::nullopt;
}

// The lock beside the socket marks the one listener: a socket file left by a process that
// died holds no lock and is replaced.
Result<int> _takeLock(const std::filesystem::path& socketPath) {
  auto path = socketPath;
  path += ".lock";
  const int fd = open(path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0600);
  if (fd < 0) return errnoError(path);
  if (flock(fd, LOCK_EX | LOCK_NB) != 0) {
    const int failure = errno;
    close(fd);
    errno = failure == EWOULDBLOCK ? EADDRINUSE : failure;
    return errnoError(socketPath);
  }
  return fd;
}

Result<int> _listen(const sockaddr_un& address) {
  const std::filesystem::path path = address.sun_path;
  unlink(address.sun_path);
  const int fd = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
  if (fd < 0) return errnoError(path);
  // Every local account may connect; the accept loop then admits only the system and people's
  // own accounts (ControlConnection::checkCaller), as the pipe's access list does.
  const bool ok = bind(fd, reinterpret_cast<const sockaddr*>(&address), sizeof address) == 0 &&
                  chmod(address.sun_path, 0666) == 0 && listen(fd, SOMAXCONN) == 0;
  if (ok) return fd;
  const Error error = errnoError(path);
  close(fd);
  return error;
}

}  // namespace

Result<std::unique_ptr<ControlListener>> ControlListener::create() {
  const auto address = controlAddress();
  if (!address.ok()) return address.error();
  const auto path = controlChannelPath();
  if (auto error = _prepareFolder(path.parent_path())) return *error;
  const auto lock = _takeLock(path);
  if (!lock.ok()) return lock.error();
  const auto socket = _listen(address.value());
  const int wake = socket.ok() ? eventfd(0, EFD_CLOEXEC) : -1;
  if (wake < 0) {
    const Error error = socket.ok() ? errnoError(path) : socket.error();
    if (socket.ok()) ::close(socket.value());
    ::close(lock.value());
    return error;
  }
  return std::unique_ptr<ControlListener>(
      new ControlListener(path, socket.value(), wake, lock.value()));
}

ControlListener::ControlListener(std::filesystem::path path, intptr_t socket, intptr_t wake,
                                 intptr_t lock)
    : _path(std::move(path)), _socket(socket), _wake(wake), _lock(lock) {}

ControlListener::~ControlListener() {
  close();
  ::close(static_cast<int>(_socket));
  ::close(static_cast<int>(_wake));
  ::close(static_cast<int>(_lock));
}

Result<ControlConnection> ControlListener::accept() {
  pollfd entries[] = {{static_cast<int>(_socket), POLLIN, 0}, {static_cast<int>(_wake), POLLIN, 0}};
  for (;;) {
    if (poll(entries, 2, -1) < 0) {
      if (errno == EINTR) continue;
      return Error{std::strerror(errno)};
    }
    if (entries[1].revents) return Error{"The control channel is closed."};
    const int fd = accept4(static_cast<int>(_socket), nullptr, nullptr, SOCK_CLOEXEC);
    if (fd >= 0) return ControlConnection(fd);
    if (errno != EINTR && errno != ECONNABORTED && errno != EAGAIN) {
      return Error{std::strerror(errno)};
    }
  }
}

void ControlListener::close() {
  _closed = true;
  const uint64_t one = 1;
  (void)!::write(static_cast<int>(_wake), &one, sizeof one);
  // New clients find no channel, as they find no pipe once the service has closed it. The
  // lock, held until destruction, keeps the file ours.
  unlink(_path.c_str());
}

}  // namespace kivo::platform
