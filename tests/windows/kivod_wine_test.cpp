// kivod.exe end to end under Wine's service manager: install, the control pipe through
// `kivod ctl`, the tunnel service, and uninstall.
#include <gtest/gtest.h>
#include <windows.h>

#include <algorithm>
#include <functional>
#include <future>
#include <nlohmann/json.hpp>
#include <sstream>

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

// Each test runs kivod.exe as a child process and compares its one printed JSON line and its exit
// code with what the service manager, the registry and the files then show. The programs are
// copied into one folder before a suite begins, and any service is uninstalled both before and
// after it. The service tests build on one another in the order they are written: the first
// installs the manager that the later ones talk to, and the connect test stores serviceDataDir,
// which the uninstall test needs. A service test run alone or out of order therefore meets a
// different state.
const std::string connectRequest = R"({
  "endpoint": "198.51.100.7:51820",
  "server_pubkey": "AAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAA=",
  "address4": "10.64.12.9",
  "address6": "fd00:64::c09",
  "dns": ["10.64.0.1", "fd00:64::1"]
})";

// Runs `kivod uninstall` with the filter engine's debug channel on: Wine writes its trace on
// this suite's standard error, of which wine-run keeps a copy.
std::string uninstallTracingTheFilterEngine(const std::string& kivod) {
  SetEnvironmentVariableW(L"WINEDEBUG", L"-all,+fwpuclnt");
  const auto run = runProgram({kivod, "uninstall"});
  SetEnvironmentVariableW(L"WINEDEBUG", L"-all");
  EXPECT_EQ(run.output, "{\"ok\":true}\n") << run.errors;
  const auto copy = platform::readFile(KIVO_WINE_ERRORS_COPY);
  return copy.ok() ? copy.value() : "";
}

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

  // Stops KivoManager, runs `whileStopped`, and starts it again; whether all that went.
  static bool restartManager(const std::function<void()>& whileStopped) {
    auto manager = platform::openServiceManager();
    if (!manager.ok()) return false;
    auto service = manager.value()->openService("KivoManager");
    if (!service.ok() || service.value()->stop()) return false;
    if (!waitFor([] { return stateOf("KivoManager") == ServiceState::stopped; })) return false;
    whileStopped();
    return !service.value()->start() &&
           waitFor([] { return stateOf("KivoManager") == ServiceState::running; });
  }

  // Kills the running tunnel service's process; whether another one runs soon after.
  static bool killedTunnelIsBroughtBack() {
    if (!waitFor([] { return tunnelProcess() != 0; })) return false;
    const DWORD first = tunnelProcess();
    HANDLE process = OpenProcess(PROCESS_TERMINATE | SYNCHRONIZE, FALSE, first);
    if (!process) return false;
    const bool killed = TerminateProcess(process, 1);
    WaitForSingleObject(process, 10000);
    CloseHandle(process);
    return killed && waitFor([&] { return tunnelProcess() != 0 && tunnelProcess() != first; });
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
    // The call is offered 508 of the 512 bytes, so the last two characters stay zero and the walk
    // below always meets its end.
    DWORD size = sizeof list - 2 * sizeof(wchar_t);
    if (RegGetValueW(HKEY_LOCAL_MACHINE, key.c_str(), L"DependOnService", RRF_RT_REG_MULTI_SZ,
                     nullptr, list, &size) != ERROR_SUCCESS) {
      // A missing value reads as an empty list, which is what the manager, having no dependencies,
      // is expected to give.
      return {};
    }
    std::vector<std::string> names;
    // The names lie end to end, each with its own zero, and an empty name closes the list. For
    // "Nsi", "TcpIp" the pointer moves on by 4, then by 6, and stops.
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
  // No verb, a verb in the wrong case and an unknown one all give 2; "Install" shows that verbs
  // are matched with regard to case.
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
  // Nothing, two valid JSON values that are not objects, and an object cut short. The answer is
  // "format" and not "no_service", although no service runs: the input is judged before the
  // service is missed.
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
  // Listens on a thread of its own, because the kivod calls below block until the child ends. The
  // loop ends only when accept fails, which closing the listener brings about.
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
  // Must come before get(), which would otherwise wait for a thread still sitting in accept.
  squatter.value()->close();
  EXPECT_EQ(heard.get(), "");
}

