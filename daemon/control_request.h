#pragma once

#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <string_view>

namespace kivo::daemon {

// One request line of the control channel, decoded.
struct ControlRequest {
  std::string command;
  // The whole line: a connect request's members sit beside `cmd`.
  nlohmann::json members;
};

// None when the line is not JSON (also when it holds a NUL byte or nests too deep), or not an
// object whose `cmd` is a string. A null line or a null `cmd` give an empty command. Of several
// spellings of `cmd` the last in byte order wins.
std::optional<ControlRequest> decodeControlRequest(std::string_view line);

}  // namespace kivo::daemon
