// kivod as the UI and the installer meet it: a real program, a real service process under the
// stand-in service manager, and the control channel between them, all in a sandbox.
#include <grp.h>
#include <gtest/gtest.h>
#include <sched.h>
#include <signal.h>
#include <stdlib.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <fstream>
#include <future>
#include <nlohmann/json.hpp>
#include <sstream>
#include <thread>

#include "common/base64.h"
#include "daemon/connection.h"
#include "daemon/control_server.h"
#include "daemon/daemon_side.h"
#include "daemon/device_key.h"
#include "daemon/service_lifecycle.h"
#include "daemon/tunnel_control.h"
#include "daemon_support/child_process.h"
#include "daemon_support/sandbox.h"
#include "platform/command_line.h"
#include "platform/control_connection.h"
#include "platform/control_listener.h"
#include "platform/file_io.h"
#include "platform/person_accounts_posix.h"
#include "platform/service_manager.h"
#include "platform/system_command_posix.h"
#include "platform/system_folders.h"

namespace kivo::daemon {
namespace {

using platform::ServiceState;
using test::ChildOutput;
using test::waitFor;
using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;

const std::string connectInput =
    R"({"endpoint":"nyc-1.kivo.example:51820",)"
    R"("server_pubkey":"yAnz5TF+lXXJte14tji3zlMNq+hd2rYUIgJBgB3fBmk=",)"
    R"("address4":"10.64.12.7","address6":"fd00:6b69:766f::c07","dns":["10.64.0.1"]})";

ChildOutput kivod(const std::vector<std::string>& arguments, const std::string& input = {}) {
  std::vector<std::string> command{KIVOD};
  command.insert(command.end(), arguments.begin(), arguments.end());
  return test::runCapturing(command, input, 60s);
}

ChildOutput ctl(const std::string& command, const std::string& input = {}) {
  return kivod({"ctl", command}, input);
}

sockaddr_un channelAddress() {
  sockaddr_un address{.sun_family = AF_UNIX, .sun_path = {}};
  const auto path = platform::controlChannelPath().string();
  path.copy(address.sun_path, sizeof address.sun_path - 1);
  return address;
}

// A raw client of the channel, for what kivod ctl never does.
int rawDial() {
  const int fd = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
  const auto address = channelAddress();
  if (connect(fd, reinterpret_cast<const sockaddr*>(&address), sizeof address) != 0) {
    close(fd);
    return -1;
  }
  return fd;
}

class KivodTest : public ::testing::Test {
 protected:
  static std::unique_ptr<platform::ServiceManager> manager() {
    return platform::openServiceManager().value();
  }

  static std::optional<platform::ServiceStatus> statusOf(const std::string& name) {
    auto service = manager()->openService(name);
    if (!service.ok()) return std::nullopt;
    auto status = service.value()->status();
    return status.ok() ? std::optional(status.value()) : std::nullopt;
  }

  static bool managerRuns() {
    const auto status = statusOf(managerServiceName);
    return status && status->state == ServiceState::running;
  }

  static void install() {
    const auto installed = kivod({"install"});
    ASSERT_EQ(installed.output, "{\"ok\":true}\n");
    ASSERT_EQ(installed.exitCode, 0);
    ASSERT_TRUE(waitFor(managerRuns));
  }

  static bool tunnelBecomes(const std::string& state) {
    return waitFor([&] { return ctl("status").output == R"({"tunnel":")" + state + "\"}\n"; });
  }

  static pid_t tunnelProcess() {
    const auto status = statusOf(tunnelServiceName);
    return status && status->state == ServiceState::running ? static_cast<pid_t>(status->processId)
                                                            : 0;
  }

  // Connects, then kills the tunnel with its configuration gone, so that it cannot come back
  // until the configuration, which this returns, is back.
  std::string connectWithATunnelThatCannotComeBack() {
    EXPECT_EQ(ctl("connect", connectInput).output, "{\"ok\":true}\n");
    EXPECT_TRUE(tunnelBecomes("on"));
    // Without its configuration the double's tunnel ends at once.
    const auto config = platform::readFile(tunnelConfigPath());
    std::filesystem::remove(tunnelConfigPath());
    kill(tunnelProcess(), SIGKILL);
    return config.ok() ? config.value() : std::string();
  }

  size_t tunnelStarts() const {
    const auto log = platform::readFile(sandbox.recordFolder() / "starts.log");
    return log.ok() ? static_cast<size_t>(std::count(log.value().begin(), log.value().end(), '\n'))
                    : 0;
  }

