#include "kit/open_url.h"

#include <QProcess>
#include <memory>
#include <qcoro/qcoroprocess.h>

namespace kivo {

QCoro::Task<> openUrl(QString url) {
  if (!url.startsWith(QStringLiteral("https://"))) co_return;
  const BrowserCommand command = browserCommand(url);
  // Started directly with its arguments, never through a shell.
  auto process = std::make_unique<QProcess>();
  process->setProgram(command.program);
  process->setArguments(command.arguments);
  process->setStandardInputFile(QProcess::nullDevice());
  process->setStandardOutputFile(QProcess::nullDevice());
  process->setStandardErrorFile(QProcess::nullDevice());
  auto running = qCoro(*process);
  if (!co_await running.start()) co_return;
  co_await running.waitForFinished(-1);
}

}  // namespace kivo
