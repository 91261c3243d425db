#pragma once

#include <QString>
#include <optional>

#include <qcoro/qcorotask.h>

#include "api/api_object.h"
#include "api/api_timeouts.h"
#include "engine/seen.h"

namespace kivo {

// One request to the service API over a connection of its own. `method` is "GET" or "POST",
// `path` begins with "/". The answer's members in order plus `_status`, the HTTP status, for
// every status; none when no usable answer came (no connection, a time-out, an answer that
// breaks HTTP or a bound, a body that is not a JSON object in UTF-8).
QCoro::Task<std::optional<ApiObject>> apiCall(QString method, QString path,
                                              std::optional<ApiObject> body = std::nullopt,
                                              ApiTimeouts timeouts = {});

// Starts loading what calls need (the HTTPS library, on a thread of its own), so that a call
// made soon after need not wait for it.
void prepareApiCalls();

// Asks the service what it sees of the PC; none when it gave no usable answer.
QCoro::Task<std::optional<Seen>> readSeen();

}  // namespace kivo