// The service would run these programs as the system: a folder or a program that others may
// change is refused before anything is installed.
TEST_F(KivodWineTest, InstallRefusesProgramsOthersCanChange) {
  const TemporaryFolder loose;
  const auto looseFile = installProgramsInto(loose.path() / "Kivo");
  // Full access for the system, administrators and, in the last entry, ordinary users. Only this
  // library is loosened; the folder and both programs stay closed, so one file must be enough for
  // a refusal.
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
  // Wine's filter engine refuses everything: the tests that connect use the double.
  RecordedFilter filter;
};

TEST_F(KivodServiceWineTest, InstallRegistersAndStartsTheManager) {
  expectLine(kivod({"install"}), R"({"ok":true})", 0);
  const auto record = recordOf("KivoManager");
  EXPECT_EQ(record.displayName, "Kivo service");
  EXPECT_EQ(record.description, "Runs the Kivo tunnel for the Kivo app.");
  EXPECT_EQ(record.startType, platform::StartType::automatic);
  EXPECT_TRUE(record.dependencies.empty());
  EXPECT_EQ(record.commandLine, platform::joinCommandLine({kivodPath(), "manager"}));
  // Install's answer is not taken as proof that the service is already running, so the state is
  // polled.
  EXPECT_TRUE(waitFor([] { return stateOf("KivoManager") == ServiceState::running; }));
  EXPECT_EQ(dependenciesOf("KivoManager"), std::vector<std::string>{});
}

TEST_F(KivodServiceWineTest, TheServiceAnswersThroughThePipe) {
  expectLine(kivod({"ctl", "status"}), R"({"tunnel":"off"})", 0);
  expectLine(kivod({"ctl", "what"}), R"({"error":"unknown"})", 1);
  const auto first = kivod({"ctl", "pubkey"});
  EXPECT_EQ(first.exitCode, 0);
  const auto key = nlohmann::json::parse(first.output).value("pubkey", "");
  // A 32-byte key in base64: 30 bytes give 40 characters, and the last 2 give 4 more with their
  // padding. Asking again must return the same line, so the key is kept and not made per request.
  EXPECT_EQ(key.size(), 44u);
  EXPECT_EQ(kivod({"ctl", "pubkey"}).output, first.output);

  // Member names match without regard to case, straight on the pipe.
  auto pipe = platform::ControlConnection::dial(4s);
  ASSERT_TRUE(pipe.ok());
  pipe.value().setDeadline(platform::ControlConnection::Clock::now() + 10s);
  // write gives back an error or nothing, so false means that the line was sent.
  ASSERT_FALSE(pipe.value().write("{\"CMD\":\"status\"}\n"));
  EXPECT_EQ(pipe.value().readLine(8192).bytes, "{\"tunnel\":\"off\"}\n");
}

