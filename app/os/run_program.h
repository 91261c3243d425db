#pragma once

#include <qcoro/qcorotask.h>
#include <QString>
#include <QStringList>
#include <optional>

class QProcess;

namespace kivo {

// A program and its arguments, each passed as one argument (never through a shell).
struct ProgramCall {
  QString program;
  QStringList arguments;
};

// Starts the process as set up and waits until it runs or could not be started.
QCoro::Task<bool> startProcess(QProcess& process);

// Runs the program and waits until it ends. True when it could be started; its exit code
// is not looked at.
QCoro::Task<bool> runProgram(ProgramCall call);

// Runs the program and waits until it ends. Its exit code; none when it could not be started
// or did not exit by itself.
QCoro::Task<std::optional<int>> runProgramForExitCode(ProgramCall call);

}  // namespace kivo
