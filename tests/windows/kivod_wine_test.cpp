// kivod.exe end to end under Wine's service manager: install, the control pipe through
// `kivod ctl`, the tunnel service, and uninstall.
#include <gtest/gtest.h>
#include <windows.h>

#include <future>
#include <nlohmann/json.hpp>

#include "platform/command_line.h"
#include "platform/control_connection.h"
#include "platform/control_listener.h"
#include "platform/file_io.h"
#include "platform/service_manager.h"
#include "platform/windows_api_win.h"
#include "windows_child.h"

namespace kivo::test {
namespace {

using platform::ServiceState;

const std::string connectRequest = R"({
  "endpoint": "198.51.100.7:51820",
  "server_pubkey": "AAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAA=",
  "address4": "10.64.12.9",
  "address6": "fd00:64::c09",
  "dns": ["10.64.0.1", "fd00:64::1"]
})";

// The programs beside the tunnel library's double, as an installer leaves them: in a folder
// that only administrators can change.
std::filesystem::path installProgramsInto(const std::filesystem::path& folder) {
  std::filesystem::create_directories(folder);
  EXPECT_TRUE(setSecurity(folder, administratorsOnly));
  for (const char* name : {"kivod.exe", "kivo-tunnel.exe", "tunnel.dll", "wireguard.dll"}) {
    std::filesystem::copy_file(doubleFolder() / name, folder / name,
                               std::filesystem::copy_options::overwrite_existing);
    EXPECT_TRUE(setSecurity(folder / name, administratorsOnly)) << name;
  }
  return folder;
}

class KivodWineTest : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    installed = installProgramsInto(std::filesystem::temp_directory_path() / "Kivo installed");
    kivod({"uninstall"});
  }
  static void TearDownTestSuite() {
    kivod({"uninstall"});
    std::error_code ignored;
    std::filesystem::remove_all(installed, ignored);
  }

  static inline std::filesystem::path installed;
  static std::string kivodPath() { return (installed / "kivod.exe").string(); }

  static ChildOutput kivod(std::vector<std::string> arguments, const std::string& input = {}) {
    arguments.insert(arguments.begin(), kivodPath());
    return runProgram(arguments, input);
  }

  static std::optional<platform::ServiceStatus> statusOf(const std::string& name) {
    auto manager = platform::openServiceManager();
    if (!manager.ok()) return std::nullopt;
    auto service = manager.value()->openService(name);
    if (!service.ok()) return std::nullopt;
    auto status = service.value()->status();
    if (!status.ok()) return std::nullopt;
    return status.value();
  }

  static std::optional<platform::ServiceState> stateOf(const std::string& name) {
    const auto status = statusOf(name);
    return status ? std::optional(status->state) : std::nullopt;
  }

  // The running tunnel service's process; 0 while none runs.
  static DWORD tunnelProcess() {
    const auto status = statusOf("WireGuardTunnel$kivo");
    return status && status->state == ServiceState::running ? status->processId : 0;
  }

  static platform::ServiceRecord recordOf(const std::string& name) {
    auto manager = platform::openServiceManager();
    auto service = manager.value()->openService(name);
    if (!service.ok()) return {};
    auto record = service.value()->record();
    return record.ok() ? record.value() : platform::ServiceRecord{};
  }

  // The service manager keeps them in the registry; Wine's does not hand them back.
  static std::vector<std::string> dependenciesOf(const std::string& name) {
    const std::wstring key = L"System\\CurrentControlSet\\Services\\" + platform::toWide(name);
    wchar_t list[256]{};
    DWORD size = sizeof list - 2 * sizeof(wchar_t);
    if (RegGetValueW(HKEY_LOCAL_MACHINE, key.c_str(), L"DependOnService", RRF_RT_REG_MULTI_SZ,
                     nullptr, list, &size) != ERROR_SUCCESS) {
      return {};
    }
    std::vector<std::string> names;
    for (const wchar_t* name = list; *name; name += wcslen(name) + 1) {
      names.push_back(platform::fromWide(name));
    }
    return names;
  }

  // The service's own data folder (under Wine a service sees another ProgramData).
  static inline std::filesystem::path serviceDataDir;

  static void expectLine(const ChildOutput& run, const std::string& line, int exitCode) {
    EXPECT_EQ(run.output, line + "\n") << run.errors;
    EXPECT_EQ(run.exitCode, exitCode) << run.output;
  }
};

