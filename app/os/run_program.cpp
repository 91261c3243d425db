#include "os/run_program.h"

#include <qcoro/qcoroprocess.h>
#include <qcoro/qcorosignal.h>
#include <QProcess>

#include "os/start_feedback.h"

namespace kivo {

QCoro::Task<bool> startProcess(QProcess& process) {
  // Waits for either outcome: a program that cannot be started never signals `started`.
  process.start();
  while (process.state() == QProcess::Starting) {
    co_await qCoro(&process, &QProcess::stateChanged);
  }
  co_return process.error() != QProcess::FailedToStart;
}

namespace {

void prepare(QProcess& process, const ProgramCall& call) {
  // reg, powershell and rundll32 run briefly, without a window of their own.
  startWithoutFeedback(process);
  process.setProgram(call.program);
  process.setArguments(call.arguments);
  process.setStandardInputFile(QProcess::nullDevice());
  process.setStandardOutputFile(QProcess::nullDevice());
  process.setStandardErrorFile(QProcess::nullDevice());
}

}  // namespace

QCoro::Task<bool> runProgram(ProgramCall call) {
  QProcess process;
  prepare(process, call);
  if (!co_await startProcess(process)) co_return false;
  if (process.state() != QProcess::NotRunning) co_await qCoro(process).waitForFinished(-1);
  co_return true;
}

QCoro::Task<std::optional<int>> runProgramForExitCode(ProgramCall call) {
  QProcess process;
  prepare(process, call);
  if (!co_await startProcess(process)) co_return std::nullopt;
  if (process.state() != QProcess::NotRunning) co_await qCoro(process).waitForFinished(-1);
  if (process.exitStatus() != QProcess::NormalExit) co_return std::nullopt;
  co_return process.exitCode();
}

}  // namespace kivo
