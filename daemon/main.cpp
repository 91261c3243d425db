// kivod: the daemon's installer, its service and the control client, by the first argument.
#include <algorithm>
#include <cstdlib>
#include <string>
#include <string_view>
#include <vector>

#include "daemon/control_client.h"
#include "daemon/reply.h"
#include "daemon/service_lifecycle.h"
#include "platform/service_process.h"

namespace {

using namespace kivo;
using Arguments = std::vector<std::string>;

// The failure line carries the message with its double quotes turned into single ones.
int _report(const MaybeError& error) {
  if (!error) {
    daemon::printLine(daemon::jsonLine(daemon::okReply()));
    return 0;
  }
  std::string message = error->message;
  std::replace(message.begin(), message.end(), '"', '\'');
  daemon::printLine(daemon::jsonLine(daemon::errorReply(message)));
  return 1;
}

int _install(const Arguments&) {
  return _report(daemon::install());
}

int _uninstall(const Arguments&) {
  return _report(daemon::uninstall());
}

int _manager(const Arguments&) {
  if (platform::runAsService(daemon::managerServiceName, daemon::runManager)) return 1;
  // Requests still being handled are cut off with the process, as the service has stopped.
  std::_Exit(0);
}

int _ctl(const Arguments& arguments) {
  return daemon::ctl(arguments);
}

struct Verb {
  std::string_view name;
  int (*run)(const Arguments& rest);
};

constexpr Verb _verbs[] = {
    {"ctl", _ctl},
    {"install", _install},
    {"uninstall", _uninstall},
    {"manager", _manager},
};

constexpr int _noVerb = 2;

}  // namespace

int main(int argc, char** argv) {
  if (argc < 2) return _noVerb;
  const std::string_view verb = argv[1];
  const Arguments rest(argv + 2, argv + argc);
  for (const auto& [name, run] : _verbs) {
    if (name == verb) return run(rest);
  }
  return _noVerb;
}