  test::Sandbox sandbox;
};

TEST_F(KivodTest, UnknownVerbsAndAManagerRunByHandPrintNothing) {
  const std::pair<std::vector<std::string>, int> cases[] = {
      {{}, 2},   {{"Install"}, 2}, {{"CTL", "status"}, 2},    {{"help"}, 2},
      {{""}, 2}, {{"manager"}, 1}, {{"manager", "extra"}, 1},
  };
  for (const auto& [arguments, exitCode] : cases) {
    const auto run = kivod(arguments);
    EXPECT_EQ(run.exitCode, exitCode) << ::testing::PrintToString(arguments);
    EXPECT_EQ(run.output, "") << ::testing::PrintToString(arguments);
  }
  EXPECT_FALSE(statusOf(managerServiceName));
}

TEST_F(KivodTest, CtlFailsOnItsOwnWithoutTheService) {
  const auto usage = kivod({"ctl"});
  EXPECT_EQ(usage.output, "{\"error\":\"usage\"}\n");
  EXPECT_EQ(usage.exitCode, 1);

  // Input that is not an object never reaches the channel: no service is needed to say so.
  const std::string afterNul = std::string(R"({"endpoint":"a:1"})") + '\0' + "rest";
  for (const std::string& input :
       std::vector<std::string>{"", "   ", "null", "[1,2]", "\"connect\"", "{", "{}}", afterNul}) {
    const auto run = ctl("connect", input);
    EXPECT_EQ(run.output, "{\"error\":\"format\"}\n") << input;
    EXPECT_EQ(run.exitCode, 1) << input;
  }
  // Only the first 8192 bytes are read, so a longer object arrives cut.
  const std::string longObject = R"({"pad":")" + std::string(9000, 'x') + R"("})";
  EXPECT_EQ(ctl("connect", longObject).output, "{\"error\":\"format\"}\n");

  // With no channel at all, or one a dead service left, the open fails at once.
  const auto begin = Clock::now();
  EXPECT_EQ(ctl("status").output, "{\"error\":\"no_service\"}\n");
  EXPECT_EQ(ctl("connect", connectInput).output, "{\"error\":\"no_service\"}\n");
  std::filesystem::create_directories(sandbox.runtimeFolder());
  const int stale = socket(AF_UNIX, SOCK_STREAM, 0);
  const auto address = channelAddress();
  ASSERT_EQ(bind(stale, reinterpret_cast<const sockaddr*>(&address), sizeof address), 0);
  close(stale);
  const auto run = ctl("pubkey");
  EXPECT_EQ(run.output, "{\"error\":\"no_service\"}\n");
  EXPECT_EQ(run.exitCode, 1);
  EXPECT_LT(Clock::now() - begin, 2s);
}

TEST_F(KivodTest, InstallLeavesARunningServiceThatCtlTalksTo) {
  install();
  const auto record = manager()->openService(managerServiceName).value()->record().value();
  EXPECT_EQ(record.displayName, "Kivo service");
  EXPECT_EQ(record.description, "Runs the Kivo tunnel for the Kivo app.");
  EXPECT_EQ(record.startType, platform::StartType::automatic);
  EXPECT_TRUE(record.dependencies.empty());
  EXPECT_EQ(record.sidType, platform::SidType::none);
  // In place where only root can change the build's folder, else from install's copy.
  const std::string runs = checkDaemonSide(std::filesystem::path(KIVOD).parent_path())
                               ? (*platform::trustedProgramsFolder() / "kivod").string()
                               : KIVOD;
  EXPECT_EQ(platform::splitCommandLine(record.commandLine),
            (std::vector<std::string>{runs, "manager"}));
  struct stat info {};
  ASSERT_EQ(stat(dataDir().c_str(), &info), 0);
  EXPECT_EQ(info.st_mode & 07777, 0700u);

  const std::tuple<std::string, std::string, std::string, int> exchanges[] = {
      {"status", "", R"({"tunnel":"off"})", 0},
      {"frobnicate", "", R"({"error":"unknown"})", 1},
      {"Status", "", R"({"error":"unknown"})", 1},
      {"connect", R"({"dns":"10.64.0.1"})", R"({"error":"format"})", 1},
      {"connect", R"({"endpoint":"NYC:1","cmd":"status"})", R"({"error":"bad endpoint"})", 1},
      {"disconnect", "", R"({"ok":true})", 0},
  };
  for (const auto& [command, input, reply, exitCode] : exchanges) {
    const auto run = ctl(command, input);
    EXPECT_EQ(run.output, reply + "\n") << command << " " << input;
    EXPECT_EQ(run.exitCode, exitCode) << command << " " << input;
  }

  const auto pubkey = ctl("pubkey");
  EXPECT_EQ(pubkey.exitCode, 0);
  const auto key = deviceKey();
  ASSERT_TRUE(key.ok()) << key.error().message;
  EXPECT_EQ(pubkey.output, R"({"pubkey":")" + publicKey(key.value()).value() + "\"}\n");
  EXPECT_EQ(ctl("pubkey").output, pubkey.output);
}

TEST_F(KivodTest, ConnectBringsTheTunnelUpWithTheDeviceKey) {
  install();
  const auto connected = ctl("connect", connectInput);
  EXPECT_EQ(connected.output, "{\"ok\":true}\n");
  EXPECT_EQ(connected.exitCode, 0);
  ASSERT_TRUE(tunnelBecomes("on"));

  const auto pid = statusOf(tunnelServiceName)->processId;
  const auto config =
      platform::readFile(sandbox.recordFolder() / (std::to_string(pid) + ".conf")).value();
  const auto privateLine = config.substr(0, config.find("\r\nAddress"));
  const auto pubkey = nlohmann::json::parse(ctl("pubkey").output)["pubkey"].get<std::string>();
  const auto privateKey = deviceKey().value();
  EXPECT_EQ(privateLine, "[Interface]\r\nPrivateKey = " + common::base64Encode(privateKey));
  EXPECT_EQ(publicKey(privateKey).value(), pubkey);

  const auto disconnected = ctl("disconnect");
  EXPECT_EQ(disconnected.output, "{\"ok\":true}\n");
  EXPECT_EQ(ctl("status").output, "{\"tunnel\":\"off\"}\n");
  EXPECT_TRUE(waitFor([&] { return test::processEnded(static_cast<int>(pid)); }));
}

TEST_F(KivodTest, ALineCutOffByTheClientIsStillCarriedOut) {
  install();
  const int fd = rawDial();
  ASSERT_GE(fd, 0);
  const std::string line = R"({"CMD":"connect",)" + connectInput.substr(1);
  ASSERT_EQ(send(fd, line.data(), line.size(), MSG_NOSIGNAL), ssize_t(line.size()));
  close(fd);
  EXPECT_TRUE(tunnelBecomes("on"));
}

TEST_F(KivodTest, InstallAgainReplacesTheRunningService) {
  install();
  const auto first = statusOf(managerServiceName)->processId;
  install();
  const auto second = statusOf(managerServiceName)->processId;
  EXPECT_NE(second, first);
  EXPECT_TRUE(test::processEnded(static_cast<int>(first)));
  EXPECT_EQ(ctl("status").output, "{\"tunnel\":\"off\"}\n");
}

