#include "daemon/control_handler.h"

#include <nlohmann/json.hpp>
#include <optional>
#include <string>

#include "daemon/connect_request.h"
#include "daemon/device_key.h"
#include "daemon/member_name.h"
#include "daemon/reply.h"
#include "daemon/tunnel_control.h"
#include "platform/service_manager.h"

namespace kivo::daemon {

namespace {

using nlohmann::json;

// The command of a request: none when the line is not an object whose `cmd` is a string (a
// null line or a null `cmd` give an empty one). Of several spellings of `cmd` the last in byte
// order wins.
std::optional<std::string> _command(const json& request) {
  if (request.is_null()) return "";
  if (!request.is_object()) return std::nullopt;
  std::string command;
  for (const auto& [name, value] : request.items()) {
    if (!isMember(name, "cmd")) continue;
    if (value.is_null()) {
      command.clear();
    } else if (value.is_string()) {
      command = value.get<std::string>();
    } else {
      return std::nullopt;
    }
  }
  return command;
}

json _pubkey() {
  const auto key = deviceKey();
  if (!key.ok()) return errorReply(key.error().message);
  const auto text = publicKey(key.value());
  if (!text.ok()) return errorReply(text.error().message);
  return {{"pubkey", text.value()}};
}

json _status() {
  const auto manager = platform::openServiceManager();
  if (!manager.ok()) return errorReply(manager.error().message);
  return {{"tunnel", tunnelState(*manager.value())}};
}

json _connect(const json& line) {
  const auto request = decodeConnectRequest(line);
  if (!request) return errorReply("format");
  if (const auto error = connect(*request)) return errorReply(error->message);
  return okReply();
}

json _disconnect() {
  if (const auto error = disconnect()) return errorReply(error->message);
  return okReply();
}

}  // namespace

json handle(std::string_view line) {
  const json request = json::parse(line, nullptr, false);
  const auto command = request.is_discarded() ? std::nullopt : _command(request);
  if (!command) return errorReply("format");
  if (*command == "pubkey") return _pubkey();
  if (*command == "status") return _status();
  if (*command == "connect") return _connect(request);
  if (*command == "disconnect") return _disconnect();
  return errorReply("unknown");
}

}  // namespace kivo::daemon
