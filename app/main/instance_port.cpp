#include "main/instance_port.h"

#include "build_settings.h"

namespace kivo {

quint16 instancePort() {
  constexpr quint16 fixedPort = 47391;
  // Lets tests run clients side by side without touching a real one.
  if constexpr (build::devOverrides) {
    bool ok = false;
    const uint port = qEnvironmentVariableIntValue("KIVO_INSTANCE_PORT", &ok);
    if (ok && port > 0 && port <= 65535) return static_cast<quint16>(port);
  }
  return fixedPort;
}

}  // namespace kivo
