#include "daemon/lockdown.h"

#include <winsock2.h>
#include <ws2tcpip.h>

#include "common/ip_address.h"
#include "common/tunnel_config_file.h"
#include "daemon/filter_engines.h"
#include "daemon/tunnel_control.h"
#include "platform/text_encoding.h"
#include "platform/windows_api_win.h"

namespace kivo::daemon {

namespace {

// The endpoint's IPv4 address: the tunnel service reaches the first one a lookup gives.
Result<std::string> _endpointAddress(const std::string& host) {
  if (common::ipFamily(host) == common::IpFamily::v4) return host;
  WSADATA data;
  if (const int code = WSAStartup(MAKEWORD(2, 2), &data)) return platform::systemError(code);
  addrinfo hints{};
  hints.ai_family = AF_INET;
  hints.ai_socktype = SOCK_DGRAM;
  addrinfo* found = nullptr;
  const int code = getaddrinfo(host.c_str(), nullptr, &hints, &found);
  Result<std::string> address = Error{};
  if (code == 0) {
    char text[INET_ADDRSTRLEN] = {};
    inet_ntop(AF_INET, &reinterpret_cast<sockaddr_in*>(found->ai_addr)->sin_addr, text,
              sizeof text);
    address = std::string(text);
    freeaddrinfo(found);
  } else {
    address = platform::systemError(code, "endpoint " + host);
  }
  WSACleanup();
  return address;
}

Error _notPlaced(const Error& why) {
  return Error{"the packet filter could not be put in place, so no tunnel was started: " +
               why.message};
}

}  // namespace

EngineOpened openFilterEngine() {
#ifdef KIVO_DEV_OVERRIDES
  // The test suites name the double's log here; a release build has no double to pick.
  wchar_t log[MAX_PATH] = {};
  DWORD size = sizeof log;
  if (RegGetValueW(HKEY_LOCAL_MACHINE, L"SOFTWARE\\Kivo\\Tests", L"FilterDouble", RRF_RT_REG_SZ,
                   nullptr, log, &size) == ERROR_SUCCESS &&
      log[0]) {
    return openRecordingFilterEngine(log);
  }
#endif
  return openWindowsFilterEngine();
}

MaybeError holdLockdown(const std::filesystem::path&, std::string_view configText,
                        EndpointAddress endpoint) {
  const auto config = common::parseTunnelConfig(configText);
  if (!config.ok()) return config.error();
  const auto opened = openFilterEngine();
  if (!opened.engine) return _notPlaced(opened.failure);
  if (endpoint == EndpointAddress::asLetOut) {
    // Persistent, so what was placed for the running tunnel is still in place.
    const auto present = opened.engine->hasSublayer();
    if (present.ok() && present.value()) return std::nullopt;
  }
  const auto address = _endpointAddress(config.value().endpointHost);
  if (!address.ok()) return _notPlaced(address.error());
  if (auto error =
          placeFilters(*opened.engine, {.endpoint = address.value(),
                                        .endpointPort = config.value().endpointPort,
                                        .tunnel4 = config.value().address4,
                                        .tunnel6 = config.value().address6,
                                        .tunnelProgram = platform::pathToUtf8(tunnelHostPath())})) {
    return _notPlaced(*error);
  }
  return std::nullopt;
}

// WireGuard's tunnel.dll takes down what it set up itself; the manager's part is its filter.
MaybeError releaseLockdown(const std::filesystem::path&, const std::filesystem::path&) {
  const auto opened = openFilterEngine();
  // An engine that cannot filter holds nothing of ours.
  if (!opened.engine && opened.noEngine) return std::nullopt;
  const auto error = opened.engine ? removeFilters(*opened.engine) : MaybeError(opened.failure);
  if (!error) return std::nullopt;
  return Error{"the packet filter could not be removed: " + error->message};
}

}  // namespace kivo::daemon
