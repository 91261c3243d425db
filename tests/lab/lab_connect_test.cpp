// The whole road through a real WireGuard tunnel, on the client side of the network lab
// (run by scripts/lab run): the real engine, daemon, tunnel host and tunnel library, the local
// service behind the lab's exit, and the name servers on both sides.
#include <gtest/gtest.h>
#include <signal.h>

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QHostInfo>
#include <QProcess>
#include <QRegularExpression>
#include <cstdio>
#include <filesystem>

#include "build_settings.h"
#include "data/locations.h"
#include "lab/lab_world.h"
#include "support/dev_service.h"
#include "support/engine/engine_world.h"
#include "support/event_loop.h"
#include "tunnel_lib/wireguard_uapi.h"

namespace kivo {
namespace {

using namespace std::chrono_literals;
using namespace Qt::StringLiterals;

constexpr char serviceAddress4[] = "203.0.113.2";
constexpr char serviceAddress6[] = "2001:db8:1::2";

// The deaths a tunnel can die: its host, its device, or all of them with the guardian.
struct Death {
  const char* what;
  std::vector<pid_t> (*victims)();
};
const Death deaths[] = {
    {"kivo-tunnel", [] { return std::vector<pid_t>{test::tunnelServiceProcess()}; }},
    {"wireguard-go", [] { return test::processesOf("wireguard-go"); }},
    {"kivo-tunnel, its guardian and wireguard-go",
     [] {
       auto all = test::processesOf("kivo-tunnel");
       const auto devices = test::processesOf("wireguard-go");
       all.insert(all.end(), devices.begin(), devices.end());
       return all;
     }},
};

class LabConnect : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_FALSE(test::LabWorld::labFolder().isEmpty()) << "run under scripts/lab run";
    before = test::networkSnapshot();
  }

  // Once the application has sent a while, not one of its datagrams went around the tunnel.
  static void expectNothingOutside(const test::DatagramSender& application) {
    test::runUntil([&] { return application.sent() > 400; });
    EXPECT_EQ(test::packetsOutsideTunnel(), 0u);
  }

  // The disconnect a client would send, and the machine as before the connect.
  void disconnectWithoutClient() {
    EXPECT_EQ(test::LabWorld::daemonRequest(u"disconnect"_s), uR"({"ok":true})"_s);
    EXPECT_EQ(test::networkSnapshot().toStdString(), before.toStdString());
  }

  QString before;
  test::LabWorld world;
};

TEST_F(LabConnect, FreePlaceConnectsWithThreeProofsAndLeavesNothingBehind) {
  // The probes can see a leak: without the tunnel, both ways out work.
  ASSERT_TRUE(test::reachesOutsideTunnel(serviceAddress4, 443));
  ASSERT_TRUE(test::nameServerAnswersOutsideTunnel(serviceAddress4));
  // Only the tunnel's name server knows the probe host.
  EXPECT_TRUE(QHostInfo::fromName(QString::fromUtf8(build::probeHost)).addresses().isEmpty());

  world.holdNumber(world.makeAccount(false));
  ASSERT_TRUE(world.connectTo(freePlace()))
      << world.engine().message().value_or(u""_s).toStdString();
  EXPECT_EQ(world.engine().checks(), 3);
  EXPECT_EQ(world.daemonStatus(), uR"({"tunnel":"on"})"_s);
  EXPECT_NE(world.engine().seen().ip, u"203.0.113.1"_s) << "the address before the tunnel";

  // Nothing leaves beside the tunnel: not a connection, not a name lookup, over either family.
  EXPECT_FALSE(test::reachesOutsideTunnel(serviceAddress4, 443));
  EXPECT_FALSE(test::reachesOutsideTunnel(serviceAddress6, 443));
  EXPECT_FALSE(test::nameServerAnswersOutsideTunnel(serviceAddress4));
  // Inside it, both families reach the service.
  EXPECT_TRUE(test::reaches(serviceAddress4, 443));
  EXPECT_TRUE(test::reaches(serviceAddress6, 443));

  EXPECT_EQ(QHostInfo::fromName(QString::fromUtf8(build::probeHost)).addresses(),
            QList<QHostAddress>{QHostAddress(u"10.64.0.1"_s)});

  world.disconnect();
  EXPECT_EQ(world.engine().phase(), Phase::off);
  EXPECT_EQ(world.daemonStatus(), uR"({"tunnel":"off"})"_s);
  EXPECT_EQ(test::networkSnapshot().toStdString(), before.toStdString());
}

