/*
 * Drives a `Connection` through connect, status and disconnect in a sandbox and checks what is
 * left behind: the configuration and intent files, the installed service, its process and the log
 * of firewall calls. A connect ends in a separate process that records the configuration it was
 * started with under its process id, where the tests read it back. Connect may return while that
 * process still starts, so the tests poll for a state before they look at the process. `connect`
 * and `disconnect` return an error or nothing, so `ASSERT_FALSE` on them means success. The
 * variables that delay or refuse something must be set before the call they are meant for.
 */
#include "daemon/connection.h"

#include <gtest/gtest.h>
#include <signal.h>
#include <stdlib.h>
#include <sys/stat.h>

#include <future>
#include <thread>

#include "common/base64.h"
#include "daemon/device_key.h"
#include "daemon/tunnel_control.h"
#include "daemon/tunnel_config.h"
#include "daemon_support/child_process.h"
#include "daemon_support/sandbox.h"
#include "platform/command_line.h"
#include "platform/file_io.h"

namespace kivo::daemon {
namespace {

using test::waitFor;
using namespace std::chrono_literals;

const std::string serverKey = "yAnz5TF+lXXJte14tji3zlMNq+hd2rYUIgJBgB3fBmk=";
// Passed as `privateKey` where a test wants connect to use this key and not the device key.
const std::string givenKey = "0Kj8bT8V5XYtHsVQeOSZ8oJ2mVXx6i7Zx8YhIhQHvWw=";

// A request that connect accepts. `privateKey` is left unset, so the device key is used. Tests
// pass another `address4` to make two configurations differ.
ConnectRequest request(const std::string& address4 = "10.64.12.7") {
  return {.endpoint = "nyc-1.kivo.example:51820",
          .serverPubkey = serverKey,
          .address4 = address4,
          .address6 = "fd00:6b69:766f::c07",
          .dns = {"10.64.0.1", "fd00:6b69:766f::1"}};
}

// The tunnel stand-in runs as a real service process through kivo-tunnel, in a sandbox.
class TunnelControlTest : public ::testing::Test {
 protected:
  // The environment belongs to the whole process and a failed `ASSERT` leaves a test early, before
  // its own `unsetenv`. Clearing the variables here keeps them from the next test.
  void TearDown() override {
    unsetenv("KIVO_TUNNEL_START_DELAY_MS");
    unsetenv("KIVO_TUNNEL_STOP_DELAY_MS");
    unsetenv("KIVO_TUNNEL_REFUSE_HOLD");
  }

  // Opens a service manager at each call, so that what a test sees does not come through
  // `connection`.
  static std::unique_ptr<platform::ServiceManager> manager() {
    return platform::openServiceManager().value();
  }

  // A failed status gives its error message as the state, so it appears in the failed comparison.
  std::string state() {
    const auto status = connection.status();
    return status.ok() ? status.value() : status.error().message;
  }

  // Empty both when the service does not exist and when its status cannot be read.
  static std::optional<platform::ServiceStatus> tunnelStatus() {
    auto service = manager()->openService(tunnelServiceName);
    if (!service.ok()) return std::nullopt;
    auto status = service.value()->status();
    return status.ok() ? std::optional(status.value()) : std::nullopt;
  }

  // 0 when there is no status to read. Wait for "on" before passing the result to `kill`, where 0
  // would mean the test's whole process group.
  static pid_t tunnelProcess() {
    const auto status = tunnelStatus();
    return status ? static_cast<pid_t>(status->processId) : 0;
  }

  static std::string configText() {
    auto text = platform::readFile(tunnelConfigPath());
    return text.ok() ? text.value() : "";
  }

  // The configuration the tunnel process was started with.
  std::string recorded(pid_t process) const {
    // The file is named after the process id, so the record of a replaced tunnel is not taken for
    // that of its successor.
    auto text = platform::readFile(sandbox.recordFolder() / (std::to_string(process) + ".conf"));
    return text.ok() ? text.value() : "";
  }


  // Looks at the state every 20 ms, so a state that passes faster can be missed; tests that look
  // for a passing state lengthen it with a delay.
  bool becomes(const std::string& wanted, std::chrono::milliseconds limit = 10s) {
    return waitFor([&] { return state() == wanted; }, limit);
  }

