// The tunnel library's test double: it runs as the tunnel service, keeps the configuration it
// was given (and writes a copy into KIVO_TUNNEL_RECORD_DIR as <process id>.conf), reports
// running and waits for the stop. KIVO_TUNNEL_START_DELAY_MS and KIVO_TUNNEL_STOP_DELAY_MS
// hold it in the pending states for a while. Its firewall entries only note each call, in
// order, in lockdown.log there ("hold", "hold-as-let-out", "release"), and the configuration
// the last hold was given in lockdown.conf; with KIVO_TUNNEL_REFUSE_HOLD set, a hold fails.
// Each start of the tunnel service is noted in starts.log.
#include <unistd.h>

#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <thread>

#include "platform/file_io.h"
#include "platform/service_process.h"
#include "platform/text_encoding.h"

namespace {

using namespace kivo::platform;

void _pauseFor(const char* variable) {
  if (const char* value = std::getenv(variable)) {
    std::this_thread::sleep_for(std::chrono::milliseconds(std::atoi(value)));
  }
}

void _record(const std::string& config) {
  const char* folder = std::getenv("KIVO_TUNNEL_RECORD_DIR");
  if (!folder || !*folder) return;
  writePrivateFile(std::filesystem::path(folder) / (std::to_string(getpid()) + ".conf"), config);
}

void _note(const char16_t* configPath, const char* call, const char* logName = "lockdown.log") {
  const char* folder = std::getenv("KIVO_TUNNEL_RECORD_DIR");
  if (!folder || !*folder) return;
  std::FILE* log = std::fopen((std::filesystem::path(folder) / logName).string().c_str(), "a");
  if (!log) return;
  std::fprintf(log, "%s %s\n", call, utf16ToUtf8(configPath).c_str());
  std::fclose(log);
}

}  // namespace

extern "C" __attribute__((visibility("default"))) int32_t KivoLockdownHold(
    const char16_t* configPath, const char* configText, uint32_t flags, char* message,
    uint32_t size) {
  if (std::getenv("KIVO_TUNNEL_REFUSE_HOLD")) {
    std::snprintf(message, size, "the firewall was refused");
    return 0;
  }
  _note(configPath, flags & 1 ? "hold-as-let-out" : "hold");
  if (const char* folder = std::getenv("KIVO_TUNNEL_RECORD_DIR"); folder && *folder) {
    writePrivateFile(std::filesystem::path(folder) / "lockdown.conf", configText);
  }
  return 1;
}

extern "C" __attribute__((visibility("default"))) int32_t KivoLockdownRelease(
    const char16_t* configPath, char*, uint32_t) {
  _note(configPath, "release");
  return 1;
}

extern "C" __attribute__((visibility("default"))) int32_t WireGuardTunnelService(
    const char16_t* configPath) {
  const std::filesystem::path path = utf16ToUtf8(configPath);
  const std::string serviceName = "WireGuardTunnel$" + path.stem().string();
  _note(configPath, "start", "starts.log");
  bool configRead = false;
  const auto failure = runAsService(serviceName, [&](ServiceSession& session) {
    _pauseFor("KIVO_TUNNEL_START_DELAY_MS");
    const auto config = readFile(path);
    if (!config.ok()) return ServiceExit{.serviceSpecific = true, .code = 1};
    configRead = true;
    _record(config.value());
    session.report(ServiceState::running);
    while (const auto control = session.nextControl()) {
      if (*control != ServiceControl::interrogate) break;
    }
    session.report(ServiceState::stopPending);
    _pauseFor("KIVO_TUNNEL_STOP_DELAY_MS");
    return ServiceExit{};
  });
  return !failure && configRead;
}
