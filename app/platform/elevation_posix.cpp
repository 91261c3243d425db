/*
 * Picks pkexec as the way `installDaemonElevated` gains its rights here.
 */
#include "platform/elevation.h"

namespace kivo {

ProgramCall elevatedInstallCall(const QString& daemonPath) { return pkexecInstallCall(daemonPath); }

}  // namespace kivo
