#pragma once

#include <string>
#include <vector>

namespace kivo::tunnel_host {

// Hands the configuration path to the tunnel library's service entry and returns the exit
// code: 1 for wrong arguments, 2 without the library, 3 without its entry, 0 or 4 for the
// entry's true or false.
int runTunnelHost(const std::vector<std::u16string>& arguments);

// Where systemd runs the tunnel service, it runs "/cleanup" and the configuration path after
// the service's processes ended: the library takes down what the tunnel left. The exit code is
// 0, or 1, 2, 3 as above.
int runTunnelCleanup(const std::vector<std::u16string>& arguments);

}  // namespace kivo::tunnel_host