TEST_F(LabConnect, ProPlaceBlocksIpv6AndASecondPlaceReplacesTheTunnel) {
  world.holdNumber(world.makeAccount(true));
  ASSERT_TRUE(world.connectTo(test::berlin()))
      << world.engine().message().value_or(u""_s).toStdString();
  EXPECT_EQ(world.engine().checks(), 3) << "IPv6 blocked";
  EXPECT_FALSE(test::reaches(serviceAddress6, 443));
  EXPECT_FALSE(test::reachesOutsideTunnel(serviceAddress6, 443));
  EXPECT_TRUE(test::reaches(serviceAddress4, 443));

  // Another place while on: the old tunnel goes, one new one comes, IPv6 inside again.
  ASSERT_TRUE(world.connectTo(freePlace()))
      << world.engine().message().value_or(u""_s).toStdString();
  EXPECT_EQ(world.engine().checks(), 3);
  const QString on = test::networkSnapshot();
  EXPECT_EQ(on.count(u"fwmark"_s), 2) << qPrintable(on);  // one rule per family
  EXPECT_EQ(on.count(u"table inet kivo"_s), 1) << qPrintable(on);
  EXPECT_TRUE(test::reaches(serviceAddress6, 443));

  world.disconnect();
  EXPECT_EQ(test::networkSnapshot(), before);
}

// Whatever of the tunnel dies, nothing leaves outside it until the person disconnects; the
// daemon says the tunnel is gone; the disconnect leaves the machine as before the connect.
TEST_F(LabConnect, WhateverDiesNothingLeavesUntilTheDisconnect) {
  // The count sees what leaves outside a tunnel: without one, everything does.
  test::resetPacketsOutsideTunnel();
  ASSERT_TRUE(test::reachesOutsideTunnel(serviceAddress4, 443));
  ASSERT_GT(test::packetsOutsideTunnel(), 0u);

  world.holdNumber(world.makeAccount(false));
  for (const auto& death : deaths) {
    SCOPED_TRACE(death.what);
    ASSERT_TRUE(world.connectTo(freePlace()))
        << world.engine().message().value_or(u""_s).toStdString();
    const auto victims = death.victims();
    ASSERT_FALSE(victims.empty() || victims.front() == 0);
    test::resetPacketsOutsideTunnel();
    {
      test::DatagramSender application({serviceAddress4, serviceAddress6});
      for (const pid_t victim : victims) ASSERT_EQ(kill(victim, SIGKILL), 0);
      // The daemon holds the connection and never says it is off.
      EXPECT_NE(world.daemonStatus(), uR"({"tunnel":"off"})"_s);
      EXPECT_TRUE(test::firewallUp());
      EXPECT_FALSE(test::reachesOutsideTunnel(serviceAddress4, 443));
      EXPECT_FALSE(test::reachesOutsideTunnel(serviceAddress6, 443));
      EXPECT_FALSE(test::nameServerAnswersOutsideTunnel(serviceAddress4));
      // Back by itself, with nobody's action: a new tunnel whose three proofs passed.
      EXPECT_TRUE(test::runUntil([&] { return world.engine().phase() == Phase::on; }, 30s));
      EXPECT_EQ(world.engine().checks(), 3);
      EXPECT_TRUE(test::reaches(serviceAddress4, 443));
      test::runUntil([&] { return application.sent() > 400; });
    }
    EXPECT_EQ(test::packetsOutsideTunnel(), 0u);
    world.disconnect();
    EXPECT_EQ(test::networkSnapshot().toStdString(), before.toStdString());
    EXPECT_TRUE(test::reachesOutsideTunnel(serviceAddress4, 443));
  }
  ASSERT_TRUE(world.connectTo(freePlace()));
  EXPECT_EQ(world.engine().checks(), 3);
  world.disconnect();
}

// With the client gone, the manager alone brings a dead tunnel back: the machine stays closed
// meanwhile, the daemon says it is held, and a new handshake carries traffic again.
TEST_F(LabConnect, WithNoClientTheManagerBringsTheTunnelBack) {
  world.holdNumber(world.makeAccount(false));
  ASSERT_TRUE(world.connectTo(freePlace()));
  world.closeClient();
  for (const auto& death : deaths) {
    SCOPED_TRACE(death.what);
    const qint64 shook = test::exitHandshake();
    const auto victims = death.victims();
    ASSERT_FALSE(victims.empty() || victims.front() == 0);
    test::resetPacketsOutsideTunnel();
    test::DatagramSender application({serviceAddress4, serviceAddress6});
    QElapsedTimer sinceDeath;
    for (const pid_t victim : victims) ASSERT_EQ(kill(victim, SIGKILL), 0);
    sinceDeath.start();
    bool saidOff = false;
    EXPECT_TRUE(test::runUntil(
        [&] {
          const QString status = test::LabWorld::daemonRequest(u"status"_s);
          saidOff = saidOff || status == uR"({"tunnel":"off"})"_s;
          return status == uR"({"tunnel":"on"})"_s && test::exitHandshake() > shook &&
                 test::reaches(serviceAddress4, 443);
        },
        15s));
    std::printf("%s: traffic through a new tunnel %lld ms after the death\n", death.what,
                static_cast<long long>(sinceDeath.elapsed()));
    EXPECT_FALSE(saidOff);
    expectNothingOutside(application);
  }
  disconnectWithoutClient();
}

