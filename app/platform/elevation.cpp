#include "platform/elevation.h"

namespace kivo {

QCoro::Task<bool> installDaemonElevated(QString daemonPath) {
  co_return co_await runProgram(elevatedInstallCall(daemonPath));
}

ProgramCall powershellInstallCall(const QString& daemonPath) {
  // Doubling single quotes keeps the path one quoted PowerShell string.
  QString quoted = daemonPath;
  quoted.replace(QLatin1Char('\''), QStringLiteral("''"));
  return {QStringLiteral("powershell"),
          {QStringLiteral("-NoProfile"), QStringLiteral("-WindowStyle"), QStringLiteral("Hidden"),
           QStringLiteral("-Command"),
           QStringLiteral("Start-Process -FilePath '") + quoted +
               QStringLiteral("' -ArgumentList 'install' -Verb RunAs -Wait")}};
}

ProgramCall pkexecInstallCall(const QString& daemonPath) {
  return {QStringLiteral("pkexec"), {daemonPath, QStringLiteral("install")}};
}

}  // namespace kivo