TEST_F(KivodTest, UninstallRemovesBothServicesAndTheDataFolder) {
  install();
  ASSERT_EQ(ctl("connect", connectInput).output, "{\"ok\":true}\n");
  ASSERT_TRUE(tunnelBecomes("on"));
  const auto service = statusOf(managerServiceName)->processId;
  const auto tunnel = statusOf(tunnelServiceName)->processId;

  const auto removed = kivod({"uninstall"});
  EXPECT_EQ(removed.output, "{\"ok\":true}\n");
  EXPECT_EQ(removed.exitCode, 0);
  EXPECT_FALSE(statusOf(managerServiceName));
  EXPECT_FALSE(statusOf(tunnelServiceName));
  EXPECT_FALSE(std::filesystem::exists(dataDir()));
  EXPECT_FALSE(std::filesystem::exists(platform::controlChannelPath()));
  EXPECT_TRUE(waitFor([&] { return test::processEnded(static_cast<int>(service)); }));
  EXPECT_TRUE(waitFor([&] { return test::processEnded(static_cast<int>(tunnel)); }));
  EXPECT_EQ(ctl("status").output, "{\"error\":\"no_service\"}\n");

  // Nothing left to remove is no failure.
  EXPECT_EQ(kivod({"uninstall"}).output, "{\"ok\":true}\n");
}

// The firewall and the tunnel follow the person's connects and disconnects, never the
// processes: whatever dies or restarts, the connection is held and brought back by the manager
// alone, with no client asking.
TEST_F(KivodTest, TheManagerKeepsTheConnectionFromConnectToDisconnect) {
  using Calls = std::vector<std::string>;
  install();
  // A start with no intent takes down whatever an earlier run left.
  EXPECT_EQ(sandbox.lockdownCalls(), Calls{"release"});
  ASSERT_EQ(ctl("connect", connectInput).output, "{\"ok\":true}\n");
  ASSERT_TRUE(tunnelBecomes("on"));
  EXPECT_EQ(sandbox.lockdownCalls(), (Calls{"release", "hold"}));
  EXPECT_TRUE(std::filesystem::exists(intentPath()));

  // A tunnel that dies is held, reported so, and back by itself; the firewall never moves.
  const pid_t first = tunnelProcess();
  kill(first, SIGKILL);
  ASSERT_TRUE(waitFor([&] { return tunnelProcess() != first && tunnelProcess() != 0; }, 5s));
  EXPECT_EQ(ctl("status").output, R"({"tunnel":"on"})"
                                  "\n");
  EXPECT_EQ(sandbox.lockdownCalls(), (Calls{"release", "hold"}));

  // A manager restarted under a running tunnel takes up the hold with the address let out.
  install();
  EXPECT_EQ(sandbox.lockdownCalls(), (Calls{"release", "hold", "hold-as-let-out"}));
  EXPECT_EQ(ctl("status").output, R"({"tunnel":"on"})"
                                  "\n");
  // And one restarted after the tunnel died brings it back too.
  const pid_t second = tunnelProcess();
  kill(static_cast<pid_t>(statusOf(managerServiceName)->processId), SIGKILL);
  kill(second, SIGKILL);
  ASSERT_TRUE(waitFor([&] { return test::processEnded(second); }));
  install();
  EXPECT_EQ(sandbox.lockdownCalls().back(), "hold-as-let-out");
  EXPECT_TRUE(tunnelBecomes("on"));

  ASSERT_EQ(ctl("disconnect").output, "{\"ok\":true}\n");
  EXPECT_EQ(sandbox.lockdownCalls().back(), "release");
  EXPECT_FALSE(std::filesystem::exists(intentPath()));
  EXPECT_FALSE(std::filesystem::exists(tunnelConfigPath()));
  // After a disconnect, a restart has nothing to keep, and nothing brings a tunnel back.
  const size_t starts = tunnelStarts();
  install();
  EXPECT_EQ(sandbox.lockdownCalls().back(), "release");
  std::this_thread::sleep_for(1500ms);
  EXPECT_EQ(tunnelStarts(), starts);
  EXPECT_EQ(ctl("status").output, R"({"tunnel":"off"})"
                                  "\n");
  EXPECT_EQ(kivod({"uninstall"}).output, "{\"ok\":true}\n");
  EXPECT_EQ(sandbox.lockdownCalls().back(), "release");
}

// A tunnel that cannot come back is held ("restoring") and tried again with waits that grow,
// never in a tight loop, and comes back once it can.
TEST_F(KivodTest, ATunnelThatCannotStartIsTriedAgainWithGrowingWaits) {
  install();
  const size_t before = tunnelStarts() + 1;
  const auto config = connectWithATunnelThatCannotComeBack();
  ASSERT_TRUE(tunnelBecomes("restoring"));
  std::this_thread::sleep_for(5s);
  // Tries at once, after 1 s and 2 s more: three by now, surely not ten.
  const size_t tries = tunnelStarts() - before;
  EXPECT_GE(tries, 2u);
  EXPECT_LE(tries, 4u);
  EXPECT_EQ(ctl("status").output, R"({"tunnel":"restoring"})"
                                  "\n");

  ASSERT_FALSE(platform::writePrivateFile(tunnelConfigPath(), config));
  EXPECT_TRUE(waitFor(
      [&] {
        return ctl("status").output == R"({"tunnel":"on"})"
                                       "\n";
      },
      10s));
  // A disconnect always ends the hold.
  ASSERT_EQ(ctl("disconnect").output, "{\"ok\":true}\n");
  EXPECT_EQ(ctl("status").output, R"({"tunnel":"off"})"
                                  "\n");
}

