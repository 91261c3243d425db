// The firewall of a connect and the teardown, on a real nftables and real routes: each test in
// a network namespace of its own, which goes with the test's process.
#include "tunnel_lib/lockdown.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <net/if.h>
#include <sched.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <thread>

#include "daemon/tunnel_config.h"
#include "daemon_support/sandbox.h"
#include "platform/file_io.h"
#include "tunnel_lib/endpoint_address.h"
#include "tunnel_lib/linux_tunnel.h"
#include "tunnel_lib/routing.h"
#include "tunnel_lib/system_command.h"
#include "tunnel_lib/wireguard_uapi.h"

namespace kivo::tunnel {
namespace {

namespace fs = std::filesystem;
using test::waitFor;
using namespace std::chrono_literals;

constexpr char key[] = "YWJjZGVmZ2hpamtsbW5vcHFyc3R1dnd4eXoxMjM0NTY=";
constexpr char peer[] = "c2VydmVyLXB1YmxpYy1rZXktb2YtdGhlLWRldnNlcnY=";

daemon::ConnectRequest request(const std::string& endpoint) {
  return {.endpoint = endpoint,
          .serverPubkey = peer,
          .address4 = "10.64.1.2",
          .address6 = "fd6b:6976:6f00::12",
          .dns = {"10.64.0.1"}};
}

std::string shell(const std::string& command) {
  std::string output;
  if (FILE* pipe = popen(command.c_str(), "r")) {
    char buffer[4096];
    size_t got;
    while ((got = fread(buffer, 1, sizeof buffer, pipe)) > 0) output.append(buffer, got);
    pclose(pipe);
  }
  return output;
}

class LockdownTest : public ::testing::Test {
 protected:
  void SetUp() override {
    if (geteuid() != 0) GTEST_SKIP() << "needs root for a network namespace";
    if (unshare(CLONE_NEWNET) != 0) GTEST_SKIP() << "no network namespace here";
    ASSERT_FALSE(runCommand(ipProgram, {"link", "set", "lo", "up"}));
    ASSERT_FALSE(platform::writePrivateFile(resolverFile, original));
    writeConfig("192.0.2.1:51820");
  }

  void writeConfig(const std::string& endpoint) {
    ASSERT_FALSE(platform::writePrivateFile(config, daemon::tunnelConfig(request(endpoint), key)));
  }

  std::shared_ptr<NameServers> nameServers() {
    return std::make_shared<NameServers>(resolverFile, names().resolverBackup, busctlResolved());
  }

  TunnelNames names() const { return TunnelNames::forConfig(config); }

  std::string configText() const { return platform::readFile(config).value(); }

  // What a tunnel leaves when it and its guardian die: its interface (a stand-in for the
  // device's), addresses, routes, rules, name servers and the device's control socket.
  void leaveATunnelBehind() {
    const auto tunnel = names();
    ASSERT_FALSE(
        runCommand(ipProgram, {"tuntap", "add", "dev", tunnel.interfaceName, "mode", "tun"}));
    ASSERT_FALSE(addRouting(tunnel, parseTunnelConfig(platform::readFile(config).value()).value()));
    ASSERT_FALSE(nameServers()->apply(tunnel.interfaceName, {"10.64.0.1"}));
    fs::create_directories(uapiSocketPath(tunnel.interfaceName).parent_path());
    const int fd = socket(AF_UNIX, SOCK_STREAM, 0);
    sockaddr_un address{.sun_family = AF_UNIX, .sun_path = {}};
    uapiSocketPath(tunnel.interfaceName)
        .string()
        .copy(address.sun_path, sizeof address.sun_path - 1);
    ASSERT_EQ(bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address), 0);
    close(fd);
  }

