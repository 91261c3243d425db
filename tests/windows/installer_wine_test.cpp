// The installer as a person runs it, silently: Kivo in Program Files that only administrators
// can change, its Start menu entry, its entry in Apps, start with Windows when asked, the
// service running from there; kivo.exe starting from there; and a silent uninstall that leaves
// nothing of it.
#include <gtest/gtest.h>
#include <windows.h>

#include <shlobj.h>

#include "platform/command_line.h"
#include "platform/install_folder.h"
#include "platform/service_manager.h"
#include "platform/windows_api_win.h"
#include "program_resources.h"
#include "windows_child.h"

namespace kivo::test {
namespace {

namespace fs = std::filesystem;

const wchar_t appsKey[] = L"Software\\Microsoft\\Windows\\CurrentVersion\\Uninstall\\Kivo";
const wchar_t runKey[] = L"Software\\Microsoft\\Windows\\CurrentVersion\\Run";

fs::path knownFolder(const KNOWNFOLDERID& id) {
  PWSTR path = nullptr;
  if (FAILED(SHGetKnownFolderPath(id, 0, nullptr, &path))) return {};
  fs::path folder = path;
  CoTaskMemFree(path);
  return folder;
}

std::optional<std::wstring> registryText(HKEY root, const wchar_t* key, const wchar_t* name) {
  wchar_t data[1024]{};
  DWORD size = sizeof data;
  if (RegGetValueW(root, key, name, RRF_RT_REG_SZ | RRF_SUBKEY_WOW6464KEY, nullptr, data, &size) !=
      ERROR_SUCCESS) {
    return std::nullopt;
  }
  return std::wstring(data);
}

std::optional<platform::ServiceRecord> managerRecord() {
  auto manager = platform::openServiceManager();
  if (!manager.ok()) return std::nullopt;
  auto service = manager.value()->openService("KivoManager");
  if (!service.ok()) return std::nullopt;
  auto record = service.value()->record();
  if (!record.ok()) return std::nullopt;
  return record.value();
}

bool managerRunning() {
  auto manager = platform::openServiceManager();
  if (!manager.ok()) return false;
  auto service = manager.value()->openService("KivoManager");
  if (!service.ok()) return false;
  auto status = service.value()->status();
  return status.ok() && status.value().state == platform::ServiceState::running;
}

TEST(InstallerWineTest, SilentInstallUseAndUninstallLeaveNothing) {
  // Where files keep no access lists, the service's install would refuse every folder.
  const ProgramsFolderCheckWaived waived;
  const fs::path folder = knownFolder(FOLDERID_ProgramFiles) / "Kivo";
  const fs::path shortcut = knownFolder(FOLDERID_CommonPrograms) / "Kivo.lnk";
  const fs::path data = knownFolder(FOLDERID_ProgramData) / "Kivo";
  ASSERT_FALSE(fs::exists(folder));

  const ChildOutput setup =
      runProgram({platform::fromWide(KIVO_SETUP_WINDOWS_PATH), "/S", "/AUTOSTART"}, {}, {}, 600s);
  ASSERT_EQ(setup.exitCode, 0) << setup.output << setup.errors;

  // The programs and the UI's files; no tunnel library in a package made without one, and
  // never its double.
  for (const char* name : {"kivo.exe", "kivod.exe", "kivo-tunnel.exe", "Uninstall Kivo.exe",
                           "platforms/qwindows.dll", "data/assets/brand/tray_off.ico"}) {
    EXPECT_TRUE(fs::exists(folder / name)) << name;
  }
  EXPECT_FALSE(fs::exists(folder / "tunnel.dll"));
  EXPECT_FALSE(fs::exists(folder / ".debug"));
  if (keepsFileSecurity()) {
    for (const fs::path& path : {folder, folder / "kivod.exe", folder / "kivo-tunnel.exe"}) {
      const auto writable = platform::checkOnlyAdministratorsWrite(path);
      EXPECT_FALSE(writable) << writable->message;
    }
  }

  EXPECT_TRUE(fs::exists(shortcut));
  EXPECT_EQ(registryText(HKEY_LOCAL_MACHINE, appsKey, L"DisplayName"), L"Kivo");
  // Apps and the installed program name the version that Settings and the Debian package do.
  const std::string version = projectVersion();
  ASSERT_FALSE(version.empty());
  EXPECT_EQ(registryText(HKEY_LOCAL_MACHINE, appsKey, L"DisplayVersion"),
            platform::toWide(version));
  EXPECT_EQ(programVersionOf(folder / "kivo.exe").product, version);
  // The installer shows the application icon that the installed program carries.
  const std::vector<std::string> icon =
      iconFileImages(folder / "data" / "assets" / "brand" / "kivo.ico");
  ASSERT_FALSE(icon.empty());
  EXPECT_EQ(programIconOf(folder / "kivo.exe"), icon);
  EXPECT_EQ(programIconOf(platform::fromWide(KIVO_SETUP_WINDOWS_PATH)), icon);
  EXPECT_EQ(registryText(HKEY_LOCAL_MACHINE, appsKey, L"UninstallString"),
            L"\"" + (folder / "Uninstall Kivo.exe").wstring() + L"\"");
  EXPECT_EQ(registryText(HKEY_LOCAL_MACHINE, appsKey, L"QuietUninstallString"),
            L"\"" + (folder / "Uninstall Kivo.exe").wstring() + L"\" /S");
  // The value the client's own "Start with Windows" writes.
  EXPECT_EQ(registryText(HKEY_CURRENT_USER, runKey, L"Kivo"),
            L"\"" + (folder / "kivo.exe").wstring() + L"\" --hidden");

  // The service runs the installed kivod.
  const auto record = managerRecord();
  ASSERT_TRUE(record);
  EXPECT_EQ(record->commandLine,
            platform::joinCommandLine({(folder / "kivod.exe").string(), "manager"}));
  EXPECT_TRUE(waitFor(managerRunning));
  const std::string kivod = (folder / "kivod.exe").string();
  EXPECT_EQ(runProgram({kivod, "ctl", "status"}).output, "{\"tunnel\":\"off\"}\n");
  const ChildOutput connect =
      runProgram({kivod, "ctl", "connect"}, R"({"endpoint":"198.51.100.7:51820",
    "server_pubkey":"AAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAA=","address4":"10.64.12.9",
    "address6":"fd00:64::c09","dns":["10.64.0.1"]})");
  EXPECT_EQ(connect.output,
            "{\"error\":\"the tunnel library tunnel.dll is missing; reinstall Kivo\"}\n");