TEST_F(KivodServiceWineTest, ConnectRunsTheTunnelServiceAndDisconnectRemovesIt) {
  expectLine(kivod({"ctl", "connect"}, R"({"endpoint":"Bad:1"})"), R"({"error":"bad endpoint"})",
             1);
  // Here dns is a string where a list belongs: the shape is refused, while the request above had
  // the right shape but a bad value.
  expectLine(kivod({"ctl", "connect"}, R"({"dns":"10.0.0.1"})"), R"({"error":"format"})", 1);
  EXPECT_FALSE(stateOf("WireGuardTunnel$kivo"));

  expectLine(kivod({"ctl", "connect"}, connectRequest), R"({"ok":true})", 0);
  const auto record = recordOf("WireGuardTunnel$kivo");
  EXPECT_EQ(record.displayName, "Kivo tunnel");
  EXPECT_EQ(record.startType, platform::StartType::demand);
  EXPECT_EQ(dependenciesOf("WireGuardTunnel$kivo"), (std::vector<std::string>{"Nsi", "TcpIp"}));
  const auto parts = platform::splitCommandLine(record.commandLine);
  // Stops the test here, as the parts are indexed below.
  ASSERT_EQ(parts.size(), 3u) << record.commandLine;
  EXPECT_EQ(parts[0], (installed / "kivo-tunnel.exe").string());
  EXPECT_EQ(parts[1], "/service");
  const std::filesystem::path conf = parts[2];
  EXPECT_TRUE(conf.is_absolute());
  EXPECT_EQ(conf.parent_path().filename(), "Kivo");
  EXPECT_EQ(conf.filename(), "kivo.conf");
  // Kept for the uninstall test, which cannot work out this path from its own environment under
  // Wine.
  serviceDataDir = conf.parent_path();
  EXPECT_TRUE(waitFor([] { return stateOf("WireGuardTunnel$kivo") == ServiceState::running; }));
  expectLine(kivod({"ctl", "status"}), R"({"tunnel":"on"})", 0);
  const auto text = platform::readFile(conf);
  ASSERT_TRUE(text.ok());
  EXPECT_TRUE(text.value().starts_with("[Interface]\r\nPrivateKey = ")) << text.value();
  // The request holds bare addresses; the file gives each the prefix of a single host, 32 bits for
  // IPv4 and 128 for IPv6.
  EXPECT_NE(text.value().find("Address = 10.64.12.9/32, fd00:64::c09/128\r\n"), std::string::npos);

  // A second connect replaces the running tunnel.
  expectLine(kivod({"ctl", "connect"}, connectRequest), R"({"ok":true})", 0);
  EXPECT_TRUE(waitFor([] { return stateOf("WireGuardTunnel$kivo") == ServiceState::running; }));

  expectLine(kivod({"ctl", "disconnect"}), R"({"ok":true})", 0);
  // Windows drops a deleted service only once it has stopped and its last handle is closed, so
  // this is polled too.
  EXPECT_TRUE(waitFor([] { return !stateOf("WireGuardTunnel$kivo"); }));
  EXPECT_FALSE(std::filesystem::exists(conf));
  expectLine(kivod({"ctl", "status"}), R"({"tunnel":"off"})", 0);
  // Disconnecting with no tunnel up is a success, not an error.
  expectLine(kivod({"ctl", "disconnect"}), R"({"ok":true})", 0);
}

