// A service for the service manager's tests:
//   fake_service <name> <start delay ms> <stop delay ms> <service-specific exit code> [file]
// Exits with 3 when it was not started as that service. With a file, writes its environment
// there, a variable a line.
#include <chrono>
#include <cstdlib>
#include <fstream>
#include <thread>

#include "platform/service_process.h"

extern char** environ;

using namespace kivo::platform;

int main(int argc, char** argv) {
  if (argc != 5 && argc != 6) return 2;
  if (argc == 6) {
    std::ofstream out(argv[5]);
    for (char** entry = environ; *entry; ++entry) out << *entry << "\n";
  }
  const auto startDelay = std::chrono::milliseconds(std::atoi(argv[2]));
  const auto stopDelay = std::chrono::milliseconds(std::atoi(argv[3]));
  const auto exitCode = static_cast<uint32_t>(std::atoi(argv[4]));
  const auto failure = runAsService(argv[1], [&](ServiceSession& session) {
    std::this_thread::sleep_for(startDelay);
    session.report(ServiceState::running);
    while (const auto control = session.nextControl()) {
      if (*control != ServiceControl::interrogate) break;
    }
    session.report(ServiceState::stopPending);
    std::this_thread::sleep_for(stopDelay);
    return ServiceExit{.serviceSpecific = exitCode != 0, .code = exitCode};
  });
  return failure ? 3 : 0;
}
