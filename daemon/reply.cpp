/*
 * Builds replies as JSON, turns them into lines and writes those unbuffered, so no flush is needed
 * before the process exits.
 */
#include "daemon/reply.h"

#include <unistd.h>

#include <cerrno>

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

void printLine(std::string_view line) {
  while (!line.empty()) {
    // A write may take only part of the line; the loop sends the rest.
    const ssize_t wrote = ::write(STDOUT_FILENO, line.data(), line.size());
    if (wrote < 0 && errno == EINTR) continue;
    if (wrote <= 0) return;
    line.remove_prefix(static_cast<size_t>(wrote));
  }
}

}  // namespace kivo::daemon
