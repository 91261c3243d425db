// Fuzz harness for what a connect request meets first: the JSON line, the member decoding,
// the checks with their address parsing, and the base64 of keys.
#include <cstdint>
#include <cstdlib>
#include <nlohmann/json.hpp>
#include <string_view>

#include "daemon/base64.h"
#include "daemon/connect_request.h"
#include "daemon/ip_address.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string_view text(reinterpret_cast<const char*>(data), size);
  kivo::daemon::ipFamily(text);
  if (const auto bytes = kivo::daemon::base64Decode(text)) {
    // Whatever decodes encodes back to the same length.
    if (kivo::daemon::base64Encode(*bytes).size() != text.size()) std::abort();
  }
  const auto line = nlohmann::json::parse(text, nullptr, false);
  if (line.is_discarded()) return 0;
  if (const auto request = kivo::daemon::decodeConnectRequest(line)) {
    kivo::daemon::validate(*request);
  }
  return 0;
}
