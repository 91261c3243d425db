#pragma once

#include <span>
#include <string>

namespace kivo::daemon {

// `kivod ctl`: relays one request, the command named by the first argument, to the service
// and prints the one reply line. Standard input holds the request object for `connect`.
// Returns the exit code: 1 when the printed line reports an error, else 0.
int ctl(std::span<const std::string> arguments);

}  // namespace kivo::daemon
