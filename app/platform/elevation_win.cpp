/*
 * Picks PowerShell, by its full system path, as the way `installDaemonElevated` gains its rights.
 */
#include "platform/elevation.h"
#include "platform/system_program.h"

namespace kivo {

ProgramCall elevatedInstallCall(const QString& daemonPath) {
  return powershellInstallCall(
      systemProgram(QStringLiteral("WindowsPowerShell\\v1.0\\powershell.exe")), daemonPath);
}

}  // namespace kivo
