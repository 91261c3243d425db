#include <gtest/gtest.h>

#include <QElapsedTimer>
#include <QFile>
#include <QTimer>

#include "build_settings.h"
#include "host_window.h"
#include "shell/shell.h"
#include "support/engine/engine_world.h"
#include "support/event_loop.h"

namespace kivo {
namespace {

using namespace std::chrono_literals;
using namespace Qt::StringLiterals;

constexpr char exitIp[] = "203.0.113.10";

// What a reader saw at each change, and when.
struct Shown {
  Phase phase;
  int checks;
  bool restoring;
  QString message;
  qint64 atMs;
};

// What has the engine look at a connection again.
struct MachineEvent {
  const char* what;
  std::function<void(test::EngineWorld&)> event;
};
const std::vector<MachineEvent> machineEvents{
    {"network change", [](test::EngineWorld& w) { w.networksChange(); }},
    {"resume", [](test::EngineWorld& w) { w.machineSleeps(90s); }},
};

// A real engine connected to the free place, its watch checking every 50 ms.
class TunnelWatchTest : public ::testing::Test {
 protected:
  static ConnectTimings quickTimings() {
    ConnectTimings quick;
    quick.statusPoll = 10ms;
    quick.addressRetry = 10ms;
    quick.freeAddressTries = 5;
    quick.watchPeriod = 50ms;
    quick.heldPoll = 50ms;
    return quick;
  }

  void SetUp() override {
    ASSERT_TRUE(world.service().started());
    engine.setTimings(quickTimings());
    clock.start();
    engine.addListener([this] {
      shown.push_back({engine.phase(), engine.checks(), engine.restoring(),
                       engine.message().value_or(QString()), clock.elapsed()});
    });
    world.installDaemon();
  }

  void connectAndSettle() {
    world.service().configure(ApiObject{{u"ip"_s, QString::fromLatin1(exitIp)}});
    QCoro::Task<> run = engine.connect();
    ASSERT_TRUE(test::runUntil([&] { return run.isReady(); }, 30s));
    ASSERT_EQ(engine.phase(), Phase::on);
    ASSERT_EQ(engine.checks(), 3);
    shown.clear();
  }

  // The service sees `ip` from now on: the exit's address, or another that proves nothing.
  void serviceSees(const QString& ip) { world.service().configure(ApiObject{{u"ip"_s, ip}}); }

  int daemonCount(const QString& command) const { return world.daemonCalls().count(command); }

  // The daemon's last call that changed the tunnel ("connect" or "disconnect"): a status read
  // still under way when a disconnect begins may reach the daemon after it.
  QString lastTunnelChange() const {
    const QStringList calls = world.daemonCalls();
    const auto last = std::find_if(calls.rbegin(), calls.rend(), [](const QString& call) {
      return call == u"connect"_s || call == u"disconnect"_s;
    });
    return last == calls.rend() ? QString() : *last;
  }