  {
    // The client from there, with the user's files in a folder of this test.
    TemporaryFolder appData;
    SetEnvironmentVariableW(L"APPDATA", appData.path().c_str());
    useFreeInstancePort();
    StartedProgram client({(folder / "kivo.exe").string(), "--hidden"});
    ASSERT_TRUE(client.started());
    EXPECT_TRUE(
        waitFor([] { return FindWindowW(L"RUNNER_WIN32_WINDOW", L"Kivo") != nullptr; }, 120s));
    EXPECT_TRUE(client.running());
    SetEnvironmentVariableW(L"APPDATA", nullptr);
  }

  // The uninstaller hands over to a copy of itself and ends at once; the copy does the work.
  const ChildOutput uninstall = runProgram({(folder / "Uninstall Kivo.exe").string(), "/S"});
  EXPECT_EQ(uninstall.exitCode, 0);
  EXPECT_TRUE(waitFor([&] { return !fs::exists(folder); }, 120s));
  EXPECT_TRUE(waitFor([] { return !managerRecord(); }, 60s));
  EXPECT_FALSE(fs::exists(data));
  EXPECT_FALSE(fs::exists(shortcut));
  EXPECT_EQ(registryText(HKEY_LOCAL_MACHINE, appsKey, L"DisplayName"), std::nullopt);
  EXPECT_EQ(registryText(HKEY_CURRENT_USER, runKey, L"Kivo"), std::nullopt);
}

}  // namespace
}  // namespace kivo::test
