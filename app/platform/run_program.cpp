#include "platform/run_program.h"

#include <QProcess>
#include <qcoro/qcoroprocess.h>

namespace kivo {

QCoro::Task<bool> runProgram(ProgramCall call) {
  QProcess process;
  process.setProgram(call.program);
  process.setArguments(call.arguments);
  process.setStandardInputFile(QProcess::nullDevice());
  process.setStandardOutputFile(QProcess::nullDevice());
  process.setStandardErrorFile(QProcess::nullDevice());
  if (!co_await qCoro(process).start()) co_return false;
  co_await qCoro(process).waitForFinished(-1);
  co_return true;
}

}  // namespace kivo