  // Must stay before `connection`: the sandbox sets the environment first, and since members are
  // destroyed in reverse order, the connection is gone before the sandbox kills the services and
  // removes the folder.
  test::Sandbox sandbox;
  Connection connection;
};

TEST_F(TunnelControlTest, ConnectsReplacesAndDisconnects) {
  EXPECT_EQ(state(), "off");
  const auto key = deviceKey();
  ASSERT_TRUE(key.ok()) << key.error().message;

  // Without a private key the device key goes into the configuration.
  ASSERT_FALSE(connection.connect(request())) << "connect failed";
  // The configuration holds the key as base64, while `deviceKey()` gives the raw bytes.
  const std::string firstConfig = tunnelConfig(request(), common::base64Encode(key.value()));
  EXPECT_EQ(configText(), firstConfig);
  struct stat info {};
  ASSERT_EQ(stat(tunnelConfigPath().c_str(), &info), 0);
  // The file holds a private key, so nobody but its owner may read it.
  EXPECT_EQ(info.st_mode & 0777, 0600u);

  ASSERT_TRUE(becomes("on"));
  const pid_t first = tunnelProcess();
  EXPECT_EQ(recorded(first), firstConfig);

  auto service = manager()->openService(tunnelServiceName);
  ASSERT_TRUE(service.ok());
  const auto record = service.value()->record().value();
  EXPECT_EQ(record.displayName, "Kivo tunnel");
  EXPECT_EQ(record.description, "Carries this PC's traffic through Kivo.");
  EXPECT_EQ(record.startType, platform::StartType::demand);
  EXPECT_EQ(record.dependencies, (std::vector<std::string>{"Nsi", "TcpIp"}));
  EXPECT_EQ(record.sidType, platform::SidType::unrestricted);
  // Compares the arguments after splitting, so the test does not depend on how the command line is
  // quoted.
  EXPECT_EQ(platform::splitCommandLine(record.commandLine),
            (std::vector<std::string>{(exeDir() / "kivo-tunnel").string(), "/service",
                                      (sandbox.programData() / "Kivo" / "kivo.conf").string()}));

  // Connecting again replaces the running tunnel; a given private key is used as it is.
  auto second = request("10.64.99.1");
  // An empty `address6` is allowed and asks for a tunnel with IPv4 alone.
  second.address6 = "";
  second.privateKey = givenKey;
  ASSERT_FALSE(connection.connect(second));
  const std::string secondConfig = tunnelConfig(second, givenKey);
  EXPECT_EQ(configText(), secondConfig);
  EXPECT_NE(secondConfig.find("Address = 10.64.99.1/32\r\n"), std::string::npos);
  // The old service reported stopped before the new one was made; its process ends right
  // after that report, which a loaded machine may not have run yet.
  EXPECT_TRUE(waitFor([&] { return test::processEnded(first); }, 2s))
      << "the old tunnel was stopped before the new one";
  ASSERT_TRUE(becomes("on"));
  const pid_t replacement = tunnelProcess();
  EXPECT_NE(replacement, first);
  EXPECT_EQ(recorded(replacement), secondConfig);

  // Disconnect returns after the service and the configuration are gone, so these are checked at
  // once. The process may end a little later and is waited for.
  ASSERT_FALSE(connection.disconnect());
  EXPECT_EQ(state(), "off");
  EXPECT_FALSE(manager()->openService(tunnelServiceName).ok());
  EXPECT_FALSE(std::filesystem::exists(tunnelConfigPath()));
  EXPECT_TRUE(waitFor([&] { return test::processEnded(replacement); }, 5s));
}

TEST_F(TunnelControlTest, DisconnectWithoutATunnelSucceeds) {
  EXPECT_FALSE(connection.disconnect());
  EXPECT_EQ(state(), "off");
}

TEST_F(TunnelControlTest, ABrokenRuleChangesNothing) {
  ASSERT_FALSE(connection.connect(request()));
  ASSERT_TRUE(becomes("on"));
  const pid_t running = tunnelProcess();
  const std::string config = configText();

  // Both the DNS list and the endpoint are changed, and the error names the endpoint. The tunnel
  // that runs must not notice the attempt.
  auto broken = request("10.64.0.1");
  broken.dns = {};
  broken.endpoint = "Upper:1";
  const auto error = connection.connect(broken);
  ASSERT_TRUE(error);
  EXPECT_EQ(error->message, "bad endpoint");
  EXPECT_EQ(tunnelProcess(), running);
  EXPECT_EQ(configText(), config);
  EXPECT_EQ(state(), "on");
}

TEST_F(TunnelControlTest, WithoutTheDataFolderAGivenKeyCannotBeWritten) {
  // With a given key connect does not need the device key, and it is the device key's path that
  // makes the `Kivo` folder. The sandbox makes just the folder above it, so writing `kivo.conf`
  // fails, and no service is left installed.
  auto given = request();
  given.privateKey = givenKey;
  const auto error = connection.connect(given);
  ASSERT_TRUE(error);
  EXPECT_NE(error->message.find("kivo.conf"), std::string::npos) << error->message;
  EXPECT_FALSE(manager()->openService(tunnelServiceName).ok());
}

TEST_F(TunnelControlTest, ReportsTheStatesOfAStartingAndStoppingTunnel) {
  // 700 ms leaves many 20 ms polls in which "starting" and "stopping" can be seen.
  setenv("KIVO_TUNNEL_START_DELAY_MS", "700", 1);
  setenv("KIVO_TUNNEL_STOP_DELAY_MS", "700", 1);
  ASSERT_FALSE(connection.connect(request()));
  EXPECT_EQ(state(), "starting");
  ASSERT_TRUE(becomes("on"));

  // Disconnect blocks until the tunnel has stopped, so it runs on another thread while this one
  // watches for "stopping".
  auto disconnecting = std::async(std::launch::async, [&] { return connection.disconnect(); });
  EXPECT_TRUE(becomes("stopping", 5s));
  EXPECT_FALSE(disconnecting.get());
  EXPECT_EQ(state(), "off");

  // A tunnel that ended by itself is held, never "off", until something brings it back; a
  // connect replaces it.
  unsetenv("KIVO_TUNNEL_START_DELAY_MS");
  unsetenv("KIVO_TUNNEL_STOP_DELAY_MS");
  ASSERT_FALSE(connection.connect(request()));
  ASSERT_TRUE(becomes("on"));
  // SIGKILL leaves the process no chance to report a stop. The service stays installed, which sets
  // this state apart from "off" after a disconnect.
  kill(tunnelProcess(), SIGKILL);
  ASSERT_TRUE(becomes("restoring"));
  EXPECT_TRUE(manager()->openService(tunnelServiceName).ok());
  ASSERT_FALSE(connection.connect(request()));
  EXPECT_TRUE(becomes("on"));
}

// What the tunnel would refuse is refused before anything changes: the files, the firewall and
// the running tunnel stay as they were.
TEST_F(TunnelControlTest, ARequestTheTunnelWouldRefuseChangesNothing) {
  ASSERT_FALSE(connection.connect(request()));
  ASSERT_TRUE(becomes("on"));
  const pid_t running = tunnelProcess();
  const std::string config = configText();
  const auto intent = platform::readFile(intentPath()).value();
  const auto calls = sandbox.lockdownCalls();

  struct Case {
    std::string endpoint, address6;
    std::vector<std::string> dns;
    std::string word;
  };
  // Each row spoils one field, so the word in the error can be tied to it: an address with a zone
  // (`%lo`, `%eth0`), or a port with a leading zero, above 65535 or equal to 0.
  const Case cases[] = {
      {"nyc-1.kivo.example:51820", "", {"fe80::1%lo"}, "bad dns"},
      {"nyc-1.kivo.example:051820", "", {"10.64.0.1"}, "bad endpoint"},
      {"nyc-1.kivo.example:99999", "", {"10.64.0.1"}, "bad endpoint"},
      {"nyc-1.kivo.example:0", "", {"10.64.0.1"}, "bad endpoint"},
      {"nyc-1.kivo.example:51820", "fd00::7%eth0", {"10.64.0.1"}, "bad address6"},
  };
  for (const auto& refused : cases) {
    auto asked = request();
    asked.endpoint = refused.endpoint;
    asked.address6 = refused.address6;
    asked.dns = refused.dns;
    const auto error = connection.connect(asked);
    ASSERT_TRUE(error) << refused.endpoint;
    EXPECT_EQ(error->message, refused.word) << refused.endpoint;
  }
  // Compared once after the five refusals, so a change made by any of them shows here.
  EXPECT_EQ(tunnelProcess(), running);
  EXPECT_EQ(configText(), config);
  EXPECT_EQ(platform::readFile(intentPath()).value(), intent);
  EXPECT_EQ(sandbox.lockdownCalls(), calls);
  EXPECT_EQ(state(), "on");
}

// The firewall is moved before the file names the new place, and a hold that fails leaves
// both as they were.
TEST_F(TunnelControlTest, TheFirewallHoldsBeforeTheFileIsWritten) {
  ASSERT_FALSE(connection.connect(request()));
  ASSERT_TRUE(becomes("on"));
  // The firewall was asked to hold with the same configuration that the file now has.
  EXPECT_EQ(platform::readFile(sandbox.recordFolder() / "lockdown.conf").value(), configText());
  EXPECT_EQ(sandbox.lockdownCalls(), std::vector<std::string>{"hold"});
  const pid_t running = tunnelProcess();
  const std::string config = configText();

  setenv("KIVO_TUNNEL_REFUSE_HOLD", "1", 1);
  const auto refused = connection.connect(request("10.64.0.99"));
  unsetenv("KIVO_TUNNEL_REFUSE_HOLD");
  ASSERT_TRUE(refused);
  EXPECT_EQ(refused->message, "the firewall was refused");
  EXPECT_EQ(configText(), config);
  // The new text would go to a `.new` file beside the old one; a refused hold must leave none
  // behind.
  EXPECT_FALSE(std::filesystem::exists(tunnelConfigPath().string() + ".new"));
  EXPECT_EQ(tunnelProcess(), running);
  EXPECT_EQ(state(), "on");
  ASSERT_FALSE(connection.disconnect());
  // The refused hold is not in the log, so the calls are the first connect's hold and this
  // release.
  EXPECT_EQ(sandbox.lockdownCalls(), (std::vector<std::string>{"hold", "release"}));
  EXPECT_FALSE(std::filesystem::exists(intentPath()));
}

TEST_F(TunnelControlTest, ConnectWhileTheTunnelStillStartsReplacesIt) {
  setenv("KIVO_TUNNEL_START_DELAY_MS", "700", 1);
  ASSERT_FALSE(connection.connect(request()));
  ASSERT_EQ(state(), "starting");
  const pid_t starting = tunnelProcess();

  ASSERT_FALSE(connection.connect(request("10.64.0.77")));
  // Checked without waiting: the second connect may not return while the process that was still
  // starting lives.
  EXPECT_TRUE(test::processEnded(starting));
  ASSERT_TRUE(becomes("on"));
  EXPECT_EQ(recorded(tunnelProcess()), configText());
}

TEST_F(TunnelControlTest, OverlappingChangesRunOneAfterAnother) {
  // With the key made beforehand, the four connects do not also compete to make it.
  ASSERT_TRUE(deviceKey().ok());
  std::vector<std::future<MaybeError>> changes;
  for (int i = 1; i <= 4; ++i) {
    // `i` is captured by value because the loop changes it while the threads run.
    changes.push_back(std::async(std::launch::async,
                                 [&, i] { return connection.connect(request("10.64.0." + std::to_string(i))); }));
  }
  for (auto& change : changes) {
    const auto error = change.get();
    EXPECT_FALSE(error) << error->message;
  }
  ASSERT_TRUE(becomes("on"));
  // Which connect ran last is not fixed, so no address is expected. What counts is that the
  // running tunnel and the file belong to the same request.
  EXPECT_EQ(recorded(tunnelProcess()), configText());
}

}  // namespace
}  // namespace kivo::daemon
