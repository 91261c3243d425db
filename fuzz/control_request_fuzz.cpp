// The control channel's request line as the service decodes it, up to the connect request's
// checks; the commands themselves are not carried out.
#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "daemon/connect_request.h"
#include "daemon/control_request.h"
#include "daemon/reply.h"
#include "daemon/request_shape.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string_view line(reinterpret_cast<const char*>(data), size);
  const auto request = kivo::daemon::decodeControlRequest(line);
  if (!request) return 0;
  // Nothing the parser would read only in part, or pay many times its size for, gets through.
  if (!kivo::daemon::isParsableRequest(line)) std::abort();
  // Whatever a reply may carry of the request must encode as one line.
  const auto encoded = kivo::daemon::jsonLine(kivo::daemon::errorReply(request->command));
  if (encoded.find('\n') != encoded.size() - 1) std::abort();
  if (request->command != "connect") return 0;
  if (const auto connect = kivo::daemon::decodeConnectRequest(request->members)) {
    kivo::daemon::validate(*connect);
  }
  return 0;
}
