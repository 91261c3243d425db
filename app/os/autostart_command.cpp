#include "os/autostart.h"

#include "os/run_program.h"

namespace kivo {

namespace {
const QString runKey = QStringLiteral("HKCU\\Software\\Microsoft\\Windows\\CurrentVersion\\Run");
const QString valueName = QStringLiteral("Kivo");
}  // namespace

QString autostartCommand(const QString& program) {
  // Qt names the running program with forward slashes on every system.
  QString path = program;
  path.replace(QLatin1Char('/'), QLatin1Char('\\'));
  return QLatin1Char('"') + path + QStringLiteral("\" --hidden");
}

QStringList autostartRegArguments(bool on, const QString& program) {
  if (!on)
    return {QStringLiteral("delete"), runKey, QStringLiteral("/v"), valueName,
            QStringLiteral("/f")};
  return {QStringLiteral("add"), runKey,
          QStringLiteral("/v"),  valueName,
          QStringLiteral("/t"),  QStringLiteral("REG_SZ"),
          QStringLiteral("/d"),  autostartCommand(program),
          QStringLiteral("/f")};
}

QCoro::Task<bool> setAutostartWithReg(bool on, QString program, QString regProgram) {
  // Named before it is awaited on: GCC 12 may destroy a temporary made there twice.
  const ProgramCall call{regProgram, autostartRegArguments(on, program)};
  const std::optional<int> exitCode = co_await runProgramForExitCode(call);
  if (exitCode == 0 || on || !exitCode) co_return exitCode == 0;
  // reg fails to delete a value that is not there: a Run value already gone is off.
  const ProgramCall query{regProgram,
                          {QStringLiteral("query"), runKey, QStringLiteral("/v"), valueName}};
  const std::optional<int> found = co_await runProgramForExitCode(query);
  co_return found == 1;
}

QString autostartDesktopEntry(const QString& program) {
  // Exec quoting: inside double quotes, escape " ` $ and \ with a backslash; then the value
  // itself escapes each backslash once more, and a literal % is doubled.
  QString quoted;
  for (const QChar c : program) {
    if (c == u'"' || c == u'`' || c == u'$' || c == u'\\') quoted += QLatin1Char('\\');
    quoted += c;
  }
  quoted.replace(QLatin1Char('\\'), QStringLiteral("\\\\"));
  quoted.replace(QLatin1Char('%'), QStringLiteral("%%"));
  return QStringLiteral(
             "[Desktop Entry]\n"
             "Type=Application\n"
             "Name=Kivo\n"
             "Exec=\"%1\" --hidden\n"
             "X-GNOME-Autostart-enabled=true\n")
      .arg(quoted);
}

}  // namespace kivo
