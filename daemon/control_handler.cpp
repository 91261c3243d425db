/*
 * Turns one request line into one JSON reply. The line is decoded once, its command picks a
 * helper, and the helper asks either the device key functions or the process's one Connection.
 * Nothing is kept here between requests, and a failure below comes back as an error reply with
 * that layer's own message.
 */
#include "daemon/control_handler.h"

#include <nlohmann/json.hpp>

#include "daemon/connect_request.h"
#include "daemon/connection.h"
#include "daemon/control_request.h"
#include "daemon/device_key.h"
#include "daemon/reply.h"

namespace kivo::daemon {

namespace {

using nlohmann::json;

json _pubkey() {
  const auto key = deviceKey();
  if (!key.ok()) return errorReply(key.error().message);
  const auto text = publicKey(key.value());
  if (!text.ok()) return errorReply(text.error().message);
  return {{"pubkey", text.value()}};
}

json _status() {
  const auto status = Connection::ofThisProcess().status();
  if (!status.ok()) return errorReply(status.error().message);
  return {{"tunnel", status.value()}};
}

// Takes the whole decoded line, since the connect members sit beside `cmd`. Members that do not
// decode give "format" before the connection is touched.
json _connect(const json& line) {
  const auto request = decodeConnectRequest(line);
  if (!request) return errorReply("format");
  if (const auto error = Connection::ofThisProcess().connect(*request)) {
    return errorReply(error->message);
  }
  return okReply();
}

json _disconnect() {
  if (const auto error = Connection::ofThisProcess().disconnect()) {
    return errorReply(error->message);
  }
  return okReply();
}

}  // namespace

json handle(std::string_view line) {
  const auto request = decodeControlRequest(line);
  if (!request) return errorReply("format");
  const auto& command = request->command;
  if (command == "pubkey") return _pubkey();
  if (command == "status") return _status();
  if (command == "connect") return _connect(request->members);
  if (command == "disconnect") return _disconnect();
  // A null line or a null `cmd` decodes to an empty command, so it ends here as "unknown" and not
  // as "format".
  return errorReply("unknown");
}

}  // namespace kivo::daemon
