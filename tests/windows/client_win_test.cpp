// The client's Windows pieces against the system's own programs and folders under Wine: the Run
// value through `reg`, and the roaming folder.
#include <gtest/gtest.h>
#include <windows.h>

#include <shlobj.h>

#include <qcoro/qcorotask.h>
#include <QCoreApplication>
#include <QDir>

#include "platform/autostart.h"
#include "platform/user_folders.h"

namespace kivo {
namespace {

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

}  // namespace
}  // namespace kivo

int main(int argc, char** argv) {
  QCoreApplication application(argc, argv);
  testing::InitGoogleTest(&argc, argv);
  return RUN_ALL_TESTS();
}
