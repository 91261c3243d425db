// The firewall of a connect and the teardown, on a real nftables and real routes: each test in
// a network namespace of its own, which goes with the test's process.
#include "tunnel_lib/lockdown.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <linux/if_tun.h>
#include <net/if.h>
#include <poll.h>
#include <sched.h>
#include <sys/ioctl.h>
#include <sys/mount.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <cstring>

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
          .dns = {"10.64.0.1", "fd6b:6976:6f00::1"}};
}

// Gives standard output only; the exit status is dropped, so a failed command shows up as missing
// text.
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

// The table as the kernel lists it now, through `nft` (another program than the keeper's when
// that one is made to fail); empty when there is none.
std::string listedTable(const std::string& name, const std::string& nft = "nft") {
  return shell(nft + " list table inet " + name + " 2>/dev/null");
}

// The handle of the last rule of a chain: in the output chain, the refusal of all the rest.
std::string lastRuleHandle(const std::string& table, const std::string& chain) {
  const std::string listed = shell("nft -a list chain inet " + table + " " + chain);
  const size_t at = listed.rfind("# handle ");
  return at == std::string::npos ? "" : std::to_string(std::stoi(listed.substr(at + 9)));
}

class LockdownTest : public ::testing::Test {
 protected:
  void SetUp() override {
    if (geteuid() != 0) GTEST_SKIP() << "needs root for a network namespace";
    // Programs started from here on inherit the new namespace, so `ip` and `nft` act on it and not
    // on the machine's own network.
    if (unshare(CLONE_NEWNET) != 0) GTEST_SKIP() << "no network namespace here";
    // A new namespace starts with its loopback interface down. The commands here return an error
    // or nothing, so `ASSERT_FALSE` means success.
    ASSERT_FALSE(runCommand(ipProgram, {"link", "set", "lo", "up"}));
    ASSERT_FALSE(platform::writePrivateFile(resolverFile, original));
    writeConfig("192.0.2.1:51820");
  }

  void writeConfig(const std::string& endpoint) {
    ASSERT_FALSE(platform::writePrivateFile(config, daemon::tunnelConfig(request(endpoint), key)));
  }

  // Each call makes a new object on the same resolver file and backup, so one that never applied
  // anything can be asked to restore what another changed.
  std::shared_ptr<NameServers> nameServers() {
    return std::make_shared<NameServers>(resolverFile, names().resolverBackup, busctlResolved());
  }

  // The path stays the same when `writeConfig` changes the contents, so names taken once in a test
  // still fit afterwards.
  TunnelNames names() const { return TunnelNames::forConfig(config); }

  std::string configText() const { return platform::readFile(config).value(); }

