#include "platform/autostart.h"

namespace kivo {

namespace {
const QString runKey = QStringLiteral("HKCU\\Software\\Microsoft\\Windows\\CurrentVersion\\Run");
const QString valueName = QStringLiteral("Kivo");
}  // namespace

QString autostartCommand(const QString& program) {
  return QLatin1Char('"') + program + QStringLiteral("\" --hidden");
}

QStringList autostartRegArguments(bool on, const QString& program) {
  if (!on) return {QStringLiteral("delete"), runKey, QStringLiteral("/v"), valueName,
                   QStringLiteral("/f")};
  return {QStringLiteral("add"),    runKey, QStringLiteral("/v"), valueName,
          QStringLiteral("/t"),     QStringLiteral("REG_SZ"),     QStringLiteral("/d"),
          autostartCommand(program), QStringLiteral("/f")};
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