// A new link or address of the system ends the wait before the next try at once, in a
// network of the test's own.
TEST_F(KivodTest, ANewNetworkEndsTheWaitBeforeTheNextTry) {
  if (geteuid() != 0 || unshare(CLONE_NEWNET) != 0) GTEST_SKIP() << "no network namespace here";
  install();
  const size_t before = tunnelStarts() + 1;
  const auto config = connectWithATunnelThatCannotComeBack();
  // Tries at once, after 1 s and after 2 s more; the next one would come 4 s later.
  ASSERT_TRUE(waitFor([&] { return tunnelStarts() >= before + 3; }));
  std::this_thread::sleep_for(500ms);
  ASSERT_FALSE(platform::writePrivateFile(tunnelConfigPath(), config));
  const auto changed = Clock::now();
  ASSERT_EQ(std::system("ip tuntap add dev probe0 mode tun && ip link set probe0 up"), 0);
  EXPECT_TRUE(tunnelBecomes("on"));
  EXPECT_LT(Clock::now() - changed, 2500ms);
}

// An intent from an earlier boot (a power loss while connected) is dropped at the manager's
// first start: nothing is restored, and what the last boot held is taken down.
TEST_F(KivodTest, AStartAfterABootTakesDownWhatTheLastBootHeld) {
  install();
  ASSERT_EQ(ctl("connect", connectInput).output, "{\"ok\":true}\n");
  ASSERT_TRUE(tunnelBecomes("on"));
  // What the data folder looks like after a boot: the intent names another run of the kernel,
  // and the tunnel does not run.
  kill(static_cast<pid_t>(statusOf(managerServiceName)->processId), SIGKILL);
  kill(tunnelProcess(), SIGKILL);
  ASSERT_TRUE(std::filesystem::exists(intentPath()));
  ASSERT_FALSE(platform::writePrivateFile(intentPath(), "connected\nanother boot\n"));
  const size_t callsBefore = sandbox.lockdownCalls().size();
  const size_t starts = tunnelStarts();
  install();
  const auto calls = sandbox.lockdownCalls();
  ASSERT_EQ(calls.size(), callsBefore + 1);
  EXPECT_EQ(calls.back(), "release");
  EXPECT_FALSE(std::filesystem::exists(intentPath()));
  EXPECT_EQ(ctl("status").output, R"({"tunnel":"off"})"
                                  "\n");
  std::this_thread::sleep_for(1500ms);
  EXPECT_EQ(tunnelStarts(), starts);
}

TEST_F(KivodTest, AServiceThatCannotListenStopsWithItsOwnExitCode) {
  auto taken = platform::ControlListener::create();
  ASSERT_TRUE(taken.ok()) << taken.error().message;
  EXPECT_EQ(kivod({"install"}).output, "{\"ok\":true}\n");
  ASSERT_TRUE(waitFor([&] {
    const auto status = statusOf(managerServiceName);
    return status && status->state == ServiceState::stopped;
  }));
  const auto status = statusOf(managerServiceName);
  EXPECT_EQ(status->exitCode, platform::serviceSpecificExitCode);
  EXPECT_EQ(status->serviceExitCode, 1u);
}

TEST_F(KivodTest, FailureLinesCarrySingleQuotes) {
  // The data folder cannot be made under a file; the message names the path.
  const auto blocker = sandbox.root() / "say \"no\" \\ here";
  std::ofstream(blocker) << "a file";
  setenv("ProgramData", blocker.c_str(), 1);
  const auto run = kivod({"install"});
  EXPECT_EQ(run.exitCode, 1);
  ASSERT_TRUE(run.output.starts_with(R"({"error":")")) << run.output;
  EXPECT_NE(run.output.find(R"(say 'no' \\ here)"), std::string::npos) << run.output;
  EXPECT_EQ(run.output.find('"', 10), run.output.size() - 3) << run.output;
  EXPECT_FALSE(statusOf(managerServiceName));
}

// A person's own group of that name would let whoever they add use the service.
TEST_F(KivodTest, InstallRefusesAGroupOfThatNameThatIsNoSystemGroup) {
  if (geteuid() != 0) GTEST_SKIP() << "needs root to make groups";
  const auto& group = sandbox.channelGroup();
  ASSERT_FALSE(platform::runCommand("/usr/sbin/groupadd", {group}));
  const auto* entry = getgrnam(group.c_str());
  ASSERT_TRUE(entry);
  const auto gid = std::to_string(entry->gr_gid);
  const auto ids = platform::systemGroupIds(platform::readFile("/etc/login.defs").value());
  const auto range = std::to_string(ids.first) + ".." + std::to_string(ids.last);
  const auto refused = kivod({"install"});
  EXPECT_EQ(refused.exitCode, 1);
  EXPECT_EQ(refused.output,
            R"({"error":"The group )" + group + " exists but is not a system group: its id " + gid +
                " is outside " + range +
                ". Its members may use Kivo, so it must be the system's: " +
                "remove it (sudo groupdel " + group + ") or rename it, then install again.\"}\n");
  EXPECT_FALSE(statusOf(managerServiceName));

  // The system's group of that name is used as it is.
  ASSERT_FALSE(platform::runCommand("/usr/sbin/groupdel", {group}));
  ASSERT_FALSE(platform::runCommand("/usr/sbin/groupadd", {"--system", group}));
  install();
}

