#include "os/elevation.h"

namespace kivo {

QCoro::Task<bool> installDaemonElevated(QString daemonPath) {
  co_return co_await runProgram(elevatedInstallCall(daemonPath));
}

ProgramCall powershellInstallCall(const QString& powershell, const QString& daemonPath) {
  // Doubling single quotes keeps the path one quoted PowerShell string; PowerShell takes the
  // typographic single quotes for quotes as well.
  QString quoted;
  for (const QChar c : daemonPath) {
    quoted += c;
    if (c == u'\'' || (c >= u'\u2018' && c <= u'\u201B')) quoted += c;
  }
  return {powershell,
          {QStringLiteral("-NoProfile"), QStringLiteral("-WindowStyle"), QStringLiteral("Hidden"),
           QStringLiteral("-Command"),
           QStringLiteral("Start-Process -FilePath '") + quoted +
               QStringLiteral("' -ArgumentList 'install' -Verb RunAs -Wait")}};
}

ProgramCall pkexecInstallCall(const QString& pkexec, const QString& daemonPath) {
  return {pkexec, {daemonPath, QStringLiteral("install")}};
}

}  // namespace kivo
