#pragma once

#include <filesystem>

#include "platform/service_manager.h"

namespace kivo::daemon {

// What the daemon's two services may do where systemd confines them (see the README's daemon
// side). Both change the firewall, routes and devices (CAP_NET_ADMIN: nft, ip, wireguard-go's
// tun device and socket mark, the tunnel's sysctl) and the resolver file in place, and keep
// their files in the data folder.

// The manager also serves the control channel. Run from the package's folder it uses the
// tunnel's unit that the package ships; from elsewhere (a development install) it writes that
// unit itself.
platform::ServiceConfinement managerConfinement();
platform::ServiceConfinement managerConfinementIn(const std::filesystem::path& programs);

// The tunnel also runs wireguard-go, whose control socket lives in /run/wireguard; after its
// process ended, however it ended, kivo-tunnel takes down what it left.
platform::ServiceConfinement tunnelConfinement();

}  // namespace kivo::daemon
