#pragma once

#include <QString>
#include <QStringList>
#include <qcoro/qcorotask.h>

namespace kivo {

// A program and its arguments, each passed as one argument (never through a shell).
struct ProgramCall {
  QString program;
  QStringList arguments;
};

// Runs the program and waits until it ends. True when it could be started; its exit code
// is not looked at.
QCoro::Task<bool> runProgram(ProgramCall call);

}  // namespace kivo
