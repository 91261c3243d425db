/*
 * Turns the UTF-8 arguments after the program's name into UTF-16 and runs the cleanup for
 * "/cleanup", the service otherwise.
 */
#include "platform/text_encoding.h"
#include "tunnel_host/tunnel_host.h"

int main(int argc, char** argv) {
  std::vector<std::u16string> arguments;
  for (int i = 1; i < argc; ++i) arguments.push_back(kivo::platform::utf8ToUtf16(argv[i]));
  if (!arguments.empty() && arguments[0] == u"/cleanup") {
    return kivo::tunnel_host::runTunnelCleanup(arguments);
  }
  return kivo::tunnel_host::runTunnelHost(arguments);
}
