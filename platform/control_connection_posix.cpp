#include "platform/control_connection.h"

#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <thread>

#include "platform/control_address_posix.h"
#include "platform/person_accounts_posix.h"

namespace kivo::platform {

namespace {

const Error _timedOut{"The control channel's deadline has passed."};

// Waits until the socket is ready for `events` or the deadline passes.
MaybeError _await(int fd, short events, ControlConnection::Clock::time_point deadline) {
  for (;;) {
    // Rounded up, 0.4 ms left is a wait of 1 ms; rounded down it would be 0 and time out early.
    const auto left =
        std::chrono::ceil<std::chrono::milliseconds>(deadline - ControlConnection::Clock::now());
    if (left.count() <= 0) return _timedOut;
    pollfd entry{fd, events, 0};
    // The default deadline, time_point::max, would not fit poll's int, so a wait is cut into
    // pieces of at most a minute.
    const int ready = poll(&entry, 1, static_cast<int>(std::min<int64_t>(left.count(), 60'000)));
    // A hangup or socket error counts as ready too; the recv or send that follows reports it.
    if (ready > 0) return std::nullopt;
    if (ready < 0 && errno != EINTR) return Error{std::strerror(errno)};
  }
}

}  // namespace

Result<ControlConnection> ControlConnection::dial(std::chrono::milliseconds timeout) {
  const auto address = controlAddress();
  if (!address.ok()) return address.error();
  const auto end = Clock::now() + timeout;
  for (;;) {
    // Nonblocking, so a full backlog fails with EAGAIN at once instead of holding connect beyond
    // the timeout.
    const int fd = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
    if (fd < 0) return Error{std::strerror(errno)};
    int result;
    do {
      result =
          connect(fd, reinterpret_cast<const sockaddr*>(&address.value()), sizeof address.value());
    } while (result != 0 && errno == EINTR);
    if (result == 0) return ControlConnection(fd);
    // errno is read here and on the next line, before close can overwrite it.
    const Error error = errnoError(controlChannelPath());
    const bool busy = errno == EAGAIN;
    close(fd);
    // A full backlog is what a pipe whose instances are all busy is here.
    if (!busy || Clock::now() >= end) return error;
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
}

ControlConnection::ControlConnection(intptr_t handle) : _handle(handle) {}

MaybeError ControlConnection::checkCaller() const {
  ucred caller{};
  socklen_t size = sizeof caller;
  if (getsockopt(static_cast<int>(_handle), SOL_SOCKET, SO_PEERCRED, &caller, &size) != 0) {
    return Error{std::strerror(errno)};
  }
  if (mayUseChannel(caller.uid)) return std::nullopt;
  return channelRefusal(caller.uid);
}

bool ControlConnection::callerKnownOnAccept() {
  return true;
}

// The socket lies in a folder only root may write.
MaybeError ControlConnection::checkServer(const std::string&) const {
  return std::nullopt;
}

ControlConnection::ControlConnection(ControlConnection&& other) noexcept
    : _handle(other._handle), _deadline(other._deadline) {
  // The destructor skips negative handles, so only the new owner closes the descriptor.
  other._handle = -1;
}

ControlConnection::~ControlConnection() {
  if (_handle >= 0) close(static_cast<int>(_handle));
}

Result<size_t> ControlConnection::read(std::span<char> buffer) {
  const int fd = static_cast<int>(_handle);
  for (;;) {
    if (auto error = _await(fd, POLLIN, _deadline)) return *error;
    // An accepted socket may be in blocking mode; the flag keeps recv from outlasting the deadline
    // if the data is gone after the wait.
    const ssize_t got = recv(fd, buffer.data(), buffer.size(), MSG_DONTWAIT);
    if (got >= 0) return static_cast<size_t>(got);
    if (errno != EAGAIN && errno != EINTR) return Error{std::strerror(errno)};
  }
}

MaybeError ControlConnection::write(std::string_view data) {
  const int fd = static_cast<int>(_handle);
  while (!data.empty()) {
    if (auto error = _await(fd, POLLOUT, _deadline)) return error;
    // Without MSG_NOSIGNAL, sending to a peer that has closed would raise SIGPIPE, which ends the
    // process by default; with it, send fails with EPIPE.
    const ssize_t sent = send(fd, data.data(), data.size(), MSG_DONTWAIT | MSG_NOSIGNAL);
    if (sent >= 0) {
      data.remove_prefix(static_cast<size_t>(sent));
    } else if (errno != EAGAIN && errno != EINTR) {
      return Error{std::strerror(errno)};
    }
  }
  return std::nullopt;
}

}  // namespace kivo::platform
