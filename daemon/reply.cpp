#include "daemon/reply.h"

namespace kivo::daemon {

nlohmann::json okReply() {
  return {{"ok", true}};
}

nlohmann::json errorReply(std::string_view message) {
  return {{"error", message}};
}

std::string jsonLine(const nlohmann::json& reply) {
  return reply.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace) + "\n";
}

}  // namespace kivo::daemon