TEST_F(KivodTest, InstallByAnOrdinaryUserIsRefused) {
  // The data folder exists, as after an earlier install; an ordinary user may reach it but
  // not take it over.
  std::filesystem::create_directories(dataDir());
  for (const auto& folder : {sandbox.root(), sandbox.programData()}) {
    std::filesystem::permissions(folder, std::filesystem::perms(0755));
  }
  const auto run = test::runCapturing(
      {"/usr/bin/setpriv", "--reuid=65534", "--regid=65534", "--clear-groups", KIVOD, "install"});
  EXPECT_EQ(run.exitCode, 1);
  EXPECT_TRUE(run.output.starts_with(R"({"error":")")) << run.output;
  EXPECT_NE(run.output.find("not permitted"), std::string::npos) << run.output;
  EXPECT_FALSE(statusOf(managerServiceName));
}

TEST_F(KivodTest, StoppingTheServiceCutsOffARequestInHand) {
  // The tunnel takes its time to stop, so the next connect waits for it inside the service.
  setenv("KIVO_TUNNEL_STOP_DELAY_MS", "4000", 1);
  install();
  unsetenv("KIVO_TUNNEL_STOP_DELAY_MS");
  ASSERT_EQ(ctl("connect", connectInput).output, "{\"ok\":true}\n");
  ASSERT_TRUE(tunnelBecomes("on"));

  auto replacing = std::async(std::launch::async, [] { return ctl("connect", connectInput); });
  ASSERT_TRUE(tunnelBecomes("stopping"));
  const auto begin = Clock::now();
  ASSERT_FALSE(manager()->openService(managerServiceName).value()->stop());
  const auto cutOff = replacing.get();
  EXPECT_EQ(cutOff.output, "{\"error\":\"pipe\"}\n");
  EXPECT_EQ(cutOff.exitCode, 1);
  EXPECT_LT(Clock::now() - begin, 2s);
  EXPECT_EQ(statusOf(managerServiceName)->state, ServiceState::stopped);
  EXPECT_EQ(ctl("status").output, "{\"error\":\"no_service\"}\n");
}

// The service as a hostile local account meets it: `nobody`, through setpriv as an attacker
// would run it, or by a child of the test that has dropped to it.
class HostileCallerTest : public KivodTest {
 protected:
  void SetUp() override {
    if (geteuid() != 0) GTEST_SKIP() << "needs root to act as other accounts";
    // Other accounts may pass through the sandbox to the channel, as through /run.
    std::filesystem::permissions(sandbox.root(), std::filesystem::perms(0755));
    install();
  }

  struct Account {
    std::string user, group;
  };

  static ChildOutput ctlAs(const Account& account, const std::string& command,
                           const std::string& input = {}) {
    return test::runCapturing({"/usr/bin/setpriv", "--reuid=" + account.user,
                               "--regid=" + account.group, "--clear-groups", KIVOD, "ctl", command},
                              input, 60s);
  }

  static uint32_t servicePid() { return statusOf(managerServiceName)->processId; }

  static void limitDescriptors(rlim_t soft) {
    rlimit limit{};
    ASSERT_EQ(prlimit(static_cast<pid_t>(servicePid()), RLIMIT_NOFILE, nullptr, &limit), 0);
    limit.rlim_cur = soft;
    ASSERT_EQ(prlimit(static_cast<pid_t>(servicePid()), RLIMIT_NOFILE, &limit, nullptr), 0);
  }

  static size_t openDescriptors() {
    const auto folder = "/proc/" + std::to_string(servicePid()) + "/fd";
    return size_t(std::distance(std::filesystem::directory_iterator(folder), {}));
  }

  // A status request on a raw connection, with a deadline of its own.
  static std::string rawStatus(int fd, std::chrono::milliseconds deadline) {
    const std::string line = "{\"cmd\":\"status\"}\n";
    if (send(fd, line.data(), line.size(), MSG_NOSIGNAL) != ssize_t(line.size())) return {};
    platform::ControlConnection connection(fd);
    connection.setDeadline(Clock::now() + deadline);
    return connection.readLine(std::string::npos).bytes;
  }
};

TEST_F(HostileCallerTest, OnlyRootAndTheMembersOfTheGroupMayUseTheChannel) {
  const auto allowed = sandbox.makeAccount("a");
  const auto other = sandbox.makeAccount("b");
  const std::string& group = sandbox.channelGroup();
  // The install lets in the person who asked for it through pkexec.
  setenv("PKEXEC_UID", std::to_string(allowed.uid).c_str(), 1);
  install();
  unsetenv("PKEXEC_UID");

  const auto refusal = [&](const std::string& name) {
    return R"({"error":"Permission denied: the account )" + name +
           " may not use Kivo on this computer. Ask the computer's owner to add it to the group " +
           group + " (sudo adduser " + name + " " + group + ").\"}\n";
  };
  const std::pair<Account, std::string> refused[] = {
      {{other.name, other.name}, refusal(other.name)},
      {{"daemon", "daemon"}, refusal("daemon")},
      {{"nobody", "nogroup"},
       R"({"error":"Permission denied: account 65534 may not use Kivo on this computer."})"
       "\n"},
  };
  for (const auto& [account, reply] : refused) {
    const auto status = ctlAs(account, "status");
    EXPECT_EQ(status.output, reply) << account.user;
    EXPECT_EQ(status.exitCode, 1) << account.user;
    // Turned away before the service reads a byte: the tunnel never starts.
    EXPECT_EQ(ctlAs(account, "connect", connectInput).output, reply) << account.user;
    EXPECT_EQ(ctlAs(account, "disconnect").output, reply) << account.user;
  }
  EXPECT_FALSE(std::filesystem::exists(tunnelConfigPath()));
  EXPECT_FALSE(statusOf(tunnelServiceName));

  const Account person{allowed.name, allowed.name};
  EXPECT_EQ(ctlAs(person, "status").output, "{\"tunnel\":\"off\"}\n");
  EXPECT_EQ(ctlAs(person, "connect", connectInput).output, "{\"ok\":true}\n");
  EXPECT_TRUE(tunnelBecomes("on"));

  // The group as it is at each connection decides: no new login is needed.
  ASSERT_FALSE(
      platform::runCommand("/usr/sbin/usermod", {"--append", "--groups", group, other.name}));
  EXPECT_EQ(ctlAs({other.name, other.name}, "status").output, "{\"tunnel\":\"on\"}\n");
  // Without the group, root alone may.
  ASSERT_FALSE(platform::runCommand("/usr/sbin/groupdel", {group}));
  EXPECT_EQ(ctlAs(person, "disconnect").output, refusal(allowed.name));
  EXPECT_EQ(ctl("status").output, "{\"tunnel\":\"on\"}\n");
}

