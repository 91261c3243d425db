/*
 * Talks to a WireGuard device over its Unix control socket, in text requests and answers that each
 * end with an empty line. uapiSet and uapiGet only build the request; _exchange opens a new
 * connection for it, sends it, gathers the answer and turns a missing or non-zero errno into an
 * error. What it returns on success is the answer without its errno line.
 */
#include "tunnel_lib/wireguard_uapi.h"

#include <poll.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstring>

namespace kivo::tunnel {

namespace {

constexpr auto _deadline = std::chrono::seconds(5);
// A get of one device with a handful of peers is a few hundred bytes.
constexpr size_t _maxAnswer = 1 << 20;

// Closes the descriptor on each way out of _exchange; copying is off because two owners would
// close the same number twice.
class _Socket {
 public:
  explicit _Socket(int fd) : _fd(fd) {}
  ~_Socket() {
    if (_fd >= 0) close(_fd);
  }
  _Socket(const _Socket&) = delete;
  _Socket& operator=(const _Socket&) = delete;
  int fd() const { return _fd; }

 private:
  int _fd;
};

Error _systemError(const std::filesystem::path& socket) {
  return Error{socket.string() + ": " + std::strerror(errno)};
}

// One request and its whole answer, which ends with an empty line.
Result<std::string> _exchange(const std::filesystem::path& path, const std::string& request) {
  sockaddr_un address{};
  address.sun_family = AF_UNIX;
  // Leaves room for the closing zero, which the zeroed struct already holds.
  if (path.native().size() >= sizeof address.sun_path) return Error{"socket path too long"};
  std::memcpy(address.sun_path, path.c_str(), path.native().size());
  _Socket socket(::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0));
  if (socket.fd() < 0) return _systemError(path);
  if (connect(socket.fd(), reinterpret_cast<sockaddr*>(&address), sizeof address) != 0) {
    return _systemError(path);
  }
  // The limit covers a single blocking send or recv; when it runs out, the call fails and
  // _systemError reports it.
  const timeval limit{std::chrono::seconds(_deadline).count(), 0};
  setsockopt(socket.fd(), SOL_SOCKET, SO_SNDTIMEO, &limit, sizeof limit);
  setsockopt(socket.fd(), SOL_SOCKET, SO_RCVTIMEO, &limit, sizeof limit);
  for (size_t sent = 0; sent < request.size();) {
    // MSG_NOSIGNAL turns a closed peer into an EPIPE error, where a SIGPIPE could end the whole
    // process. A short send goes round again from `sent`.
    const ssize_t n = send(socket.fd(), request.data() + sent, request.size() - sent, MSG_NOSIGNAL);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return _systemError(path);
    sent += static_cast<size_t>(n);
  }
  std::string answer;
  char buffer[4096];
  while (answer.find("\n\n") == std::string::npos) {
    const ssize_t n = recv(socket.fd(), buffer, sizeof buffer, 0);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) return _systemError(path);
    if (n == 0) return Error{path.string() + ": the device closed the connection"};
    answer.append(buffer, static_cast<size_t>(n));
    if (answer.size() > _maxAnswer) return Error{path.string() + ": answer too long"};
  }
  answer.resize(answer.find("\n\n") + 1);
  // The answer ends with "errno=N"; anything but 0 is a refusal.
  const size_t last = answer.rfind("errno=", answer.size() - 1);
  if (last == std::string::npos || (last != 0 && answer[last - 1] != '\n')) {
    return Error{path.string() + ": no errno in the answer"};
  }
  // With "a=1\nerrno=0\n\n", 12 characters stay after the cut above and `last` is 4, so one
  // character is taken from index 10, "0"; the final resize leaves "a=1\n".
  const std::string code = answer.substr(last + 6, answer.size() - last - 7);
  if (code != "0") return Error{path.string() + ": the device refused (errno " + code + ")"};
  answer.resize(last);
  return answer;
}

}  // namespace

std::filesystem::path uapiSocketPath(const std::string& interfaceName) {
  return std::filesystem::path("/var/run/wireguard") / (interfaceName + ".sock");
}

std::string keyHex(const std::array<uint8_t, 32>& key) {
  static const char digits[] = "0123456789abcdef";
  std::string hex;
  for (const uint8_t byte : key) {
    // High half first: 0xa5 becomes "a5".
    hex += digits[byte >> 4];
    hex += digits[byte & 15];
  }
  return hex;
}

MaybeError uapiSet(const std::filesystem::path& socket, const std::string& lines) {
  // `lines`, unless empty, must end with a newline and hold no empty line: the newline added here
  // forms the empty line that ends the request.
  const auto answer = _exchange(socket, "set=1\n" + lines + "\n");
  if (!answer.ok()) return answer.error();
  return std::nullopt;
}

Result<std::string> uapiGet(const std::filesystem::path& socket) {
  return _exchange(socket, "get=1\n\n");
}

}  // namespace kivo::tunnel
