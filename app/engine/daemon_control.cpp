/*
 * Starts one client process for each request, feeds it, waits for it and parses what it printed. A
 * failed start, an overrun and unreadable output all end in the same error object, so callers
 * check one shape.
 */
#include "engine/daemon_control.h"

#include <qcoro/qcoroprocess.h>
#include <QJsonDocument>
#include <QProcess>
#include <QStringDecoder>

#include "os/run_program.h"
#include "os/start_feedback.h"

namespace kivo {

namespace {

QJsonObject failed() {
  return {{QStringLiteral("error"), QStringLiteral("ctl")}};
}

std::optional<QJsonObject> lastLineObject(const QByteArray& output) {
  QStringDecoder utf8(QStringDecoder::Utf8);
  const QString text = utf8.decode(output);
  if (utf8.hasError()) return std::nullopt;
  // Trimming drops the final newline, which would otherwise leave an empty last line. Splitting
  // empty output still gives one element, so last() holds, and the parse then fails.
  const QString lastLine = text.trimmed().split(QLatin1Char('\n')).last();
  const QJsonDocument document = QJsonDocument::fromJson(lastLine.toUtf8());
  if (!document.isObject()) return std::nullopt;
  return document.object();
}

}  // namespace

QCoro::Task<QJsonObject> runDaemonControl(QString daemonPath, QString command,
                                          std::optional<QByteArray> input,
                                          std::chrono::milliseconds timeout) {
  // On the heap: a client that overruns is left to finish, and only then freed.
  auto* process = new QProcess;
  process->setProgram(daemonPath);
  process->setArguments({QStringLiteral("ctl"), command});
  process->setStandardErrorFile(QProcess::nullDevice());
  startWithoutFeedback(*process);
  if (!co_await startProcess(*process)) {
    delete process;
    co_return failed();
  }
  if (input) process->write(*input);
  // Ends the client's input even when there is none, so a client that reads to the end does not
  // wait forever.
  process->closeWriteChannel();

  if (process->state() != QProcess::NotRunning) co_await qCoro(process).waitForFinished(timeout);
  if (process->state() != QProcess::NotRunning) {
    // No wait lies between the state check and this connect, so the finish cannot slip by unseen.
    QObject::connect(process, &QProcess::finished, process, &QObject::deleteLater);
    co_return failed();
  }
  const QByteArray output = process->readAllStandardOutput();
  delete process;
  co_return lastLineObject(output).value_or(failed());
}

}  // namespace kivo