// The manager's packet filter through its life, as the double engine records it: in place
// before the first tunnel service, kept while that dies and while the manager restarts, moved
// in one transaction while the old tunnel still runs, gone at the disconnect.
TEST_F(KivodServiceWineTest, ThePacketFilterHoldsFromTheConnectToTheDisconnect) {
  // Only the tunnel service's program reaches the endpoint.
  const std::string endpointA =
      "permit connect-v4 protocol=17 remote=198.51.100.7 remote-port=51820 program=" +
      (installed / "kivo-tunnel.exe").string();
  expectLine(kivod({"ctl", "connect"}, connectRequest), R"({"ok":true})", 0);
  const auto connected = filter.log();
  ASSERT_FALSE(connected.empty());
  EXPECT_EQ(connected.front(), "begin");
  EXPECT_EQ(connected.back(), "commit, tunnel service absent");
  EXPECT_EQ(std::count(connected.begin(), connected.end(), "add sublayer"), 1);
  const auto placed = filter.placed();
  EXPECT_NE(placed.find(endpointA), std::string::npos) << placed;
  for (const char* layer : {"connect-v4", "accept-v4", "connect-v6", "accept-v6"}) {
    EXPECT_NE(placed.find(std::string(" block ") + layer + "\n"), std::string::npos) << layer;
    EXPECT_NE(placed.find(std::string(" permit ") + layer + " loopback\n"), std::string::npos);
  }
  for (const char* permit : {" local=10.64.12.9", " local=fd00:64::c09",
                             " local-port=68 remote-port=67", " local-port=546 remote-port=547",
                             "protocol=58 local-port=133 local-port=134 local-port=135"}) {
    EXPECT_NE(placed.find(permit), std::string::npos) << permit;
  }

  // The tunnel service killed: brought back, the filter untouched.
  EXPECT_TRUE(killedTunnelIsBroughtBack());
  EXPECT_EQ(filter.log(), connected);
  EXPECT_EQ(filter.placed(), placed);

  // A switch: moved in one transaction while the old tunnel service still runs.
  std::string elsewhere = connectRequest;
  elsewhere.replace(elsewhere.find("198.51.100.7:51820"), 18, "203.0.113.5:4500");
  expectLine(kivod({"ctl", "connect"}, elsewhere), R"({"ok":true})", 0);
  const auto all = filter.log();
  const std::vector<std::string> moved(all.begin() + connected.size(), all.end());
  ASSERT_FALSE(moved.empty());
  EXPECT_EQ(moved.front(), "begin");
  EXPECT_EQ(moved.back(), "commit, tunnel service running");
  EXPECT_EQ(std::count(moved.begin(), moved.end(), "begin"), 1);
  EXPECT_EQ(std::count(moved.begin(), moved.end(), "delete sublayer"), 0);
  EXPECT_EQ(filter.placed().find(endpointA), std::string::npos);
  EXPECT_NE(filter.placed().find("remote=203.0.113.5 remote-port=4500"), std::string::npos);
  ASSERT_TRUE(waitFor([] { return tunnelProcess() != 0; }));

  // A switch the engine refuses: aborted whole, the old filter and the old tunnel kept.
  const auto runningBefore = tunnelProcess();
  const auto placedBeforeRefusal = filter.placed();
  filter.refuse(true);
  const auto refused = kivod({"ctl", "connect"}, connectRequest);
  filter.refuse(false);
  EXPECT_EQ(refused.output,
            "{\"error\":\"the packet filter could not be put in place, so no tunnel was started: "
            "the double refuses the filter\"}\n");
  EXPECT_EQ(filter.log().back(), "abort");
  EXPECT_EQ(filter.placed(), placedBeforeRefusal);
  EXPECT_EQ(tunnelProcess(), runningBefore);
  expectLine(kivod({"ctl", "status"}), R"({"tunnel":"on"})", 0);

  // The manager restarted in the same boot: the filter stays as it is.
  const auto beforeRestart = filter.log();
  const auto placedBefore = filter.placed();
  ASSERT_TRUE(restartManager([&] { EXPECT_EQ(filter.placed(), placedBefore); }));
  EXPECT_TRUE(waitFor([] { return kivod({"ctl", "status"}).output == "{\"tunnel\":\"on\"}\n"; }));
  EXPECT_EQ(filter.log(), beforeRestart);
  EXPECT_EQ(filter.placed(), placedBefore);

  expectLine(kivod({"ctl", "disconnect"}), R"({"ok":true})", 0);
  EXPECT_EQ(filter.log().back(), "commit, tunnel service absent");
  EXPECT_EQ(filter.placed(), "");
}

// A boot ends the connection: the manager's first start after it takes the filter down (the
// engine would keep it, persistent as it is) and restores nothing.
TEST_F(KivodServiceWineTest, ThePacketFilterGoesAtTheFirstManagerStartAfterABoot) {
  expectLine(kivod({"ctl", "connect"}, connectRequest), R"({"ok":true})", 0);
  ASSERT_NE(filter.placed(), "");
  const wchar_t* key =
      L"SYSTEM\\CurrentControlSet\\Control\\Session Manager\\Memory Management\\PrefetchParameters";
  DWORD boot = 0;
  DWORD size = sizeof boot;
  const bool counted = RegGetValueW(HKEY_LOCAL_MACHINE, key, L"BootId", RRF_RT_REG_DWORD, nullptr,
                                    &boot, &size) == ERROR_SUCCESS;
  ASSERT_TRUE(restartManager([&] {
    // As after a boot: the tunnel service stopped (it starts on demand only), the next count.
    auto manager = platform::openServiceManager();
    ASSERT_TRUE(manager.ok());
    auto tunnel = manager.value()->openService("WireGuardTunnel$kivo");
    ASSERT_TRUE(tunnel.ok());
    tunnel.value()->stop();
    ASSERT_TRUE(waitFor([] { return stateOf("WireGuardTunnel$kivo") == ServiceState::stopped; }));
    const DWORD next = boot + 1;
    RegSetKeyValueW(HKEY_LOCAL_MACHINE, key, L"BootId", REG_DWORD, &next, sizeof next);
  }));
  EXPECT_TRUE(waitFor([&] { return filter.placed().empty(); }));
  EXPECT_EQ(filter.log().back(), "commit, tunnel service stopped");
  expectLine(kivod({"ctl", "status"}), R"({"tunnel":"off"})", 0);
  if (counted) {
    RegSetKeyValueW(HKEY_LOCAL_MACHINE, key, L"BootId", REG_DWORD, &boot, sizeof boot);
  } else {
    RegDeleteKeyValueW(HKEY_LOCAL_MACHINE, key, L"BootId");
  }
  expectLine(kivod({"ctl", "disconnect"}), R"({"ok":true})", 0);
}

