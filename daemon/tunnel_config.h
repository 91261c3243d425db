#pragma once

#include <string>
#include <string_view>

#include "daemon/connect_request.h"

namespace kivo::daemon {

// The WireGuard configuration of a validated request: ten lines ended by CR LF.
std::string tunnelConfig(const ConnectRequest& request, std::string_view privateKey);

}  // namespace kivo::daemon
