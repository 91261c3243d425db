#include <string>
#include <vector>

#include "tunnel_host/tunnel_host.h"

// The arguments as the system split them, in UTF-16 as the tunnel library takes the path.
int wmain(int argc, wchar_t** argv) {
  std::vector<std::u16string> arguments;
  for (int i = 1; i < argc; ++i) {
    const std::wstring_view argument = argv[i];
    arguments.emplace_back(argument.begin(), argument.end());
  }
  return kivo::tunnel_host::runTunnelHost(arguments);
}
