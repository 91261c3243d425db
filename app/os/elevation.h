#pragma once

#include <qcoro/qcorotask.h>
#include <QString>

#include "os/run_program.h"

namespace kivo {

// Runs `<daemon> install` with administrator rights, which the system asks the user for,
// and waits until it ends. False when the asking program could not be started.
QCoro::Task<bool> installDaemonElevated(QString daemonPath);

// The platform's call that does it.
ProgramCall elevatedInstallCall(const QString& daemonPath);

// Windows: PowerShell (the program `powershell`) starts the daemon elevated and waits for it.
ProgramCall powershellInstallCall(const QString& powershell, const QString& daemonPath);
// Linux: pkexec (the program `pkexec`).
ProgramCall pkexecInstallCall(const QString& pkexec, const QString& daemonPath);

}  // namespace kivo