TEST_F(HostileCallerTest, ThousandsOfIdleConnectionsCannotStopTheService) {
  limitDescriptors(1024);
  // A child of the test as nobody opens 1,100 connections and holds them.
  int ready[2];
  ASSERT_EQ(pipe(ready), 0);
  const pid_t flood = fork();
  if (flood == 0) {
    rlimit limit{};
    getrlimit(RLIMIT_NOFILE, &limit);
    limit.rlim_cur = limit.rlim_max;
    setrlimit(RLIMIT_NOFILE, &limit);
    if (setgroups(0, nullptr) != 0 || setresgid(65534, 65534, 65534) != 0 ||
        setresuid(65534, 65534, 65534) != 0) {
      _exit(2);
    }
    std::vector<int> held;
    const auto address = channelAddress();
    for (int i = 0; i < 1100; ++i) {
      const int fd = socket(AF_UNIX, SOCK_STREAM, 0);
      if (fd < 0 || connect(fd, reinterpret_cast<const sockaddr*>(&address), sizeof address) != 0) {
        _exit(3);
      }
      held.push_back(fd);
    }
    (void)!write(ready[1], "x", 1);
    pause();
    _exit(0);
  }
  close(ready[1]);
  char byte = 0;
  EXPECT_EQ(read(ready[0], &byte, 1), 1) << "the flood could not connect";
  close(ready[0]);

  const auto begin = Clock::now();
  EXPECT_EQ(ctl("status").output, "{\"tunnel\":\"off\"}\n");
  EXPECT_LT(Clock::now() - begin, 5s);
  EXPECT_LT(openDescriptors(), 100u);
  kill(flood, SIGKILL);
  waitpid(flood, nullptr, 0);
  EXPECT_EQ(ctl("status").output, "{\"tunnel\":\"off\"}\n");
}

TEST_F(HostileCallerTest, RunningOutOfDescriptorsIsWaitedOut) {
  // Not one descriptor to spare: every accept fails until some come free.
  limitDescriptors(openDescriptors());
  const int fd = rawDial();
  ASSERT_GE(fd, 0);
  auto reply = std::async(std::launch::async, [fd] { return rawStatus(fd, 10s); });
  EXPECT_EQ(reply.wait_for(500ms), std::future_status::timeout);
  limitDescriptors(1024);
  EXPECT_EQ(reply.get(), "{\"tunnel\":\"off\"}\n");
  EXPECT_EQ(ctl("status").output, "{\"tunnel\":\"off\"}\n");
}

long peakResidentKiB(uint32_t pid) {
  std::ifstream status("/proc/" + std::to_string(pid) + "/status");
  std::string line;
  while (std::getline(status, line)) {
    if (line.starts_with("VmHWM:")) return std::atol(line.c_str() + 6);
  }
  return -1;
}

// The most a caller can make the service hold, with the heaviest lines the channel takes in,
// from more callers than it serves at once.
TEST_F(HostileCallerTest, TheHeaviestRequestsStayWithinTheMemoryBound) {
  constexpr long boundKiB = 48 * 1024;
  const std::string nested = std::string((1 << 20) - 2, '[') + "\n";
  // Just under the line limit, nested no deeper than allowed, with the most values per byte.
  std::string flat = R"({"cmd":"status","a":[)";
  while (flat.size() < requestLineLimit - 8) flat += "[],";
  flat += "[]]}\n";
  std::vector<std::future<std::string>> replies;
  for (int i = 0; i < 40; ++i) {
    replies.push_back(std::async(std::launch::async, [&, i] {
      const int fd = rawDial();
      const std::string& line = i % 2 ? nested : flat;
      for (size_t sent = 0; fd >= 0 && sent < line.size();) {
        const ssize_t wrote = send(fd, line.data() + sent, line.size() - sent, MSG_NOSIGNAL);
        if (wrote <= 0) break;
        sent += size_t(wrote);
      }
      platform::ControlConnection connection(fd);
      connection.setDeadline(Clock::now() + 30s);
      return connection.readLine(std::string::npos).bytes;
    }));
  }
  for (int i = 0; i < 40; ++i) {
    EXPECT_EQ(replies[i].get(), i % 2 ? "{\"error\":\"format\"}\n" : "{\"tunnel\":\"off\"}\n");
  }
  const long peak = peakResidentKiB(servicePid());
  RecordProperty("service_peak_kib", std::to_string(peak));
  std::printf("service peak resident: %ld KiB\n", peak);
  EXPECT_GT(peak, 0);
  EXPECT_LT(peak, boundKiB);
}

// A developer's build: the daemon side in a folder that an ordinary account owns, installed
// from there as the client's first Connect does through pkexec.
class DevelopmentInstallTest : public KivodTest {
 protected:
  void SetUp() override {
    if (geteuid() != 0) GTEST_SKIP() << "needs root to give the build to another account";
    std::filesystem::create_directories(built());
    for (const auto& name : daemonSide) {
      std::filesystem::copy_file(std::filesystem::path(KIVOD).parent_path() / name, built() / name);
    }
    ASSERT_EQ(chown(built().c_str(), 65534, 65534), 0);
  }

  std::filesystem::path built() const { return sandbox.root() / "build"; }
  std::filesystem::path copied(const std::string& name) const {
    return sandbox.programsFolder() / name;
  }
  ChildOutput installFromBuild() { return test::runCapturing({built() / "kivod", "install"}); }

  static constexpr const char* daemonSide[] = {"kivod", "kivo-tunnel", "libtunnel.so"};
};

