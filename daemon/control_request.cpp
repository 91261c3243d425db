/*
 * Parses a request line once and hands on both its command and the parsed object. The shape check
 * comes first, so a line it turns down never reaches the parser.
 */
#include "daemon/control_request.h"

#include "daemon/member_name.h"
#include "daemon/request_shape.h"

namespace kivo::daemon {

std::optional<ControlRequest> decodeControlRequest(std::string_view line) {
  if (!isParsableRequest(line)) return std::nullopt;
  auto members = nlohmann::json::parse(line, nullptr, false);
  if (members.is_discarded()) return std::nullopt;
  if (members.is_null()) return ControlRequest{};
  if (!members.is_object()) return std::nullopt;
  std::string command;
  for (const auto& [name, value] : members.items()) {
    if (!isMember(name, "cmd")) continue;
    if (value.is_null()) {
      // Undoes a command set by an earlier spelling.
      command.clear();
    } else if (value.is_string()) {
      command = value.get<std::string>();
    } else {
      return std::nullopt;
    }
  }
  return ControlRequest{std::move(command), std::move(members)};
}

}  // namespace kivo::daemon
