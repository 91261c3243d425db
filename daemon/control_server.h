#pragma once

#include <chrono>
#include <cstddef>

#include "platform/control_connection.h"
#include "platform/control_listener.h"

namespace kivo::daemon {

// Far above any real request (`kivod ctl` sends at most a few KiB); bounds what one caller can
// make the service hold.
inline constexpr size_t requestLineLimit = 64 * 1024;

// Connections served at once; further callers wait until one ends.
inline constexpr int connectionLimit = 16;

inline constexpr std::chrono::milliseconds connectionDeadline = std::chrono::seconds(40);

// Reads one request line, answers it and closes the connection. Nothing is answered when not
// a byte came before the end of the stream or the deadline.
void serveConnection(platform::ControlConnection connection,
                     std::chrono::milliseconds deadline = connectionDeadline);

// Serves accepted connections, each on a thread of its own and at most `connectionLimit` at a
// time, until the listener is closed. Callers the channel does not admit get the reason as
// their reply before anything of theirs is read. A failed accept (no descriptors left, for
// one) is waited out, never the end.
void serve(platform::ControlListener& listener,
           std::chrono::milliseconds deadline = connectionDeadline);

}  // namespace kivo::daemon
