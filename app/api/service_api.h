#pragma once

#include <QString>
#include <chrono>
#include <optional>

#include <qcoro/qcorotask.h>

#include "api/api_object.h"
#include "engine/seen.h"

namespace kivo {

// How long one call may wait. Tests shorten them; the client always uses the defaults.
struct ApiTimeouts {
  // Name resolution, TCP and TLS until the connection is ready.
  std::chrono::milliseconds connect{8000};
  // From the end of sending the request until the response headers have arrived.
  std::chrono::milliseconds response{15000};
};

// One request to the service API over a connection of its own. `method` is "GET" or "POST",
// `path` begins with "/". The answer's members in order plus `_status`, the HTTP status, for
// every status; none when no usable answer came (no connection, a time-out, a body that is
// not a JSON object in UTF-8, or one too large to be a real answer).
QCoro::Task<std::optional<ApiObject>> apiCall(QString method, QString path,
                                              std::optional<ApiObject> body = std::nullopt,
                                              ApiTimeouts timeouts = {});

// Asks the service what it sees of the PC; none when it gave no usable answer.
QCoro::Task<std::optional<Seen>> readSeen();

}  // namespace kivo