TEST_F(DevelopmentInstallTest, TheServicesRunACopyInRootsOwnFolder) {
  const auto installed = installFromBuild();
  ASSERT_EQ(installed.output, "{\"ok\":true}\n");
  ASSERT_TRUE(waitFor(managerRuns));
  const auto record = manager()->openService(managerServiceName).value()->record().value();
  EXPECT_EQ(platform::splitCommandLine(record.commandLine),
            (std::vector<std::string>{copied("kivod"), "manager"}));
  for (const auto& name : daemonSide) {
    struct stat info {};
    ASSERT_EQ(stat(copied(name).c_str(), &info), 0) << name;
    EXPECT_EQ(info.st_uid, 0u) << name;
    EXPECT_EQ(info.st_mode & 07777, 0755u) << name;
    EXPECT_EQ(platform::readFile(copied(name)).value(), platform::readFile(built() / name).value());
  }
  EXPECT_FALSE(checkDaemonSide(sandbox.programsFolder()));
  // A library dropped in beside them that others could change fails the check with them.
  const auto dropped = sandbox.programsFolder() / "libdropped.so";
  std::ofstream(dropped) << "not a library";
  std::filesystem::permissions(dropped, std::filesystem::perms(0666));
  const auto refused = checkDaemonSide(sandbox.programsFolder());
  ASSERT_TRUE(refused);
  EXPECT_TRUE(refused->message.starts_with(dropped.string() + " can be changed by every account"))
      << refused->message;
  std::filesystem::remove(dropped);

  // What the account puts into its own folder later never runs as root.
  std::ofstream(built() / "libtunnel.so", std::ios::trunc) << "not a library";
  EXPECT_EQ(ctl("connect", connectInput).output, "{\"ok\":true}\n");
  EXPECT_TRUE(tunnelBecomes("on"));
}

// Only the copy goes: what else is in its folder stays, and so does the folder then.
TEST_F(DevelopmentInstallTest, UninstallRemovesTheCopy) {
  ASSERT_EQ(installFromBuild().output, "{\"ok\":true}\n");
  ASSERT_TRUE(waitFor(managerRuns));
  EXPECT_EQ(kivod({"uninstall"}).output, "{\"ok\":true}\n");
  EXPECT_FALSE(std::filesystem::exists(sandbox.programsFolder()));

  ASSERT_EQ(installFromBuild().output, "{\"ok\":true}\n");
  std::ofstream(copied("notes")) << "someone's";
  EXPECT_EQ(kivod({"uninstall"}).output, "{\"ok\":true}\n");
  for (const auto& name : daemonSide) EXPECT_FALSE(std::filesystem::exists(copied(name))) << name;
  EXPECT_TRUE(std::filesystem::exists(copied("notes")));
  // The build it was copied from is not touched.
  for (const auto& name : daemonSide) EXPECT_TRUE(std::filesystem::exists(built() / name)) << name;
}

TEST_F(DevelopmentInstallTest, NothingIsCopiedWhereOthersCouldChangeItNorChanged) {
  const auto shared = sandbox.root() / "shared";
  std::filesystem::create_directories(shared);
  std::filesystem::permissions(shared, std::filesystem::perms(0777));
  setenv("KIVO_PROGRAMS_DIR", (shared / "kivo").c_str(), 1);
  const auto refused = installFromBuild();
  EXPECT_EQ(refused.exitCode, 1);
  EXPECT_EQ(refused.output, R"({"error":")" + shared.string() +
                                " can be changed by every account, not by root only: Kivo's "
                                "privileged programs run only from folders that only root can "
                                "change, such as /usr/lib/kivo.\"}\n");
  EXPECT_FALSE(std::filesystem::exists(shared / "kivo"));
  EXPECT_FALSE(statusOf(managerServiceName));
  EXPECT_FALSE(std::filesystem::exists(dataDir()));
  EXPECT_FALSE(getgrnam(sandbox.channelGroup().c_str()));
}

// Uninstall undoes what the tunnel changed with the library the services ran from, never the
// one beside the program that was run; where that library is gone it says so, and keeps the
// data folder, which holds the person's resolver file until it is back.
TEST_F(DevelopmentInstallTest, UninstallUndoesWithTheServicesLibraryOrSaysItCouldNot) {
  ASSERT_EQ(installFromBuild().output, "{\"ok\":true}\n");
  ASSERT_TRUE(waitFor(managerRuns));
  ASSERT_EQ(ctl("connect", connectInput).output, "{\"ok\":true}\n");
  ASSERT_TRUE(tunnelBecomes("on"));
  const auto uninstalled = test::runCapturing({built() / "kivod", "uninstall"});
  EXPECT_EQ(uninstalled.output, "{\"ok\":true}\n");
  EXPECT_EQ(sandbox.lockdownCalls().back(), "release");
  EXPECT_FALSE(std::filesystem::exists(dataDir()));

  ASSERT_EQ(installFromBuild().output, "{\"ok\":true}\n");
  ASSERT_TRUE(waitFor(managerRuns));
  ASSERT_EQ(ctl("connect", connectInput).output, "{\"ok\":true}\n");
  ASSERT_TRUE(tunnelBecomes("on"));
  const size_t calls = sandbox.lockdownCalls().size();
  std::filesystem::remove(copied("libtunnel.so"));
  const auto refused = test::runCapturing({built() / "kivod", "uninstall"});
  EXPECT_EQ(refused.exitCode, 1);
  EXPECT_NE(refused.output.find("could not be taken down"), std::string::npos) << refused.output;
  EXPECT_EQ(sandbox.lockdownCalls().size(), calls);
  EXPECT_TRUE(std::filesystem::exists(tunnelConfigPath()));
}

