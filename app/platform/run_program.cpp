#include "platform/run_program.h"

#include <QProcess>
#include <qcoro/qcoroprocess.h>
#include <qcoro/qcorosignal.h>

namespace kivo {

QCoro::Task<bool> startProcess(QProcess& process) {
  // Waits for either outcome: a program that cannot be started never signals `started`.
  process.start();
  // A start that has already failed or succeeded skips the loop, so no signal is awaited that has
  // passed.
  while (process.state() == QProcess::Starting) {
    co_await qCoro(&process, &QProcess::stateChanged);
  }
  co_return process.error() != QProcess::FailedToStart;
}

namespace {

// Runs the call in `process` until it ends; false when it could not be started.
QCoro::Task<bool> runToEnd(QProcess& process, ProgramCall call) {
  process.setProgram(call.program);
  process.setArguments(call.arguments);
  process.setStandardInputFile(QProcess::nullDevice());
  process.setStandardOutputFile(QProcess::nullDevice());
  process.setStandardErrorFile(QProcess::nullDevice());
  if (!co_await startProcess(process)) co_return false;
  if (process.state() != QProcess::NotRunning) co_await qCoro(process).waitForFinished(-1);
  co_return true;
}

}  // namespace

QCoro::Task<bool> runProgram(ProgramCall call) {
  QProcess process;
  co_return co_await runToEnd(process, std::move(call));
}

QCoro::Task<std::optional<int>> runProgramForExitCode(ProgramCall call) {
  QProcess process;
  const bool ran = co_await runToEnd(process, std::move(call));
  if (!ran || process.exitStatus() != QProcess::NormalExit) co_return std::nullopt;
  co_return process.exitCode();
}

}  // namespace kivo
