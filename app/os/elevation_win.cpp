/*
 * Builds the elevated install call around the PowerShell path that systemProgram() gives.
 */
#include "os/elevation.h"
#include "os/system_program.h"

namespace kivo {

ProgramCall elevatedInstallCall(const QString& daemonPath) {
  return powershellInstallCall(
      systemProgram(QStringLiteral("WindowsPowerShell\\v1.0\\powershell.exe")), daemonPath);
}

}  // namespace kivo