TEST_F(DevelopmentInstallTest, NeitherSideLoadsALibraryOthersCanChange) {
  ASSERT_EQ(installFromBuild().output, "{\"ok\":true}\n");
  ASSERT_TRUE(waitFor(managerRuns));
  ASSERT_EQ(ctl("connect", connectInput).output, "{\"ok\":true}\n");
  ASSERT_TRUE(tunnelBecomes("on"));
  const auto config = platform::readFile(tunnelConfigPath()).value();
  const auto recordsBefore =
      std::distance(std::filesystem::directory_iterator(sandbox.recordFolder()), {});

  // Replaced by one that every account can write.
  const auto library = copied("libtunnel.so");
  const auto replacement = sandbox.programsFolder() / ".replacement";
  std::filesystem::copy_file(library, replacement);
  std::filesystem::permissions(replacement, std::filesystem::perms(0666));
  std::filesystem::rename(replacement, library);

  // The manager refuses it for a new connection, and nothing changes...
  const auto refused = ctl("connect", connectInput);
  EXPECT_NE(refused.output.find("can be changed by"), std::string::npos) << refused.output;
  EXPECT_EQ(platform::readFile(tunnelConfigPath()).value(), config);
  // ...and the tunnel host for the tunnel it brings back: the connection stays held.
  kill(static_cast<pid_t>(statusOf(tunnelServiceName)->processId), SIGKILL);
  ASSERT_TRUE(tunnelBecomes("restoring"));
  std::this_thread::sleep_for(1500ms);
  EXPECT_EQ(ctl("status").output, "{\"tunnel\":\"restoring\"}\n");
  // The stand-in library records every tunnel it was given: none came since.
  EXPECT_EQ(std::distance(std::filesystem::directory_iterator(sandbox.recordFolder()), {}),
            recordsBefore);
}

// A stand-in of the service in the test's process, to see exactly what kivod ctl sends and
// prints.
class CtlAgainstAStandInTest : public KivodTest {
 protected:
  // Serves one connection: records the request line and answers with `reply` as it is.
  std::future<std::string> answerOnce(std::string reply) {
    return std::async(std::launch::async, [this, reply] {
      auto connection = listener->accept();
      if (!connection.ok()) return std::string();
      connection.value().setDeadline(platform::ControlConnection::Clock::now() + 20s);
      auto line = connection.value().readLine(std::string::npos).bytes;
      if (!reply.empty()) connection.value().write(reply);
      return line;
    });
  }

  void SetUp() override { listener = platform::ControlListener::create().value(); }

  std::unique_ptr<platform::ControlListener> listener;
};

TEST_F(CtlAgainstAStandInTest, SendsTheObjectReencodedAndPrintsTheReplyAsItCame) {
  auto seen = answerOnce(R"({"tunnel":"on"})");
  const auto run =
      ctl("connect", R"({ "z": 1, "cmd": "status", "A": [true, null], "b": {"y": 2, "x": "é"} })");
  EXPECT_EQ(seen.get(), R"({"A":[true,null],"b":{"x":"é","y":2},"cmd":"connect","z":1})"
                        "\n");
  EXPECT_EQ(run.output, R"({"tunnel":"on"})");
  EXPECT_EQ(run.exitCode, 0);

  // Every spelling of cmd gives way, as the service would take any of them.
  seen = answerOnce(R"({"ok":true})");
  ctl("connect", R"({"CMD":["status"],"Cmd":null,"dns":[]})");
  EXPECT_EQ(seen.get(), R"({"cmd":"connect","dns":[]})"
                        "\n");

  seen = answerOnce("{\"error\":\"x\"}\nsecond line\n");
  const auto failed = ctl("status", "ignored input");
  EXPECT_EQ(seen.get(), "{\"cmd\":\"status\"}\n");
  EXPECT_EQ(failed.output, "{\"error\":\"x\"}\n");
  EXPECT_EQ(failed.exitCode, 1);

  // Any reply holding "error" in quotes counts as a failure.
  seen = answerOnce("{\"note\":\"error\",\"tunnel\":\"on\"}\n");
  EXPECT_EQ(ctl("status").exitCode, 1);
  seen.get();

  seen = answerOnce("");
  const auto silent = ctl("status");
  seen.get();
  EXPECT_EQ(silent.output, "{\"error\":\"pipe\"}\n");
  EXPECT_EQ(silent.exitCode, 1);
}

TEST_F(CtlAgainstAStandInTest, WaitsForABusyChannelUpToFourSeconds) {
  // A listener that takes no connections; its backlog of one fills at once.
  listener.reset();
  const int busy = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
  const auto address = channelAddress();
  ASSERT_EQ(bind(busy, reinterpret_cast<const sockaddr*>(&address), sizeof address), 0);
  ASSERT_EQ(listen(busy, 0), 0);
  std::vector<int> queued;
  for (int i = 0; i < 8; ++i) {
    const int fd = socket(AF_UNIX, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
    if (connect(fd, reinterpret_cast<const sockaddr*>(&address), sizeof address) != 0) {
      close(fd);
      break;
    }
    queued.push_back(fd);
  }
  ASSERT_FALSE(queued.empty());

  auto begin = Clock::now();
  EXPECT_EQ(ctl("status").output, "{\"error\":\"no_service\"}\n");
  const auto waited = Clock::now() - begin;
  EXPECT_GE(waited, 3900ms);
  EXPECT_LT(waited, 6s);

  // Once an instance frees up within the time, the request goes through.
  auto freed = std::async(std::launch::async, [&] {
    std::this_thread::sleep_for(500ms);
    // The queued ones come first, then kivod's.
    for (size_t taken = 0; taken <= queued.size(); ++taken) {
      const int fd = accept4(busy, nullptr, nullptr, SOCK_CLOEXEC);
      if (taken == queued.size()) {
        char buffer[64];
        (void)!read(fd, buffer, sizeof buffer);
        (void)!write(fd, "{\"tunnel\":\"off\"}\n", 17);
      }
      close(fd);
    }
  });
  begin = Clock::now();
  EXPECT_EQ(ctl("status").output, "{\"tunnel\":\"off\"}\n");
  EXPECT_GE(Clock::now() - begin, 400ms);
  freed.get();
  for (int fd : queued) close(fd);
  close(busy);
}

}  // namespace
}  // namespace kivo::daemon