// Connects the tunnel refuses, a manager killed and one installed again (an upgrade) while on,
// then the tunnel killed: the connection stays as it was, the firewall lets out the same
// endpoint address, and nothing leaves outside the tunnel.
TEST_F(LabConnect, RefusedConnectsAndRestartedManagersKeepTheConnection) {
  world.holdNumber(world.makeAccount(false));
  ASSERT_TRUE(world.connectTo(freePlace()));
  world.closeClient();
  QFile configFile(test::LabWorld::labFolder() + u"/ProgramData/Kivo/kivo.conf"_s);
  ASSERT_TRUE(configFile.open(QIODevice::ReadOnly));
  const QByteArray config = configFile.readAll();
  const QString firewall = test::firewallRules();
  ASSERT_TRUE(firewall.contains(u"udp dport 51820"_s)) << firewall.toStdString();
  const pid_t tunnel = test::tunnelServiceProcess();
  test::resetPacketsOutsideTunnel();
  test::DatagramSender application({serviceAddress4, serviceAddress6});

  const struct {
    const char* endpoint;
    const char* dns;
    const char* reply;
  } refused[] = {
      {"wg.kivo.example:51820", R"(["fe80::1%lo"])", R"({"error":"bad dns"})"},
      {"wg.kivo.example:051820", R"(["10.64.0.1"])", R"({"error":"bad endpoint"})"},
      {"wg.kivo.example:99999", R"(["10.64.0.1"])", R"({"error":"bad endpoint"})"},
  };
  for (const auto& request : refused) {
    const QByteArray input = QByteArray(R"({"endpoint":")") + request.endpoint +
                             R"(","server_pubkey":"yAnz5TF+lXXJte14tji3zlMNq+hd2rYUIgJBgB3fBmk=",)"
                             R"("address4":"10.64.12.7","dns":)" +
                             request.dns + "}";
    EXPECT_EQ(test::LabWorld::daemonRequest(u"connect"_s, input), QString(request.reply));
  }
  configFile.seek(0);
  EXPECT_EQ(configFile.readAll(), config);
  EXPECT_EQ(test::firewallRules(), firewall);
  EXPECT_EQ(test::tunnelServiceProcess(), tunnel);

  // A manager that dies, and an upgrade's install of a new one.
  const auto managers = test::processesOf("kivod");
  for (const pid_t manager : managers) kill(manager, SIGKILL);
  EXPECT_EQ(test::LabWorld::daemon({u"install"_s}), uR"({"ok":true})"_s);
  EXPECT_TRUE(test::runUntil(
      [&] { return test::LabWorld::daemonRequest(u"status"_s) == uR"({"tunnel":"on"})"_s; }));
  EXPECT_EQ(test::firewallRules(), firewall);
  EXPECT_EQ(test::tunnelServiceProcess(), tunnel);

  ASSERT_EQ(kill(test::tunnelServiceProcess(), SIGKILL), 0);
  EXPECT_TRUE(test::runUntil(
      [&] { return test::tunnelServiceProcess() != tunnel && test::reaches(serviceAddress4, 443); },
      15s));
  EXPECT_EQ(test::firewallRules(), firewall);
  expectNothingOutside(application);
  disconnectWithoutClient();
}

