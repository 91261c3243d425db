// The installer as a person runs it, silently: Kivo in Program Files that only administrators
// can change, its Start menu entry, its entry in Apps, start with Windows when asked, the
// service running from there; kivo.exe starting from there; a later version installed over a
// running, connected Kivo; and a silent uninstall of a running Kivo that leaves nothing of it.
#include <gtest/gtest.h>
#include <windows.h>

#include <shlobj.h>

#include "platform/command_line.h"
#include "platform/file_io.h"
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

std::optional<platform::ServiceStatus> serviceStatus(const char* name) {
  auto manager = platform::openServiceManager();
  if (!manager.ok()) return std::nullopt;
  auto service = manager.value()->openService(name);
  if (!service.ok()) return std::nullopt;
  auto status = service.value()->status();
  if (!status.ok()) return std::nullopt;
  return status.value();
}

bool running(const char* service) {
  const auto status = serviceStatus(service);
  return status && status->state == platform::ServiceState::running;
}

bool managerRunning() {
  return running("KivoManager");
}

bool processEnded(DWORD id) {
  HANDLE process = OpenProcess(SYNCHRONIZE, FALSE, id);
  if (!process) return true;
  const bool ended = WaitForSingleObject(process, 0) == WAIT_OBJECT_0;
  CloseHandle(process);
  return ended;
}

// The process of a client's window, 0 when none shows or hides in the tray.
DWORD clientProcess() {
  HWND window = FindWindowW(L"RUNNER_WIN32_WINDOW", L"Kivo");
  DWORD id = 0;
  if (window) GetWindowThreadProcessId(window, &id);
  return id;
}

std::optional<FILETIME> writeTime(const fs::path& path) {
  WIN32_FILE_ATTRIBUTE_DATA data{};
  if (!GetFileAttributesExW(path.c_str(), GetFileExInfoStandard, &data)) return std::nullopt;
  return data.ftLastWriteTime;
}

// Sets the file's time without writing to it, which a running program's file allows.
bool setWriteTime(const fs::path& path, const FILETIME& time) {
  HANDLE file = CreateFileW(path.c_str(), FILE_WRITE_ATTRIBUTES,
                            FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                            OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
  if (file == INVALID_HANDLE_VALUE) return false;
  const bool set = SetFileTime(file, nullptr, nullptr, &time);
  CloseHandle(file);
  return set;
}

// The files the package copies from the build's installed folder, relative to it.
std::vector<fs::path> packedFiles() {
  std::vector<fs::path> files;
  for (const auto& entry : fs::recursive_directory_iterator(distFolder())) {
    const fs::path relative = fs::relative(entry.path(), distFolder());
    if (*relative.begin() == ".debug" || relative == "tunnel.dll") continue;
    if (entry.is_regular_file()) files.push_back(relative);
  }
  return files;
}

const fs::path programFiles = knownFolder(FOLDERID_ProgramFiles) / "Kivo";
// The tunnel library's double and its adapter library's, which the later version packs.
const std::vector<fs::path> tunnelLibraries{"tunnel.dll", "wireguard.dll"};
const std::string setupPath = platform::fromWide(KIVO_SETUP_WINDOWS_PATH);
const std::string nextSetupPath = platform::fromWide(KIVO_NEXT_SETUP_WINDOWS_PATH);

std::string kivodStatus() {
  return runProgram({(programFiles / "kivod.exe").string(), "ctl", "status"}).output;
}

const char connectRequest[] = R"({"endpoint":"198.51.100.7:51820",
  "server_pubkey":"AAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAA=","address4":"10.64.12.9",
  "address6":"fd00:64::c09","dns":["10.64.0.1"]})";

