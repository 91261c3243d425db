#pragma once

#include <chrono>
#include <cstddef>

#include "platform/control_connection.h"
#include "platform/control_listener.h"

namespace kivo::daemon {

// Far above any real request; bounds what one caller can make the service hold.
inline constexpr size_t requestLineLimit = size_t{1} << 20;

inline constexpr std::chrono::milliseconds connectionDeadline = std::chrono::seconds(40);

// Reads one request line, answers it and closes the connection. Nothing is answered when not
// a byte came before the end of the stream or the deadline.
void serveConnection(platform::ControlConnection connection,
                     std::chrono::milliseconds deadline = connectionDeadline);

// Serves every accepted connection on a thread of its own until accepting fails.
void serve(platform::ControlListener& listener,
           std::chrono::milliseconds deadline = connectionDeadline);

}  // namespace kivo::daemon
