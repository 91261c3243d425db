#pragma once

#include <nlohmann/json.hpp>
#include <string>
#include <string_view>

namespace kivo::daemon {

// The one-member replies of the control channel and the daemon's command line.
nlohmann::json okReply();
nlohmann::json errorReply(std::string_view message);

// A reply or request as one line: compact JSON and a LF. Bytes that are not UTF-8 become U+FFFD.
std::string jsonLine(const nlohmann::json& reply);

// Writes a line to standard output, whole and at once.
void printLine(std::string_view line);

}  // namespace kivo::daemon