// Kivo installed, connected through the tunnel library's double placed beside it, and its
// client running from there, with the user's files in a folder of the test.
class RunningInstall : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_FALSE(fs::exists(programFiles));
    SetEnvironmentVariableW(L"APPDATA", _appData.path().c_str());
    useFreeInstancePort();
    const ChildOutput setup = runProgram({setupPath, "/S"}, {}, {}, 600s);
    ASSERT_EQ(setup.exitCode, 0) << setup.output << setup.errors;
    for (const auto& library : tunnelLibraries) {
      fs::copy_file(doubleFolder() / library, programFiles / library);
    }
    ASSERT_TRUE(waitFor(managerRunning));
    const ChildOutput connect =
        runProgram({(programFiles / "kivod.exe").string(), "ctl", "connect"}, connectRequest);
    ASSERT_EQ(connect.output, "{\"ok\":true}\n");
    ASSERT_TRUE(waitFor([] { return kivodStatus() == "{\"tunnel\":\"on\"}\n"; }, 30s));
    client.emplace(std::vector<std::string>{(programFiles / "kivo.exe").string(), "--hidden"});
    ASSERT_TRUE(client->started());
    ASSERT_TRUE(waitFor([this] { return clientProcess() == client->id(); }, 120s));
  }
  void TearDown() override {
    if (fs::exists(programFiles / "Uninstall Kivo.exe")) {
      runProgram({(programFiles / "Uninstall Kivo.exe").string(), "/S"});
      waitFor([] { return !fs::exists(programFiles); }, 120s);
    }
    SetEnvironmentVariableW(L"APPDATA", nullptr);
  }

  std::optional<StartedProgram> client;

 private:
  // Where files keep no access lists, the service's install would refuse every folder.
  const ProgramsFolderCheckWaived _waived;
  const RecordedFilter _filter;
  TemporaryFolder _appData;
};

DWORD tunnelProcess() {
  const auto status = serviceStatus("WireGuardTunnel$kivo");
  return status ? status->processId : 0;
}

std::wstring imageOf(DWORD id) {
  HANDLE process = OpenProcess(PROCESS_QUERY_LIMITED_INFORMATION, FALSE, id);
  wchar_t image[MAX_PATH]{};
  DWORD size = MAX_PATH;
  if (process) QueryFullProcessImageNameW(process, 0, image, &size);
  if (process) CloseHandle(process);
  return image;
}

