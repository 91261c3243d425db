#pragma once

#include "common/tunnel_config_file.h"
#include "platform/error.h"
#include "tunnel_lib/tunnel_names.h"

namespace kivo::tunnel {

// The tunnel's addresses, and default routes through it in a table of its own that every
// packet without the tunnel's mark is sent to; the tunnel's own packets, which carry the mark,
// keep the system's routes to the endpoint.
MaybeError addRouting(const TunnelNames& names, const common::TunnelConfig& config);

// Removes the rules and the table's routes by their numbers, and the interface by its name;
// what is not there is no error.
void removeRouting(const TunnelNames& names);

}  // namespace kivo::tunnel
