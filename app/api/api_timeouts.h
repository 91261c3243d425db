#pragma once

#include <chrono>

namespace kivo {

// How long one call may wait. Tests shorten them; the client always uses the defaults.
struct ApiTimeouts {
  // Name resolution, TCP and TLS until the connection is ready.
  std::chrono::milliseconds connect{8000};
  // From sending the request until the response headers have arrived.
  std::chrono::milliseconds response{15000};
  // From the start until the last byte of the body: a server that trickles its answer, or
  // holds the connection open after it, cannot keep a call waiting longer.
  std::chrono::milliseconds overall{30000};
};

}  // namespace kivo
