// The client's Windows pieces against the system's own programs and folders under Wine: the Run
// value through `reg`, the roaming folder, and the start of a child without the busy cursor.
#include <gtest/gtest.h>
#include <windows.h>

#include <shlobj.h>

#include <qcoro/qcorotask.h>
#include <QCoreApplication>
#include <QDir>
#include <QJsonDocument>
#include <QJsonObject>
#include <chrono>
#include <cstdio>
#include <cstring>

#include "engine/daemon_control.h"
#include "os/autostart.h"
#include "os/run_program.h"
#include "os/start_feedback.h"
#include "os/user_folders.h"

namespace kivo {
namespace {

using namespace std::chrono_literals;

std::optional<std::wstring> runValue() {
  wchar_t data[512]{};
  DWORD size = sizeof data;
  if (RegGetValueW(HKEY_CURRENT_USER, L"Software\\Microsoft\\Windows\\CurrentVersion\\Run", L"Kivo",
                   RRF_RT_REG_SZ, nullptr, data, &size) != ERROR_SUCCESS) {
    return std::nullopt;
  }
  return std::wstring(data);
}

// The quotes inside the value's data reach `reg` intact through the program's command line.
TEST(ClientWin, StartWithWindowsWritesAndRemovesTheRunValue) {
  const QString program = QStringLiteral("C:/Program Files/Kivo/kivo.exe");
  EXPECT_TRUE(QCoro::waitFor(setAutostart(true, program)));
  EXPECT_EQ(runValue(), L"\"C:\\Program Files\\Kivo\\kivo.exe\" --hidden");
  EXPECT_TRUE(QCoro::waitFor(setAutostart(false, program)));
  EXPECT_EQ(runValue(), std::nullopt);
}

TEST(ClientWin, RoamingFolderIsAppDataElseTheKnownFolder) {
  qputenv("APPDATA", "D:\\Elsewhere");
  EXPECT_EQ(userDataRoot(), QStringLiteral("D:\\Elsewhere"));

  qunsetenv("APPDATA");
  PWSTR roaming = nullptr;
  ASSERT_TRUE(SUCCEEDED(SHGetKnownFolderPath(FOLDERID_RoamingAppData, 0, nullptr, &roaming)));
  const QString known = QDir::fromNativeSeparators(QString::fromWCharArray(roaming));
  CoTaskMemFree(roaming);
  EXPECT_EQ(userDataRoot(), known);
  EXPECT_FALSE(QDir(userDataRoot()).isRelative());
}

// Started as `<program> ctl startup-flags`, this program answers with its own start-up flags;
// as `<program> startup-feedback`, its exit code says whether it started without the busy
// cursor (0) or not (1).
constexpr char startupFlagsCommand[] = "startup-flags";
constexpr char startupFeedbackCommand[] = "startup-feedback";

TEST(ClientWin, WithoutFeedbackAddsItsFlagAndKeepsTheOthers) {
  struct Case {
    DWORD given;
    DWORD expected;
  };
  for (const Case& flags : {
           Case{0, STARTF_FORCEOFFFEEDBACK},
           Case{STARTF_USESTDHANDLES, STARTF_USESTDHANDLES | STARTF_FORCEOFFFEEDBACK},
           Case{STARTF_USESTDHANDLES | STARTF_USESHOWWINDOW,
                STARTF_USESTDHANDLES | STARTF_USESHOWWINDOW | STARTF_FORCEOFFFEEDBACK},
           // The opposite request would win over ours.
           Case{STARTF_FORCEONFEEDBACK | STARTF_USESTDHANDLES,
                STARTF_USESTDHANDLES | STARTF_FORCEOFFFEEDBACK},
       }) {
    SCOPED_TRACE(flags.given);
    STARTUPINFOW startup{};
    startup.cb = sizeof startup;
    startup.dwFlags = flags.given;
    QProcess::CreateProcessArguments arguments{};
    arguments.startupInfo = &startup;
    withoutFeedback(arguments);
    EXPECT_EQ(startup.dwFlags, flags.expected);
  }
}

// The daemon's control client as the engine starts it, played by this program: the system
// started it without the busy cursor, and its answer still came back through the pipe.
TEST(ClientWin, DaemonControlStartsWithoutFeedback) {
  const QJsonObject reply =
      QCoro::waitFor(runDaemonControl(QCoreApplication::applicationFilePath(),
                                      QString::fromLatin1(startupFlagsCommand), std::nullopt, 60s));
  ASSERT_TRUE(reply.contains(QStringLiteral("flags"))) << QJsonDocument(reply).toJson().data();
  const auto flags = static_cast<DWORD>(reply.value(QStringLiteral("flags")).toDouble());
  EXPECT_NE(flags & STARTF_FORCEOFFFEEDBACK, 0u) << flags;
  EXPECT_EQ(flags & STARTF_FORCEONFEEDBACK, 0u) << flags;
}

// The system's programs (reg, powershell, rundll32) as the client runs them, played by this
// program.
TEST(ClientWin, SystemProgramsStartWithoutFeedback) {
  const ProgramCall call{QCoreApplication::applicationFilePath(),
                         {QString::fromLatin1(startupFeedbackCommand)}};
  EXPECT_EQ(QCoro::waitFor(runProgramForExitCode(call)), 0);
}

}  // namespace
}  // namespace kivo

int main(int argc, char** argv) {
  if (argc == 3 && std::strcmp(argv[1], "ctl") == 0 &&
      std::strcmp(argv[2], kivo::startupFlagsCommand) == 0) {
    STARTUPINFOW startup{};
    GetStartupInfoW(&startup);
    std::printf("{\"flags\":%lu}\n", startup.dwFlags);
    return 0;
  }
  if (argc == 2 && std::strcmp(argv[1], kivo::startupFeedbackCommand) == 0) {
    STARTUPINFOW startup{};
    GetStartupInfoW(&startup);
    const bool off =
        (startup.dwFlags & STARTF_FORCEOFFFEEDBACK) && !(startup.dwFlags & STARTF_FORCEONFEEDBACK);
    return off ? 0 : 1;
  }
  QCoreApplication application(argc, argv);
  testing::InitGoogleTest(&argc, argv);
  return RUN_ALL_TESTS();
}