  // What a tunnel leaves when it and its guardian die: its interface (a stand-in for the
  // device's), addresses, routes, rules, name servers and the device's control socket.
  void leaveATunnelBehind() {
    const auto tunnel = names();
    ASSERT_FALSE(
        runCommand(ipProgram, {"tuntap", "add", "dev", tunnel.interfaceName, "mode", "tun"}));
    ASSERT_FALSE(
        addRouting(tunnel, common::parseTunnelConfig(platform::readFile(config).value()).value()));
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

  // Declared first because the paths below are built from its root while the fixture is
  // constructed.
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
  // The keeper has looked at its own resolver file once it was quiet: a writer that opens the
  // file while that look runs loses its writes to the file the look replaces.
  EXPECT_TRUE(waitFor([&] { return nameServers()->file().ours(); }, 5s));
  std::this_thread::sleep_for(500ms);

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

// Whatever changes our table while it is held, the keeper puts it back as it was written,
// not only when the table is gone.
TEST_F(LockdownTest, EveryChangeToTheHeldTableIsUndone) {
  Lockdown held(config, nameServers());
  ASSERT_FALSE(held.hold(configText(), true));
  const std::string table = names().interfaceName;
  const std::string asWritten = listedTable(table);
  ASSERT_NE(asWritten.find("chain output"), std::string::npos) << asWritten;

  const struct {
    const char* what;
    std::string (*command)(const std::string& table);
  } tamperings[] = {
      {"the output chain deleted",
       [](const std::string& t) { return "delete chain inet " + t + " output"; }},
      {"the last rule deleted",
       [](const std::string& t) {
         return "delete rule inet " + t + " output handle " + lastRuleHandle(t, "output");
       }},
      {"the forward chain flushed",
       [](const std::string& t) { return "flush chain inet " + t + " forward"; }},
      {"an accept rule put first",
       [](const std::string& t) { return "insert rule inet " + t + " output accept"; }},
      {"the table deleted", [](const std::string& t) { return "delete table inet " + t; }},
  };
  for (const auto& tampering : tamperings) {
    SCOPED_TRACE(tampering.what);
    const auto error = runCommand(nftProgram, {"-f", "-"}, tampering.command(table) + "\n");
    ASSERT_FALSE(error) << error->message;
    EXPECT_TRUE(waitFor([&] { return listedTable(table) == asWritten; }, 5s)) << listedTable(table);
  }
  ASSERT_FALSE(held.release());
}

// A write that fails is tried again until it holds, though nothing announces that it could
// now succeed: here nft itself fails for a while (in a mount namespace of the test's own).
TEST_F(LockdownTest, AFailedRepairIsTriedAgainUntilItHolds) {
  ASSERT_EQ(unshare(CLONE_NEWNS), 0) << std::strerror(errno);
  ASSERT_EQ(mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr), 0) << std::strerror(errno);
  Lockdown held(config, nameServers());
  ASSERT_FALSE(held.hold(configText(), true));
  const std::string table = names().interfaceName;
  const std::string asWritten = listedTable(table);

  // The real nft stays at hand under another name; the one the keeper runs fails.
  const std::string realNft = (sandbox.root() / "nft").string();
  ASSERT_FALSE(platform::writePrivateFile(realNft, ""));
  ASSERT_EQ(mount(nftProgram, realNft.c_str(), nullptr, MS_BIND, nullptr), 0);
  ASSERT_EQ(mount("/bin/false", nftProgram, nullptr, MS_BIND, nullptr), 0);
  // Also when the test fails: the next one in this process finds nft where it was.
  struct Unmount {
    std::string realNft;
    ~Unmount() {
      umount2(nftProgram, MNT_DETACH);
      umount2(realNft.c_str(), MNT_DETACH);
    }
  } unmount{realNft};

  ASSERT_FALSE(runCommand(realNft, {"delete", "chain", "inet", table, "output"}));
  std::this_thread::sleep_for(2500ms);
  ASSERT_NE(listedTable(table, realNft), asWritten) << "with nft failing, nothing put it back";

  umount2(nftProgram, MNT_DETACH);
  EXPECT_TRUE(waitFor([&] { return listedTable(table, realNft) == asWritten; }, 5s))
      << listedTable(table, realNft);
  ASSERT_FALSE(held.release());
}

sockaddr_storage socketAddress(const std::string& text, uint16_t port, socklen_t& length) {
  sockaddr_storage storage{};
  if (text.find(':') != std::string::npos) {
    auto* address = reinterpret_cast<sockaddr_in6*>(&storage);
    address->sin6_family = AF_INET6;
    address->sin6_port = htons(port);
    inet_pton(AF_INET6, text.c_str(), &address->sin6_addr);
    length = sizeof *address;
  } else {
    auto* address = reinterpret_cast<sockaddr_in*>(&storage);
    address->sin_family = AF_INET;
    address->sin_port = htons(port);
    inet_pton(AF_INET, text.c_str(), &address->sin_addr);
    length = sizeof *address;
  }
  return storage;
}

// A tun device of the test's own: what the system sends through it, the test reads.
int openTun(const std::string& name) {
  const int fd = open("/dev/net/tun", O_RDWR | O_NONBLOCK | O_CLOEXEC);
  if (fd < 0) return -1;
  ifreq request{};
  request.ifr_flags = IFF_TUN | IFF_NO_PI;
  name.copy(request.ifr_name, IFNAMSIZ - 1);
  if (ioctl(fd, TUNSETIFF, &request) != 0) {
    close(fd);
    return -1;
  }
  return fd;
}

// Whether a packet of `protocol` to `address` and `port` comes out of the tun device within
// half a second.
bool cameOut(int tun, int protocol, const std::string& address, uint16_t port) {
  const bool v6 = address.find(':') != std::string::npos;
  unsigned char wanted[16];
  inet_pton(v6 ? AF_INET6 : AF_INET, address.c_str(), wanted);
  const auto end = std::chrono::steady_clock::now() + 500ms;
  while (std::chrono::steady_clock::now() < end) {
    pollfd entry{tun, POLLIN, 0};
    if (poll(&entry, 1, 50) != 1) continue;
    unsigned char packet[2048];
    const ssize_t length = read(tun, packet, sizeof packet);
    if (length < 1) continue;
    const bool isV6 = packet[0] >> 4 == 6;
    if (isV6 != v6) continue;
    const size_t header = v6 ? 40 : (packet[0] & 0x0f) * 4u;
    if (static_cast<size_t>(length) < header + 4) continue;
    const int carried = v6 ? packet[6] : packet[9];
    const unsigned char* target = packet + (v6 ? 24 : 16);
    const uint16_t toPort = static_cast<uint16_t>(packet[header + 2] << 8 | packet[header + 3]);
    if (carried == protocol && std::memcmp(target, wanted, v6 ? 16 : 4) == 0 && toPort == port) {
      return true;
    }
  }
  return false;
}

// A name query of each kind, sent by the system's routes or out of one link, and whether
// it leaves: only to the tunnel's own servers, only through the tunnel; the local stub
// resolver still answers on loopback, and the tunnel carries everything else.
TEST_F(LockdownTest, NameQueriesLeaveOnlyToTheTunnelsServersThroughTheTunnel) {
  const std::string tunnel = names().interfaceName;
  const int tunnelDevice = openTun(tunnel);
  const int localDevice = openTun("lan0");
  ASSERT_GE(tunnelDevice, 0);
  ASSERT_GE(localDevice, 0);
  const std::string setup =
      "ip link set lan0 up && ip addr add 192.168.1.2/24 dev lan0 && "
      "ip link set $T up && ip addr add 10.64.1.2/32 dev $T && "
      "ip addr add fd6b:6976:6f00::12/128 dev $T nodad && "
      "ip route add default dev $T && ip -6 route add default dev $T && echo ok";
  ASSERT_EQ(shell("T=" + tunnel + "; " + setup), "ok\n");
  const int stub = socket(AF_INET, SOCK_DGRAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
  socklen_t stubLength = 0;
  const sockaddr_storage stubAddress = socketAddress("127.0.0.53", 53, stubLength);
  ASSERT_EQ(bind(stub, reinterpret_cast<const sockaddr*>(&stubAddress), stubLength), 0);

  Lockdown held(config, nameServers());
  ASSERT_FALSE(held.hold(configText(), true));

  // Where the query would leave: by the tunnel's routes, out of the local link, or to loopback.
  enum class Via { tunnel, local, loopback };
  const struct {
    const char* what;
    int type;
    const char* address;
    uint16_t port;
    Via via;
    bool leaves;
  } queries[] = {
      {"to the tunnel's server", SOCK_DGRAM, "10.64.0.1", 53, Via::tunnel, true},
      {"to the tunnel's server over TCP", SOCK_STREAM, "10.64.0.1", 53, Via::tunnel, true},
      {"to the tunnel's server over TLS", SOCK_STREAM, "10.64.0.1", 853, Via::tunnel, true},
      {"to the tunnel's IPv6 server", SOCK_DGRAM, "fd6b:6976:6f00::1", 53, Via::tunnel, true},
      {"to the local stub resolver", SOCK_DGRAM, "127.0.0.53", 53, Via::loopback, true},
      {"not a query, to anywhere through the tunnel", SOCK_DGRAM, "9.9.9.9", 443, Via::tunnel,
       true},
      {"to another server through the tunnel", SOCK_DGRAM, "9.9.9.9", 53, Via::tunnel, false},
      {"to another server through the tunnel over TCP", SOCK_STREAM, "9.9.9.9", 53, Via::tunnel,
       false},
      {"to another server through the tunnel over TLS", SOCK_STREAM, "9.9.9.9", 853, Via::tunnel,
       false},
      {"to another IPv6 server through the tunnel", SOCK_DGRAM, "2001:db8::53", 53, Via::tunnel,
       false},
      {"to the local network's server", SOCK_DGRAM, "192.168.1.1", 53, Via::local, false},
      {"to the local network's server over TLS", SOCK_STREAM, "192.168.1.1", 853, Via::local,
       false},
      {"to the tunnel's server out of the local link", SOCK_DGRAM, "10.64.0.1", 53, Via::local,
       false},
  };
  for (const auto& query : queries) {
    SCOPED_TRACE(query.what);
    socklen_t length = 0;
    const sockaddr_storage target = socketAddress(query.address, query.port, length);
    const int fd = socket(target.ss_family, query.type | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
    ASSERT_GE(fd, 0);
    if (query.via == Via::local) {
      ASSERT_EQ(setsockopt(fd, SOL_SOCKET, SO_BINDTODEVICE, "lan0", 5), 0);
    }
    // A datagram or the connection's first segment: either leaves, or the firewall refuses it.
    if (connect(fd, reinterpret_cast<const sockaddr*>(&target), length) == 0 &&
        query.type == SOCK_DGRAM) {
      (void)!send(fd, "query", 5, 0);
    }
    const int protocol = query.type == SOCK_DGRAM ? IPPROTO_UDP : IPPROTO_TCP;
    bool left = false;
    if (query.via == Via::loopback) {
      pollfd entry{stub, POLLIN, 0};
      char answer[16];
      left = poll(&entry, 1, 500) == 1 && recv(stub, answer, sizeof answer, 0) == 5;
    } else {
      left = cameOut(query.via == Via::tunnel ? tunnelDevice : localDevice, protocol, query.address,
                     query.port);
    }
    close(fd);
    EXPECT_EQ(left, query.leaves);
  }
  ASSERT_FALSE(held.release());
  close(stub);
  close(tunnelDevice);
  close(localDevice);
}

TEST_F(LockdownTest, EveryShapeOfTunnelLoadsIntoNftables) {
  const KillSwitchRules shapes[] = {
      {.interfaceName = "kivotest0",
       .endpointAddress = "192.0.2.1",
       .endpointPort = 51820,
       .mark = 0x6b76,
       .nameServers = {"10.64.0.1", "fd6b::1", "10.64.0.2"},
       .address4 = "10.64.1.2",
       .address6 = "fd6b::12"},
      {.interfaceName = "kivotest0",
       .endpointAddress = "2001:db8::1",
       .endpointPort = 1,
       .mark = 0x6b76,
       .nameServers = {"2001:db8::53"},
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