// Twice: over the client the test started, then over the one the first run started again.
TEST_F(RunningInstall, LaterVersionReplacesEveryFileAndRunsAgain) {
  ASSERT_NE(tunnelProcess(), 0u);
  std::vector<fs::path> files = packedFiles();
  ASSERT_FALSE(files.empty());
  // The later version packs the tunnel libraries too.
  files.insert(files.end(), tunnelLibraries.begin(), tunnelLibraries.end());
  // A time no build has: a file left as it was keeps it.
  const FILETIME old{.dwLowDateTime = 0, .dwHighDateTime = 0x01c0'0000};
  for (int run = 1; run <= 2; ++run) {
    SCOPED_TRACE(run);
    const DWORD oldClient = clientProcess();
    const DWORD oldManager = serviceStatus("KivoManager")->processId;
    const DWORD oldTunnel = tunnelProcess();
    ASSERT_NE(oldClient, 0u);
    for (const fs::path& file : files) {
      ASSERT_TRUE(setWriteTime(programFiles / file, old)) << file;
    }

    const ChildOutput setup = runProgram({nextSetupPath, "/S"}, {}, {}, 600s);
    ASSERT_EQ(setup.exitCode, 0) << setup.output << setup.errors;

    for (const fs::path& file : files) {
      const auto time = writeTime(programFiles / file);
      ASSERT_TRUE(time) << file;
      EXPECT_NE(time->dwHighDateTime, old.dwHighDateTime) << file;
    }
    for (const fs::path& file : packedFiles()) {
      EXPECT_EQ(fs::file_size(programFiles / file), fs::file_size(distFolder() / file)) << file;
    }
    // A package given a tunnel folder packs and locks every library in it.
    for (const fs::path& library : tunnelLibraries) {
      EXPECT_EQ(platform::readFile(programFiles / library).value(),
                platform::readFile(doubleFolder() / library).value())
          << library;
      if (keepsFileSecurity()) {
        const auto writable = platform::checkOnlyAdministratorsWrite(programFiles / library);
        EXPECT_FALSE(writable) << writable->message;
      }
    }
    EXPECT_EQ(registryText(HKEY_LOCAL_MACHINE, appsKey, L"DisplayVersion"),
              platform::toWide(KIVO_NEXT_VERSION));
    // The old processes are gone, the service runs anew and the client starts again.
    EXPECT_TRUE(processEnded(oldClient));
    EXPECT_TRUE(processEnded(oldManager));
    if (oldTunnel) {
      EXPECT_TRUE(processEnded(oldTunnel));
    }
    EXPECT_TRUE(waitFor(managerRunning));
    EXPECT_NE(serviceStatus("KivoManager")->processId, oldManager);
    // Where files keep no owners, the new service's install takes the data folder for a
    // stranger's and empties it, and with it the connection it would take up.
    if (keepsFileSecurity()) {
      std::string status;
      EXPECT_TRUE(waitFor([&] { return (status = kivodStatus()) == "{\"tunnel\":\"on\"}\n"; }, 60s))
          << status;
      EXPECT_NE(tunnelProcess(), 0u);
    } else {
      EXPECT_EQ(kivodStatus(), "{\"tunnel\":\"off\"}\n");
    }
    EXPECT_TRUE(waitFor([&] { return clientProcess() != 0; }, 120s));
    EXPECT_NE(clientProcess(), oldClient);
    EXPECT_EQ(fs::path(imageOf(clientProcess())), programFiles / "kivo.exe");
  }
}

TEST_F(RunningInstall, FileInUseFailsTheInstall) {
  // Held by a program the installer does not end.
  HANDLE held =
      CreateFileW((programFiles / "data" / "shaders" / "globe.frag").c_str(), GENERIC_READ, 0,
                  nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
  ASSERT_NE(held, INVALID_HANDLE_VALUE);
  const ChildOutput setup = runProgram({nextSetupPath, "/S"}, {}, {}, 600s);
  CloseHandle(held);
  EXPECT_NE(setup.exitCode, 0);
  EXPECT_EQ(registryText(HKEY_LOCAL_MACHINE, appsKey, L"DisplayVersion"),
            platform::toWide(projectVersion()));
}

TEST_F(RunningInstall, UninstallOfRunningKivoLeavesNothing) {
  const fs::path shortcut = knownFolder(FOLDERID_CommonPrograms) / "Kivo.lnk";
  const fs::path data = knownFolder(FOLDERID_ProgramData) / "Kivo";
  // The person's own "Start with Windows", as the client's setting writes it.
  const std::wstring command = L"\"" + (programFiles / "kivo.exe").wstring() + L"\" --hidden";
  ASSERT_EQ(RegSetKeyValueW(HKEY_CURRENT_USER, runKey, L"Kivo", REG_SZ, command.c_str(),
                            static_cast<DWORD>((command.size() + 1) * sizeof(wchar_t))),
            ERROR_SUCCESS);
  const DWORD tunnel = serviceStatus("WireGuardTunnel$kivo")->processId;

  const ChildOutput uninstall = runProgram({(programFiles / "Uninstall Kivo.exe").string(), "/S"});
  EXPECT_EQ(uninstall.exitCode, 0);
  EXPECT_TRUE(waitFor([] { return !fs::exists(programFiles); }, 120s));
  EXPECT_TRUE(client->waitForExit(0s) >= 0);
  EXPECT_EQ(clientProcess(), 0u);
  EXPECT_TRUE(processEnded(tunnel));
  EXPECT_FALSE(managerRecord());
  EXPECT_FALSE(serviceStatus("WireGuardTunnel$kivo"));
  EXPECT_FALSE(fs::exists(data));
  EXPECT_FALSE(fs::exists(shortcut));
  EXPECT_EQ(registryText(HKEY_LOCAL_MACHINE, appsKey, L"DisplayName"), std::nullopt);
  EXPECT_EQ(registryText(HKEY_CURRENT_USER, runKey, L"Kivo"), std::nullopt);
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
