#pragma once

#include <nlohmann/json_fwd.hpp>
#include <string_view>

namespace kivo::daemon {

// Decodes one request line of the control channel, carries out its command and gives the
// reply.
nlohmann::json handle(std::string_view line);

}  // namespace kivo::daemon