  test::EngineWorld world;
  RealEngine& engine = world.engine();
  QElapsedTimer clock;
  std::vector<Shown> shown;
};

// A tunnel gone under a connection leaves "on" at the next check and shows traffic held
// back while the daemon brings it back; the client never rebuilds it. It is on again only
// once the tunnel proved itself.
TEST_F(TunnelWatchTest, ADeadTunnelIsHeldUntilTheDaemonBringsItBack) {
  struct Case {
    const char* what;
    std::function<void(test::EngineWorld&)> loss;
    std::function<void(test::EngineWorld&)> back;
  };
  const std::vector<Case> cases{
      {"tunnel gone", [](test::EngineWorld& w) { w.tunnelDies(); },
       [](test::EngineWorld& w) { w.daemonRestores(); }},
      {"daemon silent",
       [](test::EngineWorld& w) { w.daemonAnswers(u"status"_s, uR"({"error":"pipe"})"_s); },
       [](test::EngineWorld& w) { QFile::remove(w.daemonDir() + u"/reply.status"_s); }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    connectAndSettle();
    const QStringList callsBefore = world.daemonCalls();
    c.loss(world);
    ASSERT_TRUE(test::runUntil([&] { return engine.restoring(); }, 5s));
    EXPECT_EQ(engine.phase(), Phase::connecting);
    EXPECT_EQ(engine.checks(), 0);
    EXPECT_EQ(engine.message(), restoringMessage());
    test::runFor(500ms);
    EXPECT_TRUE(engine.restoring());

    c.back(world);
    ASSERT_TRUE(test::runUntil([&] { return engine.phase() == Phase::on; }, 10s));
    EXPECT_FALSE(engine.restoring());
    EXPECT_EQ(engine.checks(), 3);
    EXPECT_FALSE(engine.message().has_value());
    // The client only asked: no connect, no disconnect (that would open the firewall), no key.
    QStringList since = world.daemonCalls().mid(callsBefore.size());
    since.removeAll(u"status"_s);
    EXPECT_EQ(since, QStringList());
    // "On" only at the very end, after all three proofs.
    const auto last = std::prev(shown.end());
    EXPECT_FALSE(
        std::any_of(shown.begin(), last, [](const Shown& s) { return s.phase == Phase::on; }));
    EXPECT_EQ(last->checks, 3);
  }
}

TEST_F(TunnelWatchTest, DisconnectWhileHeldWins) {
  connectAndSettle();
  world.tunnelDies();
  ASSERT_TRUE(test::runUntil([&] { return engine.restoring(); }, 5s));
  QCoro::Task<> leaving = engine.disconnect();
  ASSERT_TRUE(test::runUntil([&] { return leaving.isReady(); }, 10s));
  EXPECT_EQ(engine.phase(), Phase::off);
  EXPECT_FALSE(engine.restoring());
  EXPECT_FALSE(engine.message().has_value());
  // Nothing of the wait outlives the disconnect, even once a tunnel would prove itself.
  const QStringList calls = world.daemonCalls();
  world.daemonRestores();
  test::runFor(1s);
  EXPECT_EQ(world.daemonCalls().mid(calls.size()).count(u"connect"_s), 0);
  EXPECT_EQ(engine.phase(), Phase::off);
  EXPECT_EQ(lastTunnelChange(), u"disconnect"_s);
}

// A new network and a resume from sleep both have the proofs run again: the connection stays
// on where they pass and is held where they do not, until they pass again.
TEST_F(TunnelWatchTest, NetworkChangeAndResumeProveAgain) {
  connectAndSettle();
  for (const MachineEvent& c : machineEvents) {
    SCOPED_TRACE(c.what);
    // Still proven: on again after checking, with one more round of lookups.
    int lookups = world.probe().lookups;
    shown.clear();
    c.event(world);
    ASSERT_TRUE(test::runUntil([&] { return !shown.empty() && engine.phase() == Phase::on; }, 5s));
    EXPECT_EQ(shown.front().phase, Phase::checking);
    EXPECT_EQ(shown.front().checks, 0);
    EXPECT_EQ(engine.checks(), 3);
    EXPECT_FALSE(
        std::any_of(shown.begin(), shown.end(), [](const Shown& s) { return s.restoring; }));
    EXPECT_EQ(world.probe().lookups, lookups + 2);

    // No longer proven: held back, never on, never rebuilt.
    shown.clear();
    const int connects = daemonCount(u"connect"_s);
    serviceSees(QString::fromLatin1(test::EngineWorld::realIp));
    c.event(world);
    ASSERT_TRUE(test::runUntil([&] { return engine.restoring(); }, 5s));
    EXPECT_NE(engine.phase(), Phase::on);
    serviceSees(QString::fromLatin1(exitIp));
    ASSERT_TRUE(test::runUntil([&] { return engine.phase() == Phase::on; }, 10s));
    EXPECT_FALSE(engine.restoring());
    EXPECT_EQ(engine.checks(), 3);
    EXPECT_EQ(daemonCount(u"connect"_s), connects);
  }
}

// While a held connection waits for its next look, a new network or a resume ends the wait.
TEST_F(TunnelWatchTest, ANewNetworkOrAResumeLooksAtOnce) {
  ConnectTimings slow = quickTimings();
  slow.heldPoll = 5s;
  engine.setTimings(slow);
  connectAndSettle();
  for (const MachineEvent& c : machineEvents) {
    SCOPED_TRACE(c.what);
    world.tunnelDies();
    ASSERT_TRUE(test::runUntil([&] { return engine.restoring(); }, 5s));
    test::runFor(200ms);  // the wait has begun
    world.daemonRestores();
    QElapsedTimer clock;
    clock.start();
    c.event(world);
    ASSERT_TRUE(test::runUntil([&] { return engine.phase() == Phase::on; }, 10s));
    EXPECT_LT(clock.elapsed(), 3000);
    EXPECT_FALSE(engine.restoring());
  }
}

// A tunnel found running at start shows no check until the proofs have passed; one that does
// not prove itself is held until it does, never rebuilt by the client.
TEST_F(TunnelWatchTest, TakeOverAtStartProvesFirst) {
  struct Case {
    const char* what;
    const char* serviceSees;
    bool held;
  };
  const std::vector<Case> cases{{"proven", exitIp, false},
                                {"not proven", test::EngineWorld::realIp, true}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    test::EngineWorld started;
    started.installDaemon();
    RealEngine& e = started.engine();
    ConnectTimings quick = quickTimings();
    e.setTimings(quick);
    const QString number = started.makeAccount(false);
    // The tunnel runs before the client starts.
    QFile(started.daemonDir() + u"/held"_s).open(QIODevice::WriteOnly);
    started.daemonRestores();
    started.service().configure(ApiObject{{u"ip"_s, QString::fromLatin1(c.serviceSees)}});
    std::vector<std::pair<Phase, int>> path;
    bool held = false;
    e.addListener([&] {
      path.emplace_back(e.phase(), e.checks());
      held = held || e.restoring();
    });
    started.holdNumber(number);
    ASSERT_FALSE(path.empty());
    EXPECT_EQ(path.front(), std::pair(Phase::checking, 0));
    if (c.held) {
      ASSERT_TRUE(test::runUntil([&] { return held; }, 10s));
      EXPECT_FALSE(std::any_of(path.begin(), path.end(),
                               [](const auto& p) { return p.first == Phase::on; }));
      started.service().configure(ApiObject{{u"ip"_s, QString::fromLatin1(exitIp)}});
    }
    ASSERT_TRUE(test::runUntil([&] { return e.phase() == Phase::on; }, 10s));
    EXPECT_EQ(e.checks(), 3);
    EXPECT_FALSE(started.daemonCalls().contains(u"connect"_s));
    EXPECT_FALSE(
        std::any_of(path.begin(), path.end(), [](const auto& p) { return p.first == Phase::off; }));
  }
}

TEST_F(TunnelWatchTest, WatchesOnlyWhileAConnectionIsWanted) {
  EXPECT_FALSE(engine.watch().active());
  connectAndSettle();
  EXPECT_TRUE(engine.watch().active());
  // At rest while on: the daemon's status, once a period.
  const int statuses = daemonCount(u"status"_s);
  test::runFor(500ms);
  EXPECT_GE(daemonCount(u"status"_s), statuses + 3);
  QCoro::waitFor(engine.disconnect());
  EXPECT_FALSE(engine.watch().active());
  // Off: nothing at all, whatever the machine does.
  const QStringList calls = world.daemonCalls();
  world.networksChange();
  world.machineSleeps(60s);
  test::runFor(300ms);
  EXPECT_EQ(world.daemonCalls(), calls);
  EXPECT_EQ(engine.phase(), Phase::off);
}

// "Disconnect and quit" while a connect starts under its disconnect: the quit goes on
// disconnecting until the engine is off, and no tunnel outlives it.
TEST_F(TunnelWatchTest, DisconnectAndQuitLeavesNoTunnelUp) {
  connectAndSettle();
  HostWindow window;
  Shell shell(engine, window);
  QCoro::waitFor(shell.start(false));
  // The daemon takes the tunnel down at once but answers late; a connect begins meanwhile.
  world.daemonDelays(u"disconnect"_s, 1);
  shell.onTrayMenuItemClick(u"quit"_s);
  ASSERT_EQ(engine.phase(), Phase::disconnecting);
  ASSERT_TRUE(test::runUntil([&] { return !world.tunnelUp(); }, 5s));
  engine.connect();
  ASSERT_TRUE(test::runUntil([&] { return world.tunnelUp(); }, 10s));
  ASSERT_TRUE(
      test::runUntil([&] { return !window.isVisible() && engine.phase() == Phase::off; }, 20s));
  test::runFor(500ms);
  EXPECT_EQ(engine.phase(), Phase::off);
  EXPECT_FALSE(world.tunnelUp());
  EXPECT_EQ(lastTunnelChange(), u"disconnect"_s);
}

}  // namespace
}  // namespace kivo