// While on, the tunnel moves to another place, the firewall is flushed and the network under
// the tunnel changes, with an application sending all along: not one datagram goes around it.
TEST_F(LabConnect, ChangesWhileOnLeakNothing) {
  world.holdNumber(world.makeAccount(true));
  ASSERT_TRUE(world.connectTo(test::berlin()))
      << world.engine().message().value_or(u""_s).toStdString();
  test::resetPacketsOutsideTunnel();
  test::DatagramSender application({serviceAddress4, serviceAddress6});

  ASSERT_TRUE(world.connectTo(freePlace()))
      << world.engine().message().value_or(u""_s).toStdString();
  EXPECT_EQ(test::packetsOutsideTunnel(), 0u) << "switching place";

  ASSERT_TRUE(test::run(u"nft flush ruleset"_s));
  EXPECT_TRUE(test::runUntil([] { return test::firewallUp(); }, 5s)) << "flushed";

  const struct {
    const char* what;
    const char* commands;
  } changes[] = {
      {"the outer link down and up",
       "ip link set lan0 down && sleep 0.5 && ip link set lan0 up && "
       "ip route add default via 192.168.77.1 && "
       "{ ip -6 addr add fd00:77::2/64 dev lan0 nodad 2>/dev/null; "
       "ip -6 route add default via fd00:77::1; }"},
      {"the default route replaced", "ip route replace default via 192.168.77.1 dev lan0 metric 5"},
  };
  for (const auto& change : changes) {
    SCOPED_TRACE(change.what);
    ASSERT_TRUE(test::run(QString::fromUtf8(change.commands)));
    EXPECT_TRUE(test::firewallUp());
    EXPECT_FALSE(test::reachesOutsideTunnel(serviceAddress4, 443));
    // The tunnel carries on over the changed network, proven once more.
    EXPECT_TRUE(test::runUntil([] { return test::reaches(serviceAddress4, 443); }, 15s));
    EXPECT_TRUE(test::runUntil(
        [&] { return world.engine().phase() == Phase::on && world.engine().checks() == 3; }, 30s));
  }
  EXPECT_EQ(test::packetsOutsideTunnel(), 0u);
  world.disconnect();
  ASSERT_TRUE(
      test::run(u"ip route del default && ip route add default via 192.168.77.1 dev lan0"_s));
  EXPECT_EQ(test::networkSnapshot().toStdString(), before.toStdString());
}

// How often the tunnel's name server was asked for the probe host.
int probeQueries() {
  QFile log(test::LabWorld::labFolder() + u"/dns-tunnel.log"_s);
  if (!log.open(QIODevice::ReadOnly)) return -1;
  const QByteArray asked = QByteArray("query[A] ") + build::probeHost;
  return int(log.readAll().count(asked));
}

// The lookup proof asks the tunnel's name server each time, also on a connect soon after.
TEST_F(LabConnect, ASecondConnectAsksTheTunnelsNameServerAgain) {
  world.holdNumber(world.makeAccount(false));
  ASSERT_TRUE(world.connectTo(freePlace()));
  const int first = probeQueries();
  EXPECT_GT(first, 0);
  world.disconnect();
  ASSERT_TRUE(world.connectTo(freePlace()));
  EXPECT_EQ(world.engine().checks(), 3);
  EXPECT_TRUE(test::runUntil([&] { return probeQueries() > first; }, 2s));
  world.disconnect();
}

// A resume from sleep runs the proofs again for real: the tunnel's name server is asked once
// more, and the connection is on with its three proofs.
TEST_F(LabConnect, AResumeFromSleepProvesTheConnectionAgain) {
  std::chrono::milliseconds asleep{0};
  world.engine().watch().setSources(
      {TunnelWatch::systemSources().networks, [&] { return asleep; }});
  world.holdNumber(world.makeAccount(false));
  ASSERT_TRUE(world.connectTo(freePlace()));
  const int before = probeQueries();
  asleep += 20min;
  EXPECT_TRUE(test::runUntil([&] { return probeQueries() > before; }, 15s));
  EXPECT_TRUE(test::runUntil(
      [&] { return world.engine().phase() == Phase::on && world.engine().checks() == 3; }, 30s));
  world.disconnect();
}

