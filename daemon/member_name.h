#pragma once

#include <string_view>

namespace kivo::daemon {

// Whether a request member called `name` is the member `wanted`: names on the control channel
// are matched without regard to case.
bool isMember(std::string_view name, std::string_view wanted);

}  // namespace kivo::daemon
