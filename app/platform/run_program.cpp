#include "platform/run_program.h"

#include <QProcess>
#include <qcoro/qcoroprocess.h>
#include <qcoro/qcorosignal.h>

namespace kivo {

QCoro::Task<bool> startProcess(QProcess& process) {
  // Waits for either outcome: a program that cannot be started never signals `started`.
  process.start();
  while (process.state() == QProcess::Starting) {
    co_await qCoro(&process, &QProcess::stateChanged);
  }
  co_return process.error() != QProcess::FailedToStart;
}

QCoro::Task<bool> runProgram(ProgramCall call) {
  QProcess process;
  process.setProgram(call.program);
  process.setArguments(call.arguments);
  process.setStandardInputFile(QProcess::nullDevice());
  process.setStandardOutputFile(QProcess::nullDevice());
  process.setStandardErrorFile(QProcess::nullDevice());
  if (!co_await startProcess(process)) co_return false;
  if (process.state() != QProcess::NotRunning) co_await qCoro(process).waitForFinished(-1);
  co_return true;
}

}  // namespace kivo