TEST_F(KivodWineTest, UnknownVerbsAndAManagerRunByHandPrintNothing) {
  for (const auto& arguments : std::vector<std::vector<std::string>>{{}, {"Install"}, {"x"}}) {
    const auto run = kivod(arguments);
    EXPECT_EQ(run.exitCode, 2);
    EXPECT_EQ(run.output, "");
  }
  const auto manager = kivod({"manager"});
  EXPECT_EQ(manager.exitCode, 1);
  EXPECT_EQ(manager.output, "");
}

TEST_F(KivodWineTest, ClientFailsAloneWithoutTheService) {
  expectLine(kivod({"ctl"}), R"({"error":"usage"})", 1);
  for (const std::string input : {"", "null", "[1]", "{"}) {
    expectLine(kivod({"ctl", "connect"}, input), R"({"error":"format"})", 1);
  }
  const auto start = std::chrono::steady_clock::now();
  expectLine(kivod({"ctl", "status"}), R"({"error":"no_service"})", 1);
  EXPECT_LT(std::chrono::steady_clock::now() - start, 3s);
}

// A program of a logged-on user serving the pipe's name, with the service not running: the
// client hands it nothing, above all not a connect's private key.
TEST_F(KivodWineTest, AStrangerServingThePipeGetsNoRequest) {
  auto squatter = platform::ControlListener::create();
  ASSERT_TRUE(squatter.ok()) << squatter.error().message;
  auto heard = std::async(std::launch::async, [&] {
    std::string bytes;
    for (;;) {
      auto connection = squatter.value()->accept();
      if (!connection.ok()) return bytes;
      connection.value().setDeadline(platform::ControlConnection::Clock::now() + 10s);
      bytes += connection.value().readLine(std::string::npos).bytes;
    }
  });
  expectLine(kivod({"ctl", "status"}), R"({"error":"no_service"})", 1);
  const std::string withKey = R"({"private_key":"c2VjcmV0IGtleSBvZiB0aGlzIFBDIDMyIGJ5dGVzISE="})";
  expectLine(kivod({"ctl", "connect"}, withKey), R"({"error":"no_service"})", 1);
  squatter.value()->close();
  EXPECT_EQ(heard.get(), "");
}

