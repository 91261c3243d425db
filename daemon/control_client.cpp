#include "daemon/control_client.h"

#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <nlohmann/json.hpp>
#include <optional>
#include <string_view>

#include "daemon/member_name.h"
#include "daemon/reply.h"
#include "daemon/request_shape.h"
#include "daemon/service_lifecycle.h"
#include "platform/channel_access.h"
#include "platform/control_connection.h"

namespace kivo::daemon {

namespace {

using namespace std::chrono_literals;

constexpr size_t _longestInput = 8192;
constexpr auto _openTimeout = 4s;
constexpr auto _exchangeDeadline = 45s;

int _fail(std::string_view word) {
  printLine(jsonLine(errorReply(word)));
  return 1;
}

}  // namespace

std::optional<std::string> readConnectInput(int fd) {
  std::string input(_longestInput, '\0');
  size_t size = 0;
  while (size < input.size()) {
    const ssize_t got = ::read(fd, input.data() + size, input.size() - size);
    if (got < 0 && errno == EINTR) continue;
    if (got < 0) return std::nullopt;
    if (got == 0) break;
    size += static_cast<size_t>(got);
  }
  input.resize(size);
  return input;
}

std::optional<std::string> connectRequestLine(std::string_view input) {
  if (!isParsableRequest(input)) return std::nullopt;
  auto request = nlohmann::json::parse(input, nullptr, false);
  if (!request.is_object()) return std::nullopt;
  // The service takes any spelling of `cmd` for it, so every spelling given is replaced.
  for (auto member = request.begin(); member != request.end();) {
    member = isMember(member.key(), "cmd") ? request.erase(member) : std::next(member);
  }
  // Members go out in byte order of their names, which is how the object keeps them.
  request["cmd"] = "connect";
  return jsonLine(request);
}

Result<std::string> exchange(const std::string& request) {
  auto connection = platform::ControlConnection::dial(_openTimeout);
  // A caller the channel turns away hears why, as the service would tell it.
  if (!connection.ok()) {
    return platform::isChannelRefusal(connection.error()) ? connection.error()
                                                          : Error{"no_service"};
  }
  // Anyone else serving the name must not see the request: a connect carries the private key.
  if (connection.value().checkServer(managerServiceName)) return Error{"no_service"};
  connection.value().setDeadline(platform::ControlConnection::Clock::now() + _exchangeDeadline);
  // A service that turns the caller away answers before it reads, and then the write may
  // fail: its answer is still there to read.
  connection.value().write(request);
  auto reply = connection.value().readLine(std::string::npos);
  if (reply.bytes.empty()) return Error{"pipe"};
  return std::move(reply.bytes);
}

int ctl(std::span<const std::string> arguments) {
  if (arguments.empty()) return _fail("usage");
  const std::string& command = arguments.front();

  std::string request = jsonLine({{"cmd", command}});
  if (command == "connect") {
    const auto input = readConnectInput(STDIN_FILENO);
    if (!input) return _fail("stdin");
    auto line = connectRequestLine(*input);
    if (!line) return _fail("format");
    request = std::move(*line);
  }

  const auto reply = exchange(request);
  if (!reply.ok()) return _fail(reply.error().message);
  printLine(reply.value());
  return reply.value().find("\"error\"") == std::string::npos ? 0 : 1;
}

}  // namespace kivo::daemon
