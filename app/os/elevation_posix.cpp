#include "build_settings.h"
#include "os/elevation.h"

namespace kivo {

// By its full path: the person's search path could put another program first, which would
// then be handed the install. Development builds let tests stand one in.
ProgramCall elevatedInstallCall(const QString& daemonPath) {
  QString pkexec = QStringLiteral("/usr/bin/pkexec");
  if constexpr (build::devOverrides) {
    if (const QString other = qEnvironmentVariable("KIVO_PKEXEC"); !other.isEmpty()) pkexec = other;
  }
  return pkexecInstallCall(pkexec, daemonPath);
}

}  // namespace kivo