// The service would run these programs as the system: a folder or a program that others may
// change is refused before anything is installed.
TEST_F(KivodWineTest, InstallRefusesProgramsOthersCanChange) {
  const TemporaryFolder loose;
  const auto looseFile = installProgramsInto(loose.path() / "Kivo");
  ASSERT_TRUE(
      setSecurity(looseFile / "tunnel.dll", L"O:BAD:P(A;;FA;;;SY)(A;;FA;;;BA)(A;;FA;;;BU)"));
  // The build's own folder belongs to the account that built it.
  for (const auto& folder : {doubleFolder(), looseFile}) {
    SCOPED_TRACE(folder.string());
    const auto run = runProgram({(folder / "kivod.exe").string(), "install"});
    EXPECT_EQ(run.exitCode, 1);
    EXPECT_TRUE(run.output.starts_with(R"({"error":")")) << run.output;
    EXPECT_NE(run.output.find("not by administrators only"), std::string::npos) << run.output;
    EXPECT_FALSE(stateOf("KivoManager"));
  }
}

// With the service installed. Where the file system keeps no access lists (Wine), every folder
// is its user's and install refuses all of them, as it must: there these tests waive the check.
class KivodServiceWineTest : public KivodWineTest {
 protected:
  const ProgramsFolderCheckWaived _waived;
};

TEST_F(KivodServiceWineTest, InstallRegistersAndStartsTheManager) {
  expectLine(kivod({"install"}), R"({"ok":true})", 0);
  const auto record = recordOf("KivoManager");
  EXPECT_EQ(record.displayName, "Kivo service");
  EXPECT_EQ(record.description, "Runs the Kivo tunnel for the Kivo app.");
  EXPECT_EQ(record.startType, platform::StartType::automatic);
  EXPECT_TRUE(record.dependencies.empty());
  EXPECT_EQ(record.commandLine, platform::joinCommandLine({kivodPath(), "manager"}));
  EXPECT_TRUE(waitFor([] { return stateOf("KivoManager") == ServiceState::running; }));
  EXPECT_EQ(dependenciesOf("KivoManager"), std::vector<std::string>{});
}

TEST_F(KivodServiceWineTest, TheServiceAnswersThroughThePipe) {
  expectLine(kivod({"ctl", "status"}), R"({"tunnel":"off"})", 0);
  expectLine(kivod({"ctl", "what"}), R"({"error":"unknown"})", 1);
  const auto first = kivod({"ctl", "pubkey"});
  EXPECT_EQ(first.exitCode, 0);
  const auto key = nlohmann::json::parse(first.output).value("pubkey", "");
  EXPECT_EQ(key.size(), 44u);
  EXPECT_EQ(kivod({"ctl", "pubkey"}).output, first.output);

  // Member names match without regard to case, straight on the pipe.
  auto pipe = platform::ControlConnection::dial(4s);
  ASSERT_TRUE(pipe.ok());
  pipe.value().setDeadline(platform::ControlConnection::Clock::now() + 10s);
  ASSERT_FALSE(pipe.value().write("{\"CMD\":\"status\"}\n"));
  EXPECT_EQ(pipe.value().readLine(8192).bytes, "{\"tunnel\":\"off\"}\n");
}

TEST_F(KivodServiceWineTest, ConnectRunsTheTunnelServiceAndDisconnectRemovesIt) {
  expectLine(kivod({"ctl", "connect"}, R"({"endpoint":"Bad:1"})"), R"({"error":"bad endpoint"})",
             1);
  expectLine(kivod({"ctl", "connect"}, R"({"dns":"10.0.0.1"})"), R"({"error":"format"})", 1);
  EXPECT_FALSE(stateOf("WireGuardTunnel$kivo"));

  expectLine(kivod({"ctl", "connect"}, connectRequest), R"({"ok":true})", 0);
  const auto record = recordOf("WireGuardTunnel$kivo");
  EXPECT_EQ(record.displayName, "Kivo tunnel");
  EXPECT_EQ(record.startType, platform::StartType::demand);
  EXPECT_EQ(dependenciesOf("WireGuardTunnel$kivo"), (std::vector<std::string>{"Nsi", "TcpIp"}));
  const auto parts = platform::splitCommandLine(record.commandLine);
  ASSERT_EQ(parts.size(), 3u) << record.commandLine;
  EXPECT_EQ(parts[0], (installed / "kivo-tunnel.exe").string());
  EXPECT_EQ(parts[1], "/service");
  const std::filesystem::path conf = parts[2];
  EXPECT_TRUE(conf.is_absolute());
  EXPECT_EQ(conf.parent_path().filename(), "Kivo");
  EXPECT_EQ(conf.filename(), "kivo.conf");
  serviceDataDir = conf.parent_path();
  EXPECT_TRUE(waitFor([] { return stateOf("WireGuardTunnel$kivo") == ServiceState::running; }));
  expectLine(kivod({"ctl", "status"}), R"({"tunnel":"on"})", 0);
  const auto text = platform::readFile(conf);
  ASSERT_TRUE(text.ok());
  EXPECT_TRUE(text.value().starts_with("[Interface]\r\nPrivateKey = ")) << text.value();
  EXPECT_NE(text.value().find("Address = 10.64.12.9/32, fd00:64::c09/128\r\n"), std::string::npos);

  // A second connect replaces the running tunnel.
  expectLine(kivod({"ctl", "connect"}, connectRequest), R"({"ok":true})", 0);
  EXPECT_TRUE(waitFor([] { return stateOf("WireGuardTunnel$kivo") == ServiceState::running; }));

  expectLine(kivod({"ctl", "disconnect"}), R"({"ok":true})", 0);
  EXPECT_TRUE(waitFor([] { return !stateOf("WireGuardTunnel$kivo"); }));
  EXPECT_FALSE(std::filesystem::exists(conf));
  expectLine(kivod({"ctl", "status"}), R"({"tunnel":"off"})", 0);
  expectLine(kivod({"ctl", "disconnect"}), R"({"ok":true})", 0);
}

// A tunnel service whose process ends by itself is brought back by the manager alone.
TEST_F(KivodServiceWineTest, ATunnelThatEndsIsBroughtBackByTheManager) {
  expectLine(kivod({"ctl", "connect"}, connectRequest), R"({"ok":true})", 0);
  ASSERT_TRUE(waitFor([] { return tunnelProcess() != 0; }));
  const DWORD first = tunnelProcess();
  HANDLE process = OpenProcess(PROCESS_TERMINATE | SYNCHRONIZE, FALSE, first);
  ASSERT_TRUE(process) << GetLastError();
  ASSERT_TRUE(TerminateProcess(process, 1));
  WaitForSingleObject(process, 10000);
  CloseHandle(process);
  EXPECT_TRUE(waitFor([&] { return tunnelProcess() != 0 && tunnelProcess() != first; }));
  expectLine(kivod({"ctl", "status"}), R"({"tunnel":"on"})", 0);
  expectLine(kivod({"ctl", "disconnect"}), R"({"ok":true})", 0);
  expectLine(kivod({"ctl", "status"}), R"({"tunnel":"off"})", 0);
}

// The tunnel library, and the library of its network adapter that it loads from beside it.
TEST_F(KivodServiceWineTest, ConnectWithoutTheTunnelLibrarySaysSoAndStartsNothing) {
  struct Case {
    const char* missing;
    const char* said;
  };
  for (const Case& c : {
           Case{"tunnel.dll", "the tunnel library tunnel.dll is missing; reinstall Kivo"},
           Case{"wireguard.dll",
                "the network adapter library wireguard.dll or wintun.dll is missing; reinstall "
                "Kivo"},
       }) {
    SCOPED_TRACE(c.missing);
    const TemporaryFolder folder;
    const auto without = installProgramsInto(folder.path() / "Kivo");
    std::filesystem::remove(without / c.missing);
    const auto kivodThere = (without / "kivod.exe").string();
    expectLine(runProgram({kivodThere, "install"}), R"({"ok":true})", 0);
    EXPECT_TRUE(waitFor([] { return stateOf("KivoManager") == ServiceState::running; }));
    expectLine(runProgram({kivodThere, "ctl", "connect"}, connectRequest),
               R"({"error":")" + std::string(c.said) + R"("})", 1);
    EXPECT_FALSE(stateOf("WireGuardTunnel$kivo"));
  }
  expectLine(kivod({"install"}), R"({"ok":true})", 0);
  EXPECT_TRUE(waitFor([] { return stateOf("KivoManager") == ServiceState::running; }));
}

TEST_F(KivodServiceWineTest, ReinstallReplacesTheRunningServiceAndKeepsTheKey) {
  const auto key = kivod({"ctl", "pubkey"}).output;
  expectLine(kivod({"install"}), R"({"ok":true})", 0);
  EXPECT_TRUE(waitFor([] { return stateOf("KivoManager") == ServiceState::running; }));
  EXPECT_TRUE(waitFor([&] { return kivod({"ctl", "pubkey"}).output == key; }));
}

TEST_F(KivodServiceWineTest, UninstallLeavesNoServiceAndNoData) {
  ASSERT_FALSE(serviceDataDir.empty());
  // The uninstaller sees the ProgramData that the service sees, as on Windows.
  SetEnvironmentVariableW(L"ProgramData", serviceDataDir.parent_path().c_str());
  expectLine(kivod({"ctl", "connect"}, connectRequest), R"({"ok":true})", 0);
  expectLine(kivod({"uninstall"}), R"({"ok":true})", 0);
  EXPECT_TRUE(waitFor([] { return !stateOf("KivoManager"); }));
  EXPECT_TRUE(waitFor([] { return !stateOf("WireGuardTunnel$kivo"); }));
  EXPECT_FALSE(std::filesystem::exists(serviceDataDir));
  expectLine(kivod({"ctl", "status"}), R"({"error":"no_service"})", 1);
}

}  // namespace
}  // namespace kivo::test
