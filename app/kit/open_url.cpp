#include "kit/open_url.h"

#include <qcoro/qcorosignal.h>
#include <QProcess>
#include <memory>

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
  process->start();
  // Ends both ways: the program ran to its end, or it could not start at all.
  while (process->state() != QProcess::NotRunning)
    co_await qCoro(process.get(), &QProcess::stateChanged);
}

}  // namespace kivo