  test::Sandbox sandbox;
  fs::path config = sandbox.root() / "kivo.conf";
  fs::path resolverFile = sandbox.root() / "resolv.conf";
  const std::string original = "nameserver 192.168.1.1\n";
};

TEST_F(LockdownTest, TeardownWithoutALiveProcessLeavesTheMachineAsBefore) {
  const std::string before =
      shell("ip rule; ip -6 rule; ip route show table all; nft list ruleset");
  {
    Lockdown held(config, nameServers());
    ASSERT_FALSE(held.hold(configText(), true));
    leaveATunnelBehind();
    // The holder dies with everything up.
  }
  const auto tunnel = names();
  ASSERT_TRUE(killSwitchPresent(tunnel.interfaceName));
  ASSERT_TRUE(fs::exists(tunnel.endpointFile));

  for (int run = 0; run < 2; ++run) {
    const auto error = Lockdown(config, nameServers()).release();
    EXPECT_FALSE(error) << error->message;
    EXPECT_FALSE(killSwitchPresent(tunnel.interfaceName));
    EXPECT_EQ(if_nametoindex(tunnel.interfaceName.c_str()), 0u);
    EXPECT_EQ(platform::readFile(resolverFile).value(), original);
    EXPECT_FALSE(fs::exists(tunnel.resolverBackup));
    EXPECT_FALSE(fs::exists(tunnel.endpointFile));
    EXPECT_FALSE(fs::exists(uapiSocketPath(tunnel.interfaceName)));
    EXPECT_EQ(shell("ip rule; ip -6 rule; ip route show table all; nft list ruleset"), before);
  }
}

TEST_F(LockdownTest, AHeldFirewallComesBackAndSoDoTheTunnelsNameServers) {
  Lockdown held(config, nameServers());
  ASSERT_FALSE(held.hold(configText(), true));
  const auto tunnel = names();
  leaveATunnelBehind();

  ASSERT_FALSE(runCommand(nftProgram, {"flush", "ruleset"}));
  EXPECT_TRUE(waitFor([&] { return killSwitchPresent(tunnel.interfaceName); }, 5s));

  // Another program's file while the tunnel runs: ours again, and theirs is what comes back.
  // A writer at work is waited for, whatever else changes in the folder meanwhile.
  const int writer = open(resolverFile.c_str(), O_WRONLY | O_TRUNC | O_CLOEXEC);
  ASSERT_GE(writer, 0);
  ASSERT_EQ(write(writer, "nameserver 192.1", 16), 16);
  ASSERT_FALSE(platform::writePrivateFile(sandbox.root() / "hosts", "127.0.0.1 localhost\n"));
  std::this_thread::sleep_for(300ms);
  EXPECT_EQ(platform::readFile(resolverFile).value(), "nameserver 192.1");
  ASSERT_EQ(write(writer, "68.9.9\n", 7), 7);
  close(writer);
  EXPECT_TRUE(waitFor([&] { return nameServers()->file().ours(); }, 5s));

  ASSERT_FALSE(held.release());
  EXPECT_FALSE(killSwitchPresent(tunnel.interfaceName));
  EXPECT_EQ(platform::readFile(resolverFile).value(), "nameserver 192.168.9.9\n");
  // Released, nothing puts it back any more.
  ASSERT_FALSE(
      runCommand(nftProgram, {"-f", "-"}, "add table inet " + tunnel.interfaceName + "\n"));
  ASSERT_FALSE(runCommand(nftProgram, {"flush", "ruleset"}));
  std::this_thread::sleep_for(300ms);
  EXPECT_FALSE(killSwitchPresent(tunnel.interfaceName));
}

TEST_F(LockdownTest, ANewEndpointReplacesTheOldAndAFailedLookupKeepsTheFirewall) {
  Lockdown held(config, nameServers());
  ASSERT_FALSE(held.hold(configText(), true));
  const auto tunnel = names();
  const auto table = [&] { return shell("nft list table inet " + tunnel.interfaceName); };
  EXPECT_NE(table().find("192.0.2.1"), std::string::npos) << table();

  writeConfig("192.0.2.2:51821");
  ASSERT_FALSE(held.hold(configText(), true));
  EXPECT_EQ(table().find("192.0.2.1"), std::string::npos) << table();
  EXPECT_NE(table().find("ip daddr 192.0.2.2 udp dport 51821"), std::string::npos) << table();
  EXPECT_EQ(shell("nft list tables").find('\n'), shell("nft list tables").rfind('\n'));

  // Nothing but the tunnel may look a name up now: a name never let out cannot be held...
  writeConfig("wg.kivo.example:51820");
  EXPECT_TRUE(held.hold(configText(), true));
  EXPECT_NE(table().find("192.0.2.2"), std::string::npos) << "the earlier firewall stands";
  // ...while a name let out before serves with the address it had then.
  ASSERT_FALSE(rememberEndpoint(tunnel.endpointFile, "wg.kivo.example", "192.0.2.7"));
  ASSERT_FALSE(held.hold(configText(), true));
  EXPECT_NE(table().find("ip daddr 192.0.2.7 udp dport 51820"), std::string::npos) << table();
  ASSERT_FALSE(held.release());
}

// Taken up again (a restarted manager), the hold keeps the address that the running tunnel
// uses, even where a lookup would now answer another.
TEST_F(LockdownTest, AHoldTakenUpAgainKeepsTheAddressLetOut) {
  Lockdown held(config, nameServers());
  const auto tunnel = names();
  const auto table = [&] { return shell("nft list table inet " + tunnel.interfaceName); };
  ASSERT_FALSE(rememberEndpoint(tunnel.endpointFile, "192.0.2.1", "192.0.2.9"));
  ASSERT_FALSE(held.hold(configText(), false));
  EXPECT_NE(table().find("ip daddr 192.0.2.9 udp dport 51820"), std::string::npos) << table();
  ASSERT_FALSE(held.hold(configText(), true));
  EXPECT_NE(table().find("ip daddr 192.0.2.1 udp dport 51820"), std::string::npos) << table();
  // With nothing let out before, the lookup is the only way to an address.
  fs::remove(tunnel.endpointFile);
  writeConfig("192.0.2.3:51820");
  ASSERT_FALSE(held.hold(configText(), false));
  EXPECT_NE(table().find("ip daddr 192.0.2.3 udp dport 51820"), std::string::npos) << table();
  ASSERT_FALSE(held.release());
}

TEST_F(LockdownTest, EveryShapeOfTunnelLoadsIntoNftables) {
  const KillSwitchRules shapes[] = {
      {.interfaceName = "kivotest0",
       .endpointAddress = "192.0.2.1",
       .endpointPort = 51820,
       .mark = 0x6b76,
       .address4 = "10.64.1.2",
       .address6 = "fd6b::12"},
      {.interfaceName = "kivotest0",
       .endpointAddress = "2001:db8::1",
       .endpointPort = 1,
       .mark = 0x6b76,
       .address4 = "10.64.1.2",
       .address6 = ""},
  };
  for (const auto& rules : shapes) {
    const auto error = applyKillSwitch(rules);
    EXPECT_FALSE(error) << error->message << "\n" << rules.nftScript();
    const std::string listed = shell("nft list table inet kivotest0");
    for (const char* chain : {"chain output", "chain forward", "chain prerouting"}) {
      EXPECT_NE(listed.find(chain), std::string::npos) << chain;
    }
  }
  EXPECT_FALSE(removeKillSwitch("kivotest0"));
  EXPECT_FALSE(removeKillSwitch("kivotest0"));
}

}  // namespace
}  // namespace kivo::tunnel