// A client started again while the daemon holds traffic back reads the connection as held,
// never as off; it is Protected again once the tunnel proves itself; and where the exit
// refuses the device, one Disconnect gives the network back.
TEST_F(LabConnect, ARestartedClientShowsTheHeldConnectionAndOneDisconnectEndsIt) {
  world.holdNumber(world.makeAccount(false));
  ASSERT_TRUE(world.connectTo(freePlace()));
  const std::string peers = test::exitPeers();
  ASSERT_FALSE(peers.empty());
  const std::string exitSocket = test::LabWorld::exitControlSocket().toStdString();

  world.closeClient();
  ASSERT_FALSE(tunnel::uapiSet(exitSocket, "replace_peers=true\n"));
  for (const pid_t victim : deaths[0].victims()) ASSERT_EQ(kill(victim, SIGKILL), 0);
  RealEngine& engine = world.openClient();
  std::vector<Phase> shown;
  engine.addListener([&] { shown.push_back(engine.phase()); });
  QCoro::waitFor(engine.load());
  EXPECT_TRUE(test::runUntil([&] { return engine.restoring(); }, 20s));
  EXPECT_NE(engine.phase(), Phase::on);
  EXPECT_FALSE(test::reachesOutsideTunnel(serviceAddress4, 443));

  // The exit takes the device again: proven, Protected.
  ASSERT_FALSE(tunnel::uapiSet(exitSocket, peers));
  EXPECT_TRUE(
      test::runUntil([&] { return engine.phase() == Phase::on && engine.checks() == 3; }, 30s));
  EXPECT_FALSE(engine.restoring());
  EXPECT_EQ(std::count(shown.begin(), shown.end(), Phase::off), 0);

  // Refused again, and the machine resumes: held; one Disconnect ends the block.
  std::chrono::milliseconds asleep{0};
  engine.watch().setSources({TunnelWatch::systemSources().networks, [&] { return asleep; }});
  ASSERT_FALSE(tunnel::uapiSet(exitSocket, "replace_peers=true\n"));
  asleep += 20min;
  EXPECT_TRUE(test::runUntil([&] { return engine.restoring(); }, 30s));
  world.disconnect();
  EXPECT_EQ(engine.phase(), Phase::off);
  EXPECT_EQ(test::networkSnapshot(), before);
  EXPECT_TRUE(test::reachesOutsideTunnel(serviceAddress4, 443));
}

TEST_F(LabConnect, ExitGoingAwayLeaksNothing) {
  world.holdNumber(world.makeAccount(false));
  ASSERT_TRUE(world.connectTo(freePlace()));
  ASSERT_TRUE(test::reaches(serviceAddress4, 443));

  // The exit forgets every peer: the tunnel carries nothing any more, and nothing goes around it.
  ASSERT_FALSE(
      tunnel::uapiSet(test::LabWorld::exitControlSocket().toStdString(), "replace_peers=true\n"));
  EXPECT_FALSE(test::reaches(serviceAddress4, 443));
  EXPECT_FALSE(test::reachesOutsideTunnel(serviceAddress4, 443));
  EXPECT_FALSE(test::nameServerAnswersOutsideTunnel(serviceAddress4));

  world.disconnect();
  EXPECT_EQ(test::networkSnapshot(), before);
  EXPECT_TRUE(test::reaches(serviceAddress4, 443));
}

TEST_F(LabConnect, TheServiceTakesOrdersFromItsOwnMachineOnly) {
  const auto answer =
      test::call(u"POST"_s, u"/_control/config"_s, ApiObject{{u"ip"_s, u"203.0.113.1"_s}});
  ASSERT_TRUE(answer);
  EXPECT_EQ(answer->status, 403);
  EXPECT_EQ(test::call(u"GET"_s, u"/api/me"_s)->value(u"ip").toString(), u"192.168.77.2"_s);
}

// The client side's firewall as nft lists it.
QString ruleset() {
  QProcess nft;
  nft.start(u"nft"_s, {u"list"_s, u"ruleset"_s});
  nft.waitForFinished(10000);
  return QString::fromUtf8(nft.readAllStandardOutput());
}

// One of the table's chains deleted while on: it is back as written within moments, and
// not one datagram of a sending application went around the tunnel.
TEST_F(LabConnect, AChainDeletedWhileOnComesBackAndNothingLeaks) {
  world.holdNumber(world.makeAccount(false));
  ASSERT_TRUE(world.connectTo(freePlace()))
      << world.engine().message().value_or(u""_s).toStdString();
  const QString written = ruleset();
  const auto table = QRegularExpression(u"table inet (kivo[0-9a-f]{8}) "_s).match(written);
  ASSERT_TRUE(table.hasMatch()) << qPrintable(written);
  test::resetPacketsOutsideTunnel();
  {
    test::DatagramSender application({serviceAddress4, serviceAddress6});
    ASSERT_TRUE(test::run(u"nft delete chain inet "_s + table.captured(1) + u" output"_s));
    EXPECT_TRUE(test::runUntil([&] { return ruleset() == written; }, 5s)) << qPrintable(ruleset());
    EXPECT_FALSE(test::reachesOutsideTunnel(serviceAddress4, 443));
    EXPECT_FALSE(test::nameServerAnswersOutsideTunnel(serviceAddress4));
    test::runUntil([&] { return application.sent() > 400; });
  }
  EXPECT_EQ(test::packetsOutsideTunnel(), 0u);
  EXPECT_EQ(world.engine().phase(), Phase::on);
  world.disconnect();
  EXPECT_EQ(test::networkSnapshot().toStdString(), before.toStdString());
}

}  // namespace
}  // namespace kivo