// Where the engine refuses the filter (Wine's always does), a connect is refused and no tunnel
// service is made; the engine's own trace shows what the manager asked of it.
TEST_F(KivodServiceWineTest, WithoutThePacketFilterNoTunnelStarts) {
  if (!underWine()) GTEST_SKIP() << "the engine of real Windows places the filter";
  filter.stopRecording();
  const auto connect = kivod({"ctl", "connect"}, connectRequest);
  EXPECT_EQ(connect.exitCode, 1);
  EXPECT_TRUE(connect.output.starts_with(
      R"({"error":"the packet filter could not be put in place, so no tunnel was started: )"
      R"(FwpmEngineOpen0: )"))
      << connect.output;
  EXPECT_FALSE(stateOf("WireGuardTunnel$kivo"));
  expectLine(kivod({"ctl", "status"}), R"({"tunnel":"off"})", 0);
  // A disconnect with nothing placed, and nothing the engine could hold, succeeds.
  expectLine(kivod({"ctl", "disconnect"}), R"({"ok":true})", 0);
  // The same engine's calls in Wine's own trace, from the uninstall that takes the filter down.
  const auto trace = uninstallTracingTheFilterEngine(kivodPath());
  EXPECT_NE(trace.find("fwpuclnt:FwpmEngineOpen0"), std::string::npos) << trace;
  expectLine(kivod({"install"}), R"({"ok":true})", 0);
  EXPECT_TRUE(waitFor([] { return stateOf("KivoManager") == ServiceState::running; }));
}

// A tunnel service whose process ends by itself is brought back by the manager alone.
TEST_F(KivodServiceWineTest, ATunnelThatEndsIsBroughtBackByTheManager) {
  expectLine(kivod({"ctl", "connect"}, connectRequest), R"({"ok":true})", 0);
  EXPECT_TRUE(killedTunnelIsBroughtBack());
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
  // The answer is polled as well as the state, since a service can count as running before its
  // pipe answers.
  EXPECT_TRUE(waitFor([&] { return kivod({"ctl", "pubkey"}).output == key; }));
}

TEST_F(KivodServiceWineTest, UninstallLeavesNoServiceAndNoData) {
  ASSERT_FALSE(serviceDataDir.empty());
  // The uninstaller sees the ProgramData that the service sees, as on Windows.
  SetEnvironmentVariableW(L"ProgramData", serviceDataDir.parent_path().c_str());
  expectLine(kivod({"ctl", "connect"}, connectRequest), R"({"ok":true})", 0);
  EXPECT_NE(filter.placed(), "");
  expectLine(kivod({"uninstall"}), R"({"ok":true})", 0);
  EXPECT_EQ(filter.placed(), "");
  EXPECT_TRUE(waitFor([] { return !stateOf("KivoManager"); }));
  EXPECT_TRUE(waitFor([] { return !stateOf("WireGuardTunnel$kivo"); }));
  EXPECT_FALSE(std::filesystem::exists(serviceDataDir));
  expectLine(kivod({"ctl", "status"}), R"({"error":"no_service"})", 1);
}

}  // namespace
}  // namespace kivo::test
