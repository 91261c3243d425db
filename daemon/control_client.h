#pragma once

#include <optional>
#include <span>
#include <string>
#include <string_view>

#include "platform/error.h"

namespace kivo::daemon {

// `kivod ctl`: relays one request, the command named by the first argument, to the service
// and prints the one reply line. Standard input holds the request object for `connect`.
// Returns the exit code: 1 when the printed line reports an error, else 0.
int ctl(std::span<const std::string> arguments);

// One request line to the running service and its reply line as it came; the error is the
// word "no_service" or "pipe".
Result<std::string> exchange(const std::string& request);

// What `kivod ctl connect` reads: the first 8192 bytes of the file; a longer text is cut and
// fails to decode. None when reading fails.
std::optional<std::string> readConnectInput(int fd);

// The request `kivod ctl connect` sends for its input: the object encoded again with `cmd`
// set to "connect". None when the input is not a JSON object.
std::optional<std::string> connectRequestLine(std::string_view input);

}  // namespace kivo::daemon
