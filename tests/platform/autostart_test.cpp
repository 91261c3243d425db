/*
 * Checks how the client is entered to start at sign-in, on Windows by a registry value and on
 * Linux by a desktop entry, and how the daemon's installation is asked for with raised rights. The
 * command builders are compared argument by argument, without running anything. Where a program or
 * a file is needed, a script or a temporary folder takes the place of the machine's own, reached
 * through a path argument or a scoped environment variable. Asynchronous calls are waited for one
 * after another, so the order in the script's log can be checked too.
 */
#include <gtest/gtest.h>

#include <qcoro/qcorotask.h>
#include <QFile>
#include <QTemporaryDir>

#include "os/autostart.h"
#include "os/elevation.h"
#include "support/fake_program.h"
#include "support/scoped_env.h"

namespace kivo {
namespace {

const QString runKey = QStringLiteral("HKCU\\Software\\Microsoft\\Windows\\CurrentVersion\\Run");

TEST(Autostart, RegArgumentsAddAndDeleteTheRunValue) {
  const QString program = QStringLiteral("C:\\Program Files\\Kivo\\kivo.exe");
  // The quotes around the path are part of the stored value: without them Windows could split the
  // command at the space in "Program Files". /f keeps reg from asking before it overwrites or
  // deletes, which nobody would answer.
  EXPECT_EQ(autostartRegArguments(true, program),
            (QStringList{"add", runKey, "/v", "Kivo", "/t", "REG_SZ", "/d",
                         "\"C:\\Program Files\\Kivo\\kivo.exe\" --hidden", "/f"}));
  EXPECT_EQ(autostartRegArguments(false, program),
            (QStringList{"delete", runKey, "/v", "Kivo", "/f"}));
  // Qt names the running program with forward slashes; the Run value has Windows' own.
  EXPECT_EQ(autostartCommand(QStringLiteral("C:/Program Files/Kivo/kivo.exe")),
            QStringLiteral("\"C:\\Program Files\\Kivo\\kivo.exe\" --hidden"));
}

TEST(Autostart, RegTurnsItOnOnlyWhenItSucceeded) {
  QTemporaryDir bin;
  const QString log = bin.filePath(QStringLiteral("calls"));
  // `reg query` of the value exits 0 while it is there, 1 when it is gone.
  struct Case {
    // `body` decides how add and delete end, `queryExit` how a query ends; `added` and `deleted`
    // are the results expected from switching on and off.
    const char* what;
    QString body;
    int queryExit;
    bool added;
    bool deleted;
  };
  // The two cases with "exit 1" differ only in the query: at 0 the value is still there and
  // switching off failed, at 1 it is gone and switching off succeeded. In "killed" the query would
  // say gone, yet the result is false, because a delete that crashed is not followed by a query.
  const std::vector<Case> cases{
      {"success", QStringLiteral("exit 0"), 0, true, true},
      {"access denied", QStringLiteral("exit 1"), 0, false, false},
      {"the value already gone", QStringLiteral("exit 1"), 1, false, true},
      {"killed", QStringLiteral("kill -9 $$"), 1, false, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // The script writes each argument with a bar after it and ends the call with a new line, so an
    // argument split in two would show. The body is appended after the arg() calls, and a query
    // leaves before reaching it.
    const QString reg =
        test::writeScript(bin.path(), QStringLiteral("reg"),
                          QStringLiteral("printf '%s|' \"$@\" >> '%1'; echo >> '%1'; "
                                         "[ \"$1\" = query ] && exit %2; ")
                                  .arg(log)
                                  .arg(c.queryExit) +
                              c.body);
    // The script appends, so calls of the case before would otherwise stay in the log.
    QFile::remove(log);
    EXPECT_EQ(QCoro::waitFor(setAutostartWithReg(true, QStringLiteral("C:/K/kivo.exe"), reg)),
              c.added);
    EXPECT_EQ(QCoro::waitFor(setAutostartWithReg(false, QStringLiteral("C:/K/kivo.exe"), reg)),
              c.deleted);
    QFile calls(log);
    ASSERT_TRUE(calls.open(QIODevice::ReadOnly));
    const QByteArray expected = "add|" + runKey.toUtf8() +
                                "|/v|Kivo|/t|REG_SZ|/d|\"C:\\K\\kivo.exe\" --hidden|/f|\n"
                                "delete|" +
                                runKey.toUtf8() + "|/v|Kivo|/f|\n";
    // Only a delete that failed looks whether the value is there at all.
    const bool looked = c.body == QStringLiteral("exit 1");
    EXPECT_EQ(calls.readAll(),
              expected + (looked ? "query|" + runKey.toUtf8() + "|/v|Kivo|\n" : QByteArray()));
  }
  // A reg that cannot be started.
  EXPECT_FALSE(QCoro::waitFor(setAutostartWithReg(true, QStringLiteral("C:/K/kivo.exe"),
                                                  bin.filePath(QStringLiteral("none")))));
}

TEST(Autostart, DesktopEntryRunsTheSameCommandLine) {
  struct Case {
    QString program;
    QString exec;
  };
  // Two layers add up: a backslash becomes two inside the quotes and four in the value, and a
  // double quote ends up with two backslashes before it. A single % would start a field code.
  const std::vector<Case> cases{
      {"/opt/kivo/kivo", R"(Exec="/opt/kivo/kivo" --hidden)"},
      {"/home/a b/kivo", R"(Exec="/home/a b/kivo" --hidden)"},
      // Inside the quotes " ` $ \ are escaped, and the value escapes \ again; % is doubled.
      {R"(/x/"q"/kivo)", R"(Exec="/x/\\"q\\"/kivo" --hidden)"},
      {"/x/$HOME`id`/kivo", R"(Exec="/x/\\$HOME\\`id\\`/kivo" --hidden)"},
      {R"(/x\y/kivo)", R"(Exec="/x\\\\y/kivo" --hidden)"},
      {"/x/100%/kivo", R"(Exec="/x/100%%/kivo" --hidden)"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.program.toStdString());
    const QStringList lines = autostartDesktopEntry(c.program).split('\n');
    EXPECT_EQ(lines.first(), QStringLiteral("[Desktop Entry]"));
    // Compares a whole line of the list, so the entry may gain other keys without touching this
    // test.
    EXPECT_TRUE(lines.contains(c.exec)) << autostartDesktopEntry(c.program).toStdString();
  }
}

TEST(Autostart, SwitchingOnWritesTheEntryAndOffLeavesNone) {
  QTemporaryDir config;
  // Keeps the entry out of the person's real configuration. The folder is new and has no autostart
  // folder in it, so switching on has to create that as well.
  test::ScopedEnv xdg("XDG_CONFIG_HOME", config.path());
  const QString entry = config.path() + QStringLiteral("/autostart/kivo.desktop");

  EXPECT_TRUE(QCoro::waitFor(setAutostart(true, QStringLiteral("/opt/kivo/kivo"))));
  QFile file(entry);
  ASSERT_TRUE(file.open(QIODevice::ReadOnly));
  EXPECT_EQ(QString::fromUtf8(file.readAll()), autostartDesktopEntry("/opt/kivo/kivo"));

  EXPECT_TRUE(QCoro::waitFor(setAutostart(false, QStringLiteral("/opt/kivo/kivo"))));
  EXPECT_FALSE(QFile::exists(entry));
  // Nothing to remove is no failure.
  EXPECT_TRUE(QCoro::waitFor(setAutostart(false, QStringLiteral("/opt/kivo/kivo"))));
}

TEST(Elevation, InstallCallsKeepThePathOneArgument) {
  const QString powershell = QStringLiteral("C:\\Windows\\System32\\powershell.exe");
  // Every character PowerShell reads as a single quote is doubled, the rest kept.
  const std::pair<const char16_t*, const char16_t*> paths[] = {
      {u"C:\\Users\\O'Brien\\kivod.exe", u"C:\\Users\\O''Brien\\kivod.exe"},
      {u"C:\\\u2018a\u2019b\u201Ac\u201B\\kivod.exe",
       u"C:\\\u2018\u2018a\u2019\u2019b\u201A\u201Ac\u201B\u201B\\kivod.exe"},
      {u"C:\\\u201C\"$(x)`\\kivod.exe", u"C:\\\u201C\"$(x)`\\kivod.exe"},
  };
  // Within single quotes PowerShell takes $( ), backticks and double quotes as plain text. Only a
  // quote it reads as single could end the path early and turn the rest into code; doubled, it
  // stands for itself.
  for (const auto& [path, quoted] : paths) {
    const ProgramCall windows = powershellInstallCall(powershell, QString::fromUtf16(path));
    EXPECT_EQ(windows.program, powershell);
    EXPECT_EQ(
        windows.arguments,
        (QStringList{"-NoProfile", "-WindowStyle", "Hidden", "-Command",
                     QStringLiteral("Start-Process -FilePath '") + QString::fromUtf16(quoted) +
                         QStringLiteral("' -ArgumentList 'install' -Verb RunAs -Wait")}));
  }

  // pkexec gets the path as an argument of its own, with no command text to parse, so the space
  // needs no quoting.
  const ProgramCall linux =
      pkexecInstallCall(QStringLiteral("/usr/bin/pkexec"), QStringLiteral("/opt/k ivo/kivod"));
  EXPECT_EQ(linux.program, QStringLiteral("/usr/bin/pkexec"));
  EXPECT_EQ(linux.arguments, (QStringList{"/opt/k ivo/kivod", "install"}));
}

// A pkexec of the person's own first in the search path is not the one asked.
TEST(Elevation, TheSystemsPkexecIsRunWhateverTheSearchPath) {
  QTemporaryDir bin;
  test::writeScript(bin.path(), QStringLiteral("pkexec"), QStringLiteral("exit 0"));
  // The script comes before /usr/bin, so a lookup by search path would return it; the expected
  // /usr/bin/pkexec shows that the order had no say.
  test::ScopedEnv path("PATH", bin.path() + QStringLiteral(":/usr/bin:/bin"));
  test::ScopedEnv standIn("KIVO_PKEXEC", std::nullopt);
  const ProgramCall call = elevatedInstallCall(QStringLiteral("/usr/lib/kivo/kivod"));
  EXPECT_EQ(call.program, QStringLiteral("/usr/bin/pkexec"));
  EXPECT_EQ(call.arguments, (QStringList{"/usr/lib/kivo/kivod", "install"}));
}

}  // namespace
}  // namespace kivo
